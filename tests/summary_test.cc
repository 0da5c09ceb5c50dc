// The summary report (-s) of the built program, on both systems: nodes
// grouped by their line, only unexpected differences written, comparison
// among the nodes that still read after a file has ended, the summary, and
// the exit statuses 0, 1 and 2. Every case runs in normal and in fast mode,
// which give the same report.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "end_to_end_test.h"
#include "test_util.h"

namespace {

// The configuration of nodes 1 to n, node i's file Ni/PCBOARD.DAT, and its listing.
std::string nodes(int n) {
  std::string c;
  for (int i = 1; i <= n; ++i) c += std::to_string(i) + ":N" + std::to_string(i) + "/PCBOARD.DAT\r\n";
  return c;
}
std::string listed(int n) {
  std::string l;
  for (int i = 1; i <= n; ++i) l += "    " + std::to_string(i) + " => <dir>/N" + std::to_string(i) + "/PCBOARD.DAT\n";
  return l + "\n";
}
// Node i's file holds contents[i - 1].
Files files(const std::vector<std::string>& contents) {
  Files f;
  for (size_t i = 0; i < contents.size(); ++i) f.push_back({"N" + std::to_string(i + 1) + "/PCBOARD.DAT", contents[i]});
  return f;
}

std::string summary(int unexpected, int expected, int earlyEnds, const std::string& entries = "") {
  return "Summary - unexpected differences: " + std::to_string(unexpected) + ", expected per-node differences: " +
         std::to_string(expected) + ", early ends: " + std::to_string(earlyEnds) + "\n" + entries + "\n" + kCompleted;
}

const char kMarked[] = "Serial port (differs per node)\nTimed event (often differs per node)\nUSERS file\n";

const EndToEndCase kCases[] = {
    {"IdenticalFilesAreCleanWithStatus0", {"-s", "-s"}, nodes(2), kMarked, files({"a\r\nb\r\n", "a\r\nb\r\n"}),
     listed(2) + summary(0, 0, 0), "", 0},
    {"EmptyConfigurationIsClean", {"-s"}, "", kMarked, {}, "\n" + summary(0, 0, 0), "", 0},
    {"MarkedDifferencesAreCountedNotWritten", {"-s"}, nodes(3), kMarked,
     files({"COM1:\r\n1\r\nC:\\USERS\r\n", "COM2:\r\n0\r\nC:\\USERS\r\n", "COM3:\r\n1\r\nD:\\USERS\r\n"}),
     listed(3) + "Line mismatch - line 3\n                USERS file\n  1-2 => 'C:\\USERS'\n    3 => 'D:\\USERS'\n\n" +
         summary(1, 2, 0, "    line 3: odd nodes 3\n"),
     "", 1},
    {"WithoutDataFileEveryDifferenceIsUnexpected", {"-s"}, nodes(2), std::nullopt, files({"COM1:\n", "COM2:\n"}),
     listed(2) + "Line mismatch - line 1\n                << can't open data file >>\n    1 => 'COM1:'\n    2 => 'COM2:'\n\n" +
         summary(1, 0, 0, "    line 1: no majority\n"),
     "", 1},
    {"UndocumentedLineIsUnexpected", {"-s"}, nodes(3), "Serial port (differs per node)\n",
     files({"x\ny\n", "x\ny\n", "x\nz\n"}),
     listed(3) + "Line mismatch - line 2\n                << line not documented >>\n  1-2 => 'y'\n    3 => 'z'\n\n" +
         summary(1, 0, 0, "    line 2: odd nodes 3\n"),
     "", 1},
    {"NoMajorityWhenTheLargestSizeIsShared", {"-s"}, nodes(5), "d1\n", files({"a\n", "a\n", "b\n", "b\n", "c\n"}),
     listed(5) + "Line mismatch - line 1\n                d1\n  1-2 => 'a'\n  3-4 => 'b'\n    5 => 'c'\n\n" +
         summary(1, 0, 0, "    line 1: no majority\n"),
     "", 1},
    {"ThreeLengthsComparedOnAfterEachEnd", {"-s"}, nodes(4), "d1\nd2\nd3\nd4\nd5\n",
     files({"a\nb\nc\nd\ne\n", "a\nb\nc\nD\ne\n", "a\nB\nc\n", "a\n"}),
     listed(4) + "Unexpected EOF encountered - line 2 - ended: 4 - still read: 1-3\n\n"
                 "Line mismatch - line 2\n                d2\n  1-2 => 'b'\n    3 => 'B'\n\n"
                 "Unexpected EOF encountered - line 4 - ended: 3 - still read: 1-2\n\n"
                 "Line mismatch - line 4\n                d4\n    1 => 'd'\n    2 => 'D'\n\n" +
         summary(2, 0, 2, "    line 2: ended 4\n    line 2: odd nodes 3\n    line 4: ended 3\n    line 4: no majority\n"),
     "", 1},
    {"EmptyFileEndsAtLineOne", {"-s"}, nodes(3), "d1\n", files({"a\n", "", "a\n"}),
     listed(3) + "Unexpected EOF encountered - line 1 - ended: 2 - still read: 1,3\n\n" +
         summary(0, 0, 1, "    line 1: ended 2\n"),
     "", 1},
    {"AllLinesShowExpectedAndMatchingLinesAndTheNodeLeftAlone", {"-a", "-s"}, nodes(3),
     "Serial port (differs per node)\nName\nThird\n", files({"COM1\nx\ny\n", "COM2\nx\n", "COM3\nx\n"}),
     listed(3) + "Line mismatch - line 1\n                Serial port (differs per node)\n"
                 "    1 => 'COM1'\n    2 => 'COM2'\n    3 => 'COM3'\n\n"
                 "Line matches  - line 2\n                Name\n  1-3 => 'x'\n\n"
                 "Unexpected EOF encountered - line 3 - ended: 2-3 - still read: 1\n\n"
                 "Line matches  - line 3\n                Third\n    1 => 'y'\n\n" +
         summary(0, 1, 1, "    line 3: ended 2-3\n"),
     "", 1},
    {"YesNoLinesShowTheMeaningOfMinusOneAndZeroOnly", {"-a", "-s"}, nodes(3),
     "Run as a closed board (yes/no)\nUse the OS/2 comm driver (differs per node) (yes/no)\nSysop name\n"
     "Default intensity (yes/no)\n",
     files({"-1\r\n-1\r\n-1\r\n1\r\n", "-1\r\n0\r\n0\r\n1\r\n", "0\r\n-1\r\n0\r\n1\r\n"}),
     listed(3) + "Line mismatch - line 1\n                Run as a closed board (yes/no)\n"
                 "  1-2 => '-1' (yes)\n    3 => '0' (no)\n\n"
                 "Line mismatch - line 2\n                Use the OS/2 comm driver (differs per node) (yes/no)\n"
                 "  1,3 => '-1' (yes)\n    2 => '0' (no)\n\n"
                 "Line mismatch - line 3\n                Sysop name\n  2-3 => '0'\n    1 => '-1'\n\n"
                 "Line matches  - line 4\n                Default intensity (yes/no)\n  1-3 => '1'\n\n" +
         summary(2, 1, 0, "    line 1: odd nodes 3\n    line 3: odd nodes 1\n"),
     "", 1},
    {"UsageStillEndsWithStatus0", {"-s", "-x"}, nodes(2), kMarked, files({"a\n", "b\n"}), "",
     kUsage,
     0},
    {"MissingConfigurationIsStatus2", {"-s"}, std::nullopt, kMarked, {}, "",
     std::string("Fatal error - can't open configuration file - '<dir>/<nodediff.cfg>'\n") + kAbnormal, 2},
    {"MissingNodeFileIsStatus2", {"-a", "-s"}, nodes(2), kMarked, files({"a\n"}), "    1 => <dir>/N1/PCBOARD.DAT\n",
     std::string("Fatal error - can't open PCBOARD.DAT file - '<dir>/N2/PCBOARD.DAT'\n") + kAbnormal, 2},
};

// The shared end-to-end tests run every case in normal and in fast mode.
INSTANTIATE_TEST_SUITE_P(SummaryCases, EndToEnd, testing::ValuesIn(kCases), caseName);

// The case run in normal mode, or with -f added.
RunResult runInMode(EndToEndCase c, const TempDir& dir, bool fastMode, const std::string& stdoutPath = "") {
  if (fastMode) c.args.push_back("-f");
  return runCase(c, dir, stdoutPath);
}

TEST(SummaryEndToEndRuns, SixNodesOneOddUsersLineAndAShortFile) {
  // 300 lines; node 6's USERS line differs, the four port lines differ on
  // every node by design, node 5's file ends after line 272.
  std::string data;
  for (int line = 1; line <= 300; ++line) {
    if (line == 29) data += "USERS file (must be the same on all nodes)\r\n";
    else if (line >= 52 && line <= 55) data += "Port setting " + std::to_string(line) + " (differs per node)\r\n";
    else data += "Setting " + std::to_string(line) + "\r\n";
  }
  std::vector<std::string> contents(6);
  for (int node = 1; node <= 6; ++node) {
    for (int line = 1; line <= (node == 5 ? 272 : 300); ++line) {
      if (line == 29) contents[node - 1] += node == 6 ? "D:\\USERS\r\n" : "C:\\PCB\\MAIN\\USERS\r\n";
      else if (line >= 52 && line <= 55) contents[node - 1] += "COM" + std::to_string(node) + ":\r\n";
      else contents[node - 1] += "value " + std::to_string(line) + "\r\n";
    }
  }
  EndToEndCase c{"", {"-s"}, nodes(6), data, files(contents), "", "", 0};
  for (bool fastMode : {false, true}) {
    TempDir dir;
    RunResult r = runInMode(c, dir, fastMode);
    EXPECT_EQ(maskDate(r.out), kBanner + systemForm(listed(6) +
                                                    "Line mismatch - line 29\n"
                                                    "                USERS file (must be the same on all nodes)\n"
                                                    "  1-5 => 'C:\\PCB\\MAIN\\USERS'\n"
                                                    "    6 => 'D:\\USERS'\n\n"
                                                    "Unexpected EOF encountered - line 273 - ended: 5 - still read: 1-4,6\n\n" +
                                                    summary(1, 4, 1, "    line 29: odd nodes 6\n    line 273: ended 5\n"),
                                                dir.path)) << fastMode;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
  }
}

TEST(SummaryEndToEndRuns, HundredEntriesShownAndTheRestCounted) {
  for (int differences : {100, 101}) {
    std::string same, odd, entries;
    for (int line = 1; line <= differences; ++line) {
      same += "x\r\n";
      odd += "y\r\n";
      if (line <= 100) entries += "    line " + std::to_string(line) + ": odd nodes 3\n";
    }
    if (differences > 100) entries += "    ... " + std::to_string(differences - 100) + " more\n";
    EndToEndCase c{"", {"-s"}, nodes(3), std::nullopt, files({same, same, odd}), "", "", 0};
    for (bool fastMode : {false, true}) {
      TempDir dir;
      RunResult r = runInMode(c, dir, fastMode);
      std::string out = maskDate(r.out);
      size_t at = out.find("Summary - ");
      ASSERT_NE(at, std::string::npos) << differences;
      EXPECT_EQ(out.substr(at), systemForm(summary(differences, 0, 0, entries))) << differences << fastMode;
      EXPECT_EQ(r.status, 1);
    }
  }
}

TEST(SummaryEndToEndRuns, LostStandardOutputIsStatus2) {
  EndToEndCase c{"", {"-s"}, nodes(2), kMarked, files({"a\n", "b\n"}), "", "", 0};
  // A full disk and a closed stream; on Windows a closed one only.
  for (const char* target : {"/dev/full", "-"}) {
    if (kWindows && *target == '/') continue;
    // A wrapper such as valgrind opens its own files, which take a closed descriptor 1.
    const char* wrapper = std::getenv("NODEDIFF_TEST_WRAPPER");
    if (*target == '-' && wrapper != nullptr && *wrapper != '\0') continue;
    TempDir dir;
    RunResult r = runInMode(c, dir, false, target);
    EXPECT_EQ(r.err, systemForm(std::string("Fatal error - can't write to standard output\n") + kAbnormal)) << target;
    EXPECT_EQ(r.status, 2) << target;
  }
}

TEST(SummaryEndToEndRuns, StandardOutputLostDuringTheCompareIsStatus2) {
  // Far more report than standard output's buffer holds, so that the loss
  // is found by the compare itself and not only at the end of the run.
  std::string one, two;
  for (int line = 1; line <= 400; ++line) {
    one += std::string(200, 'a') + "\r\n";
    two += std::string(200, 'b') + "\r\n";
  }
  EndToEndCase c{"", {"-s"}, nodes(2), std::nullopt, files({one, two}), "", "", 0};
  for (const char* target : {"/dev/full", "-"}) {
    if (kWindows && *target == '/') continue;
    const char* wrapper = std::getenv("NODEDIFF_TEST_WRAPPER");
    if (*target == '-' && wrapper != nullptr && *wrapper != '\0') continue;
    for (bool fastMode : {false, true}) {
      TempDir dir;
      RunResult r = runInMode(c, dir, fastMode, target);
      EXPECT_EQ(r.err, systemForm(std::string("Fatal error - can't write to standard output\n") + kAbnormal))
          << target << fastMode;
      EXPECT_EQ(r.status, 2) << target << fastMode;
    }
  }
}

}  // namespace
