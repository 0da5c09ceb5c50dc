#include "run/run.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.own);
    EXPECT_EQ(besideProgram(c.own, "CFG", "cfg"), c.cfg);
  }
  EXPECT_EQ(besideProgram("/util/NODEDIFF.EXE", "DAT", "dat"), "/util/NODEDIFF.DAT");
}

// args as a command line, each quoted so that an empty one shows too.
std::string commandLine(const std::vector<std::string>& args) {
  std::string line = "nodediff";
  for (const std::string& a : args) line += " '" + a + "'";
  return line;
}

TEST(ParseArgs, OnlyWholeLowerCaseSwitches) {
  struct {
    std::vector<std::string> args;
    int status;
    bool allLines;
    bool fastMode;
  } cases[] = {
      {{}, 0, false, false},
      {{"-a"}, 0, true, false},
      {{"-f"}, 0, false, true},
      {{"-a", "-f"}, 0, true, true},
      {{"-f", "-a"}, 0, true, true},
      {{"-a", "-a", "-f"}, 0, true, true},
      {{"-af"}, 1, false, false},
      {{"-A"}, 1, false, false},
      {{"/a"}, 1, false, false},
      {{"-?"}, 1, false, false},
      {{"-a", "x"}, 1, true, false},
      {{""}, 1, false, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(commandLine(c.args));
    std::vector<char*> argv{const_cast<char*>("nodediff")};
    for (std::string& a : c.args) argv.push_back(a.data());
    RunOptions options;
    EXPECT_EQ(parseArgs(static_cast<int>(argv.size()), argv.data(), &options), c.status);
    if (c.status == 0) {
      EXPECT_EQ(options.allLines, c.allLines);
      EXPECT_EQ(options.fastMode, c.fastMode);
    }
  }
}

TEST(ParseArgs, SummarySwitchCombinesWithTheOthers) {
  struct {
    std::vector<std::string> args;
    int status;
    bool summary;
  } cases[] = {
      {{"-s"}, 0, true},
      {{"-s", "-a", "-f", "-s"}, 0, true},
      {{"-f", "-s"}, 0, true},
      {{"-a"}, 0, false},
      {{"-S"}, 1, false},
      {{"-as"}, 1, false},
      {{"-sa"}, 1, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(commandLine(c.args));
    std::vector<char*> argv{const_cast<char*>("nodediff")};
    for (std::string& a : c.args) argv.push_back(a.data());
    RunOptions options;
    EXPECT_EQ(parseArgs(static_cast<int>(argv.size()), argv.data(), &options), c.status);
    if (c.status == 0) {
      EXPECT_EQ(options.summary, c.summary);
    }
  }
}

}  // namespace
