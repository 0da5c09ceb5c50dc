// Descriptions stay on the lines they describe, however long a line of the
// data file is.
#include "run/describe.h"

#include <string>

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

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
  for (const auto& c : cases) EXPECT_EQ(describeLine(data.c_str(), c.lineNo), c.description) << "line " << c.lineNo;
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
