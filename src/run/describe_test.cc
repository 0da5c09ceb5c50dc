// The description of a line: its line of the data file, however long the
// lines before it are, or what stands in for one that is missing.
#include "run/describe.h"

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/output.h"
#include "platform/platform.h"
#include "test_util.h"

namespace {

// Each call opens the data file again and reads it from the start, so the line numbers may be
// asked for in any order and no call depends on the one before.
TEST(DescribeLine, LinesOfTheDataFile) {
  TempDir dir;
  std::string data = dir.file("nodediff.dat");
  writeFile(data, "first\r\nsecond\r\n\r\n" + std::string(300, 'd') + "\r\nafter\r\nSysop\rname\r\n\x1a" "hidden\r\n");
  EXPECT_EQ(describeLine(data.c_str(), 1), "first");
  EXPECT_EQ(describeLine(data.c_str(), 2), "second");
  // An empty line is still a documented line: it gives an empty description, not the text for a
  // missing one.
  EXPECT_EQ(describeLine(data.c_str(), 3), "");
  // A long description is cut, and stays one line.
  EXPECT_EQ(describeLine(data.c_str(), 4), std::string(255, 'd'));
  EXPECT_EQ(describeLine(data.c_str(), 5), "after");
  // A carriage return is dropped inside a line as at its end.
  EXPECT_EQ(describeLine(data.c_str(), 6), "Sysopname");
  EXPECT_EQ(describeLine(data.c_str(), 7), "<< line not documented >>");
  EXPECT_EQ(describeLine(data.c_str(), 8), "<< line not documented >>");
  EXPECT_EQ(describeLine(data.c_str(), 1000000), "<< line not documented >>");
  EXPECT_EQ(describeLine(dir.file("none.dat").c_str(), 1), "<< can't open data file >>");
  // A directory is refused when it is opened, so it gives the same text as a missing file and not
  // the one for a failed read.
  EXPECT_EQ(describeLine(dir.path.c_str(), 1), "<< can't open data file >>");
}

TEST(DescribeLine, LongDescriptionIsCutAndDoesNotShiftTheLinesAfterIt) {
  TempDir dir;
  std::string data = dir.file("nodediff.dat");
  std::string d(300, 'd');
  // Carriage returns are dropped before the cut and take no room in it: 200 e's leave space for 55
  // f's. If the 30 returns counted, only 25 f's would be left.
  std::string e = std::string(200, 'e') + std::string(30, '\r') + std::string(400, 'f');
  writeFile(data, "one\r\n" + d + "\r\n" + std::string(255, 'g') + "\r\n" + e + "\r\nfive\r\n" + std::string(256, 'h'));
  struct {
    uint64_t lineNo;
    std::string description;
  } cases[] = {
      {1, "one"},
      {2, std::string(255, 'd')},
      {3, std::string(255, 'g')},
      {4, std::string(200, 'e') + std::string(55, 'f')},
      {5, "five"},
      {6, std::string(255, 'h')},
      {7, "<< line not documented >>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.lineNo));
    EXPECT_EQ(describeLine(data.c_str(), c.lineNo), c.description);
  }
}

TEST(DescribeLine, LineLongerThanOneReadOfTheDataFileIsOneLine) {
  TempDir dir;
  std::string data = dir.file("nodediff.dat");
  // Longer than any block the data file is read in, so the line's end comes
  // several reads after its start.
  writeFile(data, std::string(300000, 'x') + "\r\nsecond\r\nthird\r\n");
  EXPECT_EQ(describeLine(data.c_str(), 1), std::string(255, 'x'));
  // At 64 KB a block, 300000 characters fill four blocks and end in the fifth. If a block's edge
  // or the cut at 255 ended the line, more x's would come back here.
  EXPECT_EQ(describeLine(data.c_str(), 2), "second");
  EXPECT_EQ(describeLine(data.c_str(), 3), "third");
  EXPECT_EQ(describeLine(data.c_str(), 4), "<< line not documented >>");
}

TEST(FindMarkers, MarkersAsWrittenAndTheFirstVersionEnd) {
  struct {
    const char* description;
    unsigned marks;
    std::string version;
  } cases[] = {
      {"Serial port of this node: COMn: or NONE (differs per node)", kMarkPerNode, ""},
      {"Exit to DOS after every call (often differs per node)", kMarkPerNode, ""},
      {"(differs per node) at the start", kMarkPerNode, ""},
      {"Temporary work directory (one per node)", kMarkOnePerNode, ""},
      {"This node's number (must match the configuration)", kMarkMustMatch, ""},
      {"Both (one per node) (must match the configuration)", kMarkOnePerNode | kMarkMustMatch, ""},
      {"USERS file (must be the same on all nodes)", 0, ""},
      {"Serial port (Differs per node)", 0, ""},
      {"Serial port (differs per node", 0, ""},
      {"Work (One per node)", 0, ""},
      {"Work directory, one per node", 0, ""},
      {"Node number, must match the configuration", 0, ""},
      {"Number (must match the configuration file)", 0, ""},
      {"", 0, ""},
      {"<< line not documented >>", 0, ""},
      {"Inbound Fido routing (15.21 ends here)", kMarkVersionEnd, "15.21"},
      {"Comm driver (differs per node) (15.1 ends here)", kMarkPerNode | kMarkVersionEnd, "15.1"},
      {"Level (a (14.0-14.2 ends here)", kMarkVersionEnd, "14.0-14.2"},
      {"Two (15.22 ends here) (15.3 ends here)", kMarkVersionEnd, "15.22"},
      {"Empty () ends here) then (15.3 ends here)", kMarkVersionEnd, "15.3"},
      {"A ) inside (1) 5 ends here) then (15 ends here)", kMarkVersionEnd, "15"},
      {"No open 1 ends here) then (15.0 ends here)", kMarkVersionEnd, "15.0"},
      {"No open 15.0 ends here)", 0, ""},
      {"Empty version ( ends here)", 0, ""},
      {"Not closed (15.0 ends here", 0, ""},
      {"(15.0 Ends here)", 0, ""},
      {"Run as a closed board (yes/no)", kMarkYesNo, ""},
      {"(yes/no) marker first (differs per node)", kMarkYesNo | kMarkPerNode, ""},
      {"Run as a closed board (Yes/No)", 0, ""},
      {"Run as a closed board (yes/no", 0, ""},
      {"Every marker (often differs per node) (one per node) (must match the configuration) (yes/no) (15 ends here)",
       kMarkPerNode | kMarkOnePerNode | kMarkMustMatch | kMarkYesNo | kMarkVersionEnd, "15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    std::string version;
    EXPECT_EQ(findMarkers(c.description, &version), c.marks);
    EXPECT_EQ(version, c.version);
  }
}

TEST(LoadMarkedLines, KeepsOnlyTheMarkedLinesUnderTheirNumbers) {
  TempDir dir;
  std::string data = dir.file("nodediff.dat");
  // A marker beyond the first 255 characters is not part of the
  // description the report shows, and a long line stays one line.
  writeFile(data, "Port (differs per node)\r\nName\r\n" + std::string(255, 'x') + " (one per node)\r\n" +
                      std::string(300, 'y') + "\r\nNumber (must match the configuration)\r\n\r\n"
                      "Last (15.0 ends here)\r\n\x1a" "After (one per node)\r\n");
  MarkedLines loaded;
  const std::vector<MarkedLine>& marked = loaded.lines;
  loadMarkedLines(data.c_str(), &loaded);
  EXPECT_EQ(loaded.error, 0);
  ASSERT_EQ(marked.size(), 3u);
  EXPECT_EQ(marked[0].lineNo, 1u);
  EXPECT_EQ(marked[0].marks, kMarkPerNode);
  EXPECT_EQ(marked[1].lineNo, 5u);
  EXPECT_EQ(marked[1].marks, kMarkMustMatch);
  EXPECT_EQ(marked[2].lineNo, 7u);
  EXPECT_EQ(marked[2].marks, kMarkVersionEnd);
  EXPECT_EQ(marked[2].version, "15.0");

  // A version belongs to its own line alone.
  writeFile(data, "Last (15.0 ends here)\r\nPort (differs per node)\r\nClosed board (yes/no)\r\n");
  loadMarkedLines(data.c_str(), &loaded);
  ASSERT_EQ(marked.size(), 3u);
  EXPECT_EQ(marked[0].version, "15.0");
  EXPECT_EQ(marked[1].version, "");
  // A yes/no line is kept for the meaning its group lines show.
  EXPECT_EQ(marked[2].lineNo, 3u);
  EXPECT_EQ(marked[2].marks, kMarkYesNo);

  // A file that cannot be opened has none, leaves none of a run before, and
  // tells why; an empty one is no failure.
  loadMarkedLines(dir.file("none.dat").c_str(), &loaded);
  EXPECT_TRUE(marked.empty());
  EXPECT_EQ(platformErrno(loaded.error), ENOENT);
  loadMarkedLines(dir.path.c_str(), &loaded);
  EXPECT_EQ(platformErrno(loaded.error), EISDIR);
  writeFile(data, "");
  loadMarkedLines(data.c_str(), &loaded);
  EXPECT_TRUE(marked.empty());
  EXPECT_EQ(loaded.error, 0);
}

TEST(LoadMarkedLines, DataFileThatHasBecomeStandardOutputOrStandardErrorGivesNoMarkers) {
  // "ln -f REPORT nodediff.dat" before the markers are read: the report's
  // own lines would count as markers. Standard error's file is barred from
  // then on: its messages go to standard output.
  TempDir dir;
  std::string data = dir.file("nodediff.dat");
  writeFile(data, "Port (differs per node)\r\n");
  for (int stream : {kStdout, kStderr}) {
    SCOPED_TRACE(stream == kStdout ? "standard output" : "standard error");
    MarkedLines marked{{{1, kMarkPerNode, ""}}, 0};
    std::string description;
    Captured c = captureOutput([&] {
      takeAsStream(stream, data);
      loadMarkedLines(data.c_str(), &marked);
      description = describeLine(data.c_str(), 1);
      errText("message\n");
    });
    EXPECT_TRUE(marked.lines.empty());
    EXPECT_EQ(description, "<< can't open data file >>");
    EXPECT_EQ(c.out, stream == kStdout ? "" : systemForm("message\n"));
    EXPECT_EQ(c.err, stream == kStdout ? systemForm("message\n") : "");
    EXPECT_EQ(readFile(data), "Port (differs per node)\r\n");
  }
}

TEST(YesNoMeaning, OnlyMinusOneAndZeroOfAMarkedLine) {
  struct {
    unsigned marks;
    const char* value;
    const char* meaning;
  } cases[] = {
      {kMarkYesNo, "-1", "yes"},
      {kMarkYesNo, "0", "no"},
      {kMarkYesNo | kMarkPerNode, "-1", "yes"},
      {kMarkYesNo, "1", ""},
      {kMarkYesNo, " -1", ""},
      {kMarkYesNo, "-1 ", ""},
      {kMarkYesNo, "00", ""},
      {kMarkYesNo, "", ""},
      {kMarkYesNo, "Y", ""},
      {0, "-1", ""},
      {0, "0", ""},
      {kMarkPerNode | kMarkOnePerNode | kMarkMustMatch | kMarkVersionEnd, "-1", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(yesNoMeaning(c.marks, c.value), c.meaning) << c.marks << " / '" << c.value << "'";
  }
}

}  // namespace
