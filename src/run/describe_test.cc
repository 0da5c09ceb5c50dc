// The description of a line: its line of the data file, however long the
// lines before it are, or what stands in for one that is missing.
#include "run/describe.h"

#include <string>

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

TEST(DescribeLine, LinesOfTheDataFile) {
  TempDir dir;
  std::string data = dir.file("nodediff.dat");
  writeFile(data, "first\r\nsecond\r\n\r\n" + std::string(300, 'd') + "\r\nafter\r\nSysop\rname\r\n\x1a" "hidden\r\n");
  EXPECT_EQ(describeLine(data.c_str(), 1), "first");
  EXPECT_EQ(describeLine(data.c_str(), 2), "second");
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
  EXPECT_EQ(describeLine(dir.path.c_str(), 1), "<< can't open data file >>");
}

TEST(DescribeLine, LongDescriptionIsCutAndDoesNotShiftTheLinesAfterIt) {
  TempDir dir;
  std::string data = dir.file("nodediff.dat");
  std::string d(300, 'd');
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
  EXPECT_EQ(describeLine(data.c_str(), 2), "second");
  EXPECT_EQ(describeLine(data.c_str(), 3), "third");
  EXPECT_EQ(describeLine(data.c_str(), 4), "<< line not documented >>");
}

}  // namespace
