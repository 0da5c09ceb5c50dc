#include "run/run.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run/describe.h"
#include "test_util.h"

namespace {

TEST(RunTime, DateLineFieldsArePaddedWithZeros) {
  EXPECT_STREQ(formatRunTime({1995, 2, 2, 9, 5, 7, 4}).text, "Thu Mar 02 09:05:07 1995");
  EXPECT_STREQ(formatRunTime({2026, 11, 31, 23, 59, 59, 4}).text, "Thu Dec 31 23:59:59 2026");
  EXPECT_STREQ(formatRunTime({2000, 0, 1, 0, 0, 0, 6}).text, "Sat Jan 01 00:00:00 2000");
}

TEST(BesideProgram, ThreeLetterExtensionIsReplacedOtherwiseAppended) {
  struct {
    const char* own;
    const char* cfg;
  } cases[] = {
      {"/util/NODEDIFF.EXE", "/util/NODEDIFF.CFG"},
      {"/util/nodediff.exe", "/util/nodediff.CFG"},
      {"/usr/lib/nodediff/nodediff", "/usr/lib/nodediff/nodediff.cfg"},
      {"/opt/sysop-tools/nd", "/opt/sysop-tools/nd.cfg"},
      {"/opt/v1.0/nodediff", "/opt/v1.0/nodediff.cfg"},
      {"/opt/x.y/ab", "/opt/x.y/ab.cfg"},
      {"/opt/nodediff.bin.x", "/opt/nodediff.bin.x.cfg"},
      {"/opt/a..bc", "/opt/a..bc.cfg"},
      {"/opt/.abc", "/opt/.CFG"},
      {"C:\\PCB.X\\N", "C:\\PCB.X\\N.cfg"},
  };
  for (const auto& c : cases) EXPECT_EQ(besideProgram(c.own, "CFG", "cfg"), c.cfg) << c.own;
  EXPECT_EQ(besideProgram("/util/NODEDIFF.EXE", "DAT", "dat"), "/util/NODEDIFF.DAT");
}

TEST(ParseArgs, OnlyWholeLowerCaseSwitchesAndHelpToldFromATypingError) {
  struct {
    std::vector<std::string> args;
    ArgsResult result;
    bool allLines;
    bool fastMode;
    bool summary;
  } cases[] = {
      {{}, kArgsRead, false, false, false},
      {{"-a"}, kArgsRead, true, false, false},
      {{"-f"}, kArgsRead, false, true, false},
      {{"-s"}, kArgsRead, false, false, true},
      {{"-a", "-f"}, kArgsRead, true, true, false},
      {{"-f", "-a"}, kArgsRead, true, true, false},
      {{"-a", "-a", "-f"}, kArgsRead, true, true, false},
      {{"-s", "-a", "-f", "-s"}, kArgsRead, true, true, true},
      {{"-?"}, kArgsHelp, false, false, false},
      {{"-s", "-?"}, kArgsHelp, false, false, true},
      {{"-?", "-x"}, kArgsHelp, false, false, false},
      {{"-x", "-?"}, kArgsUnknown, false, false, false},
      {{"-af"}, kArgsUnknown, false, false, false},
      {{"-as"}, kArgsUnknown, false, false, false},
      {{"-sa"}, kArgsUnknown, false, false, false},
      {{"-A"}, kArgsUnknown, false, false, false},
      {{"-S"}, kArgsUnknown, false, false, false},
      {{"/a"}, kArgsUnknown, false, false, false},
      {{"/s"}, kArgsUnknown, false, false, false},
      {{"-??"}, kArgsUnknown, false, false, false},
      {{"-a", "x"}, kArgsUnknown, true, false, false},
      {{""}, kArgsUnknown, false, false, false},
  };
  for (auto& c : cases) {
    std::string name;
    for (const std::string& a : c.args) name += "'" + a + "' ";
    SCOPED_TRACE(name);
    std::vector<char*> argv{const_cast<char*>("nodediff")};
    for (std::string& a : c.args) argv.push_back(a.data());
    RunOptions options;
    EXPECT_EQ(parseArgs(static_cast<int>(argv.size()), argv.data(), &options), c.result);
    // The switches before the first argument that is not one are read.
    EXPECT_EQ(options.allLines, c.allLines);
    EXPECT_EQ(options.fastMode, c.fastMode);
    EXPECT_EQ(options.summary, c.summary);
  }
}

TEST(DescribeLine, LinesOfTheDataFile) {
  TempDir dir;
  std::string data = dir.file("nodediff.dat");
  writeFile(data, "first\r\nsecond\r\n\r\n" + std::string(300, 'd') + "\r\nafter\r\n\x1a" "hidden\r\n");
  EXPECT_EQ(describeLine(data.c_str(), 1), "first");
  EXPECT_EQ(describeLine(data.c_str(), 2), "second");
  EXPECT_EQ(describeLine(data.c_str(), 3), "");
  // A long description is cut, and stays one line.
  EXPECT_EQ(describeLine(data.c_str(), 4), std::string(255, 'd'));
  EXPECT_EQ(describeLine(data.c_str(), 5), "after");
  EXPECT_EQ(describeLine(data.c_str(), 6), "<< line not documented >>");
  EXPECT_EQ(describeLine(data.c_str(), 7), "<< line not documented >>");
  EXPECT_EQ(describeLine(data.c_str(), 1000000), "<< line not documented >>");
  EXPECT_EQ(describeLine(dir.file("none.dat").c_str(), 1), "<< can't open data file >>");
  EXPECT_EQ(describeLine(dir.path.c_str(), 1), "<< can't open data file >>");
}

}  // namespace
