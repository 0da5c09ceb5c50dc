/*
 * Calls the date-line formatter, besideProgram and parseArgs directly with fixed inputs and
 * compares what they return or fill in; runMain is not called. The path and switch tests are
 * tables whose rows go through one loop with shared assertions, so a scoped trace names the row
 * that failed. A new rule for paths or switches is covered by adding a row.
 */
#include "run/run.h"
#include "run/report.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The initializers give year, month, day, hour, minute, second and weekday. Months count from 0
// and weekdays from Sunday as 0, while days count from 1: month 2 with day 2 and weekday 4 prints
// as "Thu Mar 02".
TEST(RunTime, DateLineFieldsArePaddedWithZeros) {
  EXPECT_STREQ(formatRunTime({1995, 2, 2, 9, 5, 7, 4}).text, "Thu Mar 02 09:05:07 1995");
  EXPECT_STREQ(formatRunTime({2026, 11, 31, 23, 59, 59, 4}).text, "Thu Dec 31 23:59:59 2026");
  EXPECT_STREQ(formatRunTime({2000, 0, 1, 0, 0, 0, 6}).text, "Sat Jan 01 00:00:00 2000");
}

// An extension counts when the fourth character from the end is a dot and no dot or separator
// follows it. "/opt/a..bc" ends in "..bc", whose second dot rules it out, and "C:\PCB.X\N" ends in
// ".X\N", where the backslash does; both get ".cfg" appended. "/opt/.abc" passes, so a name that
// is all extension becomes ".CFG".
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

TEST(ParseArgs, OnlyWholeLowerCaseSwitchesAndHelpToldFromATypingError) {
  struct {
    std::vector<std::string> args;
    ArgsResult result;
    bool allLines;
    bool fastMode;
    bool summary;
    // The members from here on have defaults, so a row can stop after summary. A row that sets
    // monitor must still spell out json and unknown, because the initializers go by position.
    bool json = false;
    const char* unknown = nullptr;
    bool monitor = false;
  } cases[] = {
      {{}, kArgsRead, false, false, false},
      {{"-a"}, kArgsRead, true, false, false},
      {{"-f"}, kArgsRead, false, true, false},
      {{"-s"}, kArgsRead, false, false, true},
      {{"-a", "-f"}, kArgsRead, true, true, false},
      {{"-f", "-a"}, kArgsRead, true, true, false},
      {{"-a", "-a", "-f"}, kArgsRead, true, true, false},
      {{"-s", "-a", "-f", "-s"}, kArgsRead, true, true, true},
      {{"-j"}, kArgsRead, false, false, true, true},
      {{"-a", "-j", "-f"}, kArgsRead, true, true, true, true},
      // -m is a form as -j is: of the two, the last one given decides.
      {{"-m"}, kArgsRead, false, false, true, false, nullptr, true},
      {{"-j", "-m"}, kArgsRead, false, false, true, false, nullptr, true},
      {{"-m", "-j"}, kArgsRead, false, false, true, true},
      {{"-m", "-a", "-j", "-f", "-m"}, kArgsRead, true, true, true, false, nullptr, true},
      {{"-m", "-x"}, kArgsUnknown, false, false, true, false, "-x", true},
      {{"-x", "-m"}, kArgsUnknown, false, false, false, false, "-x"},
      {{"-m", "-?"}, kArgsHelp, false, false, true, false, "-?", true},
      {{"-M"}, kArgsUnknown, false, false, false, false, "-M"},
      {{"-mj"}, kArgsUnknown, false, false, false, false, "-mj"},
      {{"-J"}, kArgsUnknown, false, false, false, false, "-J"},
      {{"-js"}, kArgsUnknown, false, false, false, false, "-js"},
      {{"-j", "-x"}, kArgsUnknown, false, false, true, true, "-x"},
      {{"-?"}, kArgsHelp, false, false, false, false, "-?"},
      {{"-s", "-?"}, kArgsHelp, false, false, true, false, "-?"},
      {{"-?", "-x"}, kArgsHelp, false, false, false, false, "-?"},
      {{"-x", "-?"}, kArgsUnknown, false, false, false, false, "-x"},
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
      {{"--version"}, kArgsVersion, false, false, false},
      {{"--version", "-a", "-x"}, kArgsVersion, false, false, false},
      {{"-a", "--version"}, kArgsUnknown, true, false, false, false, "--version"},
      {{"--Version"}, kArgsUnknown, false, false, false, false, "--Version"},
      {{"--help"}, kArgsUnknown, false, false, false, false, "--help"},
  };
  // The reference is not const because argv needs writable char pointers, which data() gives only
  // on a string that can be changed.
  for (auto& c : cases) {
    SCOPED_TRACE(commandLine(c.args));
    std::vector<char*> argv{const_cast<char*>("nodediff")};
    // The pointers lead into the strings of the row, which outlive the call. No null pointer
    // closes the array, as parseArgs stops at argc.
    for (std::string& a : c.args) argv.push_back(a.data());
    // Fresh options for each row: parseArgs sets switches but never clears them, so a shared
    // object would carry one row's switches into the next.
    RunOptions options;
    EXPECT_EQ(parseArgs(static_cast<int>(argv.size()), argv.data(), &options), c.result);
    // The switches before the first argument that is not one are read.
    EXPECT_EQ(options.allLines, c.allLines);
    EXPECT_EQ(options.fastMode, c.fastMode);
    EXPECT_EQ(options.summary, c.summary);
    EXPECT_EQ(options.form == ReportForm::kJson, c.json);
    // Both forms are compared in each row, so false for json and monitor together means that the
    // form stayed text.
    EXPECT_EQ(options.form == ReportForm::kMonitor, c.monitor);
    if (c.result == kArgsRead) {
      EXPECT_EQ(options.unknown, nullptr);
    }
    // A row without unknown, such as "-af", leaves the stored argument unchecked unless the result
    // is kArgsRead.
    if (c.unknown != nullptr) {
      ASSERT_NE(options.unknown, nullptr);
      EXPECT_STREQ(options.unknown, c.unknown);
    }
  }
}

}  // namespace
