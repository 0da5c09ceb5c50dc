// The built program run as a user runs it, on every system: its standard
// output, standard error and exit status compared byte for byte.
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "end_to_end_test.h"
#include "test_util.h"

// Installs the built program in a temporary directory, runs it there and compares its output,
// errors and status with the expected bytes. Most tests are table rows that go through
// expectOutcome, which calls runCase and then checks the result; tests that need another launch,
// several runs or a computed report call runCase or run themselves. Rows of kCases run twice, as
// written and with "-f" added, while kNormalModeCases run only as written. Expected texts use LF
// and <dir>, and systemForm turns them into the system's form just before the comparison. The
// files must be in place before run, since the program reads them there.
RunResult runCase(const EndToEndCase& c, const TempDir& dir, const Launch& how) {
  std::string program = installProgram(dir.path);
  // An absent value writes no file, an empty string writes an empty one: MissingConfiguration
  // expects status 1, EmptyConfiguration status 0. Only the configuration goes through withDir;
  // data and node files are written byte for byte.
  if (c.config) writeFile(dir.file("nodediff.cfg"), withDir(*c.config, dir.path));
  if (c.data) writeFile(dir.file("nodediff.dat"), *c.data);
  for (const auto& [name, bytes] : c.files) writeFile(dir.file(name), bytes);
  return run(program, c.args, dir.path, how);
}

void expectOutcome(const EndToEndCase& c) {
  TempDir dir;
  RunResult r = runCase(c, dir);
  // An empty c.out still expects the banner, as the usage rows do; only kNothing expects no output
  // at all. The date differs from run to run, so it is masked before the comparison.
  EXPECT_EQ(maskDate(r.out), c.out == kNothing ? "" : kBanner + systemForm(c.out, dir.path));
  EXPECT_EQ(r.err, systemForm(c.err, dir.path));
  EXPECT_EQ(r.status, c.status);
}

namespace {

const char kFourNodes[] = "1:N1/PCBOARD.DAT\r\n2:N2/PCBOARD.DAT\r\n3:N3/PCBOARD.DAT\r\n4:N4/PCBOARD.DAT\r\n";
// Node numbers are right-aligned in five columns, so 1 has four blanks before it and 40000 none. A
// blank line ends the listing.
const char kFourListed[] =
    "    1 => <dir>/N1/PCBOARD.DAT\n    2 => <dir>/N2/PCBOARD.DAT\n"
    "    3 => <dir>/N3/PCBOARD.DAT\n    4 => <dir>/N4/PCBOARD.DAT\n\n";
const char kSeven[] = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n";
const char kSevenOther[] = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\nCOM2:\r\n";

// name after "./" said times: a name of any length that folds into name.
std::string dotted(int times, const std::string& name) {
  // dotted(2, "N2/PCBOARD.DAT") gives "././N2/PCBOARD.DAT". The table asks for 16400 times, which
  // makes 32800 + 14 = 32814 characters, more than the 32767 of a long Windows path.
  std::string d;
  for (int i = 0; i < times; ++i) d += "./";
  return d + name;
}

// Every line names the same node file, so a case needs to write only N1/PCBOARD.DAT however many
// nodes it lists. config(11) is one node too many for fast mode, config(1001) one too many for any
// run.
std::string config(int nodes) {
  std::string c;
  for (int i = 1; i <= nodes; ++i) c += std::to_string(i) + ":N1/PCBOARD.DAT\r\n";
  return c;
}


const EndToEndCase kCases[] = {
    // Asked for, the usage text is a success; shown for a typing error, it
    // is trouble, as diff, cmp and grep tell it.
    {"QuestionMarkAsksForUsageWithStatus0", {"-?"}, kTwoNodes, kData, kTwoEqual, "", kUsage, 0},
    // As a Windows user asks any program for help.
    {"SlashQuestionMarkAsksForUsageWithStatus0", {"/?"}, kTwoNodes, kData, kTwoEqual, "", kUsage, 0},
    {"UpperCaseSwitchShowsUsageWithStatus2", {"-A"}, kTwoNodes, kData, kTwoEqual, "", unknown("-A"), 2},
    {"SlashSwitchShowsUsageWithStatus2", {"/a"}, kTwoNodes, kData, kTwoEqual, "", unknown("/a"), 2},
    {"CombinedSwitchesShowUsageWithStatus2", {"-af"}, kTwoNodes, kData, kTwoEqual, "", unknown("-af"), 2},
    {"UsageBeforeAnyCompare", {"-a", "x"}, std::nullopt, kData, {}, "", unknown("x"), 2},
    {"MissingConfiguration", {}, std::nullopt, kData, {}, kNothing,
     std::string("Fatal error - can't open configuration file - '<dir>/<nodediff.cfg>'\n") + kAbnormal, 1},
    {"EmptyConfiguration", {}, "", kData, {}, std::string("\n") + kCompleted, "", 0},
    {"IdenticalFilesGiveNoBlock", {}, kTwoNodes, kData, kTwoEqual, std::string(kTwoListed) + kCompleted, "", 0},
    {"IdenticalFilesWithAllLines", {"-a", "-f", "-a"}, kTwoNodes, kData, kTwoEqual,
     std::string(kTwoListed) +
         "Line matches  - line 1\n                Format banner\n    1 => 'SYSOP'\n    2 => 'SYSOP'\n\n"
         "Line matches  - line 2\n                Sysop name\n    1 => ''\n    2 => ''\n\n" +
         kCompleted,
     "", 0},
    {"MismatchAtLineSevenOfFourNodes", {}, kFourNodes, "d1\nd2\nd3\nd4\nd5\nd6\nSerial port used by this node\n",
     {{"N1/PCBOARD.DAT", kSeven}, {"N2/PCBOARD.DAT", kSevenOther}, {"N3/PCBOARD.DAT", kSeven}, {"N4/PCBOARD.DAT", kSeven}},
     std::string(kFourListed) +
         "Line mismatch - line 7\n                Serial port used by this node\n"
         "    1 => '7'\n    2 => 'COM2:'\n    3 => '7'\n    4 => '7'\n\n" +
         kCompleted,
     "", 0},
    {"ShorterFileGivesEndBlocks", {}, kFourNodes, kData,
     {{"N1/PCBOARD.DAT", "a\nb\nc\n"}, {"N2/PCBOARD.DAT", "a\n"}, {"N3/PCBOARD.DAT", "a\nb\nc\n"}, {"N4/PCBOARD.DAT", "a\nb\nC\n"}},
     std::string(kFourListed) +
         "Unexpected EOF encountered - line 2 - last lines read:\n"
         "    1 => 'b'\n    2 => ***   E O F   E N C O U N T E R E D   ***\n    3 => 'b'\n    4 => 'b'\n\n"
         "Unexpected EOF encountered - line 3 - last lines read:\n"
         "    1 => 'c'\n    2 => ***   E O F   E N C O U N T E R E D   ***\n    3 => 'c'\n    4 => 'C'\n\n" +
         kCompleted,
     "", 0},
    {"NoDataFile", {}, kTwoNodes, std::nullopt, {{"N1/PCBOARD.DAT", "x\n"}, {"N2/PCBOARD.DAT", "y\n"}},
     std::string(kTwoListed) + "Line mismatch - line 1\n                << can't open data file >>\n    1 => 'x'\n    2 => 'y'\n\n" +
         kCompleted,
     "", 0},
    {"LineBeyondTheDataFile", {}, kTwoNodes, "only line\n",
     {{"N1/PCBOARD.DAT", "same\n x\n"}, {"N2/PCBOARD.DAT", "same\nx \n"}},
     std::string(kTwoListed) + "Line mismatch - line 2\n                << line not documented >>\n    1 => ' x'\n    2 => 'x '\n\n" +
         kCompleted,
     "", 0},
    {"LargeNodeNumbersPrintUnsigned", {}, "40000:N1/PCBOARD.DAT\n65535:N2/PCBOARD.DAT\n", kData,
     {{"N1/PCBOARD.DAT", "x\n"}, {"N2/PCBOARD.DAT", "y\n"}},
     std::string("40000 => <dir>/N1/PCBOARD.DAT\n65535 => <dir>/N2/PCBOARD.DAT\n\n") +
         "Line mismatch - line 1\n                Format banner\n40000 => 'x'\n65535 => 'y'\n\n" + kCompleted,
     "", 0},
    {"HighBytesPrintedAsTheyAre", {}, kTwoNodes, kData,
     {{"N1/PCBOARD.DAT", "\xae\xae PCBoard \xaf\xaf\r\n"}, {"N2/PCBOARD.DAT", "\xae\xae PCBOARD \xaf\xaf\r\n"}},
     std::string(kTwoListed) +
         "Line mismatch - line 1\n                Format banner\n    1 => '\xae\xae PCBoard \xaf\xaf'\n"
         "    2 => '\xae\xae PCBOARD \xaf\xaf'\n\n" + kCompleted,
     "", 0},
    {"YesNoMarkerLeavesTheReportAsItIs", {"-a"}, kTwoNodes, "Run as a closed board (yes/no)\nGraphics (yes/no)\n",
     {{"N1/PCBOARD.DAT", "-1\n0\n"}, {"N2/PCBOARD.DAT", "0\n0\n"}},
     std::string(kTwoListed) +
         "Line mismatch - line 1\n                Run as a closed board (yes/no)\n    1 => '-1'\n    2 => '0'\n\n"
         "Line matches  - line 2\n                Graphics (yes/no)\n    1 => '0'\n    2 => '0'\n\n" + kCompleted,
     "", 0},
    {"DataFileWithCrLfAndCtrlZ", {}, kTwoNodes, "one\r\ntwo\r\n\x1a" "three\r\n",
     {{"N1/PCBOARD.DAT", "a\nb\nc\n"}, {"N2/PCBOARD.DAT", "A\nB\nC\n"}},
     std::string(kTwoListed) + "Line mismatch - line 1\n                one\n    1 => 'a'\n    2 => 'A'\n\n"
         "Line mismatch - line 2\n                two\n    1 => 'b'\n    2 => 'B'\n\n"
         "Line mismatch - line 3\n                << line not documented >>\n    1 => 'c'\n    2 => 'C'\n\n" + kCompleted,
     "", 0},
    // Past the first line: the reader stands inside its buffer, in fast
    // mode and in the data file.
    {"CarriageReturnInsideALaterLineIsDropped", {"-a"}, kTwoNodes, "Format banner\r\nSysop\rname\r\n",
     {{"N1/PCBOARD.DAT", "x\r\na\rb\r\n"}, {"N2/PCBOARD.DAT", "x\r\nab\r\n"}},
     std::string(kTwoListed) + "Line matches  - line 1\n                Format banner\n    1 => 'x'\n    2 => 'x'\n\n"
         "Line matches  - line 2\n                Sysopname\n    1 => 'ab'\n    2 => 'ab'\n\n" + kCompleted,
     "", 0},
    {"InvalidConfigurationLine", {}, "1:N1/PCBOARD.DAT\n2 :N2/PCBOARD.DAT\n", kData, kTwoEqual,
     kNothing, std::string("Fatal error - invalid line in configuration file - line 2\n") + kAbnormal, 1},
    {"MissingNodeFile", {}, "1:N1/PCBOARD.DAT\n2:N9/../N2/PCBOARD.DAT\n", kData, {{"N1/PCBOARD.DAT", ""}},
     kNothing,
     std::string("Fatal error - can't open PCBOARD.DAT file - '<dir>/N2/PCBOARD.DAT'\n") + kAbnormal, 1},
    {"NodeFileIsADirectory", {"-f"}, "1:N1\n", kData, {{"N1/PCBOARD.DAT", ""}}, kNothing,
     std::string("Fatal error - can't open PCBOARD.DAT file - '<dir>/N1'\n") + kAbnormal, 1},
    {"FastModeRefusesTheEleventhNode", {"-f"}, config(11), kData, {{"N1/PCBOARD.DAT", "x\n"}}, kNothing,
     std::string("Fatal error - unable to use 'fast mode' with 10 or more nodes\n") + kAbnormal, 1},
    // Names that no system looks up, whatever they fold into: shown as written.
    {"NameLongerThanTheSystemTakesIsAnInvalidFilename", {}, "1:N1/PCBOARD.DAT\n2:" + dotted(16400, "N2/PCBOARD.DAT") + "\n",
     kData, kTwoEqual, kNothing,
     "Fatal error - invalid filename - '" + dotted(16400, "N2/PCBOARD.DAT") + "'\n" + kAbnormal, 1},
    {"PartLongerThanTheSystemAllowsIsAnInvalidFilename", {}, "1:N1/PCBOARD.DAT\n2:missing/" + std::string(300, 'p') + "\n",
     kData, kTwoEqual, kNothing,
     "Fatal error - invalid filename - 'missing/" + std::string(300, 'p') + "'\n" + kAbnormal, 1},
};

// What fast mode refuses.
const EndToEndCase kNormalModeCases[] = {
    {"TakesElevenNodes", {}, config(11), kData, {{"N1/PCBOARD.DAT", "x\n"}},
     "    1 => <dir>/N1/PCBOARD.DAT\n    2 => <dir>/N1/PCBOARD.DAT\n    3 => <dir>/N1/PCBOARD.DAT\n"
     "    4 => <dir>/N1/PCBOARD.DAT\n    5 => <dir>/N1/PCBOARD.DAT\n    6 => <dir>/N1/PCBOARD.DAT\n"
     "    7 => <dir>/N1/PCBOARD.DAT\n    8 => <dir>/N1/PCBOARD.DAT\n    9 => <dir>/N1/PCBOARD.DAT\n"
     "   10 => <dir>/N1/PCBOARD.DAT\n   11 => <dir>/N1/PCBOARD.DAT\n\n" + std::string(kCompleted),
     "", 0},
};

TEST_P(EndToEnd, OutputErrorsAndStatus) { expectOutcome(GetParam()); }

TEST_P(EndToEnd, FastModeReportsTheSame) {
  // A copy, because GetParam returns a const reference to the row. The switch goes last, so a row
  // with an unknown switch still has that one named first, and a row that already has "-f" gets it
  // twice.
  EndToEndCase c = GetParam();
  c.args.push_back("-f");
  expectOutcome(c);
}

// gtest builds the test names from caseName, so row names must be unique in the table and hold
// only letters, digits and underscores. The Windows tests add rows to the same fixture under
// another prefix, and both tests above run on those too.
INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, testing::ValuesIn(kCases), caseName);

// A fixture of its own keeps these rows away from FastModeReportsTheSame, which would add "-f" to
// eleven nodes and get the fatal message instead of the report.
class EndToEndNormalMode : public testing::TestWithParam<EndToEndCase> {};

TEST_P(EndToEndNormalMode, OutputErrorsAndStatus) { expectOutcome(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, EndToEndNormalMode, testing::ValuesIn(kNormalModeCases), caseName);

// Only runCase uses this row, so its expected output, errors and status are left blank and never
// compared.
const EndToEndCase kMismatch = {"", {}, kTwoNodes, kData, {{"N1/PCBOARD.DAT", "x\n"}, {"N2/PCBOARD.DAT", "y\n"}}, "", "", 0};

TEST(EndToEndOutput, ClosedStandardOutputFailsTheRun) {
  TempDir dir;
  RunResult r = runCase(kMismatch, dir, {.out = Launch::Out::kClosed});
  // The message has no <dir> in it, so systemForm needs no directory here.
  EXPECT_EQ(r.err, systemForm(std::string("Fatal error - can't write to standard output\n") + kAbnormal));
  // A mismatch alone ends with status 0 in this mode, so the 1 comes from the failed write.
  EXPECT_EQ(r.status, 1);
}

TEST(EndToEndOutput, CombinedOutputKeepsTheOrderOfLines) {
  TempDir dir;
  std::string program = installProgram(dir.path);
  writeFile(dir.file("N1/PCBOARD.DAT"), "x\n");
  // A failure once the load has succeeded comes after the listing.
  writeFile(dir.file("nodediff.cfg"), "1:N1/PCBOARD.DAT\n");
  // One node is enough for a plain compare but not for a summary, so "-s" gives a failure that
  // comes after a successful load. Both streams go to one file, where a listing written too late
  // would stand after the message.
  RunResult r = run(program, {"-s"}, dir.path, {.out = Launch::Out::kWithStderr});
  // With "-s" status 1 means that differences were found, so a failure has to be 2.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(maskDate(r.out),
            kBanner + systemForm(std::string("    1 => <dir>/N1/PCBOARD.DAT\n\n"
                                             "Fatal error - fewer than 2 nodes in configuration file\n") +
                                     kAbnormal, dir.path));
  // A load that fails drops what it held: only the message reaches the file.
  writeFile(dir.file("nodediff.cfg"), "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n");
  // N2/PCBOARD.DAT was never written, so this load fails at the second node. Without "-s" the
  // failure status is 1.
  r = run(program, {}, dir.path, {.out = Launch::Out::kWithStderr});
  EXPECT_EQ(r.status, 1);
  // Compared without maskDate, since no banner and so no date may be there.
  EXPECT_EQ(r.out, systemForm(std::string("Fatal error - can't open PCBOARD.DAT file - '<dir>/N2/PCBOARD.DAT'\n") +
                                  kAbnormal, dir.path));
}

TEST(EndToEndErrors, ConfigurationFaultsEndTheRun) {
  // err holds only the message of each fault; the loop adds kAbnormal, which ends them all.
  struct {
    const char* name;
    std::string config;
    std::string err;
  } cases[] = {
      {"rejected name", "1:" + std::string(300, 'n') + "\n",
       "Fatal error - invalid filename - '" + std::string(300, 'n') + "'\n"},
      {"too many nodes", config(1001), "Fatal error - more than 1000 nodes in configuration file\n"},
  };
  // Each fault gets a directory of its own, so no file of one run is there for the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RunResult r = runCase({"", {}, c.config, kData, {{"N1/PCBOARD.DAT", "x\n"}}, "", "", 0}, dir);
    EXPECT_EQ(r.err, systemForm(c.err + kAbnormal));
    EXPECT_EQ(r.status, 1);
  }
}

TEST(EndToEndScale, LineOfMegabytesIsComparedInPiecesOf255) {
  // Ten megabytes; two under wine, where each of the tens of thousands of
  // reopens asks for the file's identity at a cost of half a millisecond
  // (Windows itself answers in microseconds).
  std::string line((kWindows ? 2 : 10) << 20, 'x');
  std::string other = line;
  // Only the last byte differs, so all pieces but the last match and the report must have exactly
  // one block.
  other.back() = 'y';
  // Rounds up: ten megabytes are 10485760 bytes, 41120 full pieces and a rest of 160, so 41121
  // pieces. The program counts each piece as a line, which makes this the line number in the
  // report.
  const size_t pieces = (line.size() + 254) / 255;
  // What the full pieces leave, from 1 to 255 bytes and never none, so back() below is valid. For
  // ten megabytes it is 160 bytes, for two megabytes 32.
  const std::string last(line.size() - (pieces - 1) * 255, 'x');
  for (const char* mode : {"", "-f"}) {
    SCOPED_TRACE(std::string("mode '") + mode + "'");
    TempDir dir;
    // kData describes four lines, so a piece this far on is reported as not documented.
    EndToEndCase c{"", {}, kTwoNodes, kData, {{"N1/PCBOARD.DAT", line + "\r\n"}, {"N2/PCBOARD.DAT", other + "\r\n"}}, "", "", 0};
    // Normal mode must pass no argument at all; an empty string would reach the program as an
    // argument of its own.
    if (*mode != '\0') c.args.push_back(mode);
    RunResult r = runCase(c, dir);
    std::string lastOther = last;
    lastOther.back() = 'y';
    // A report that goes wrong here can be megabytes long: its length says enough.
    EXPECT_EQ(firstDifference(maskDate(r.out),
                              kBanner + systemForm(kTwoListed + ("Line mismatch - line " + std::to_string(pieces) +
                                                                 "\n                << line not documented >>\n    1 => '" +
                                                                 last + "'\n    2 => '" + lastOther + "'\n\n" + kCompleted),
                                                   dir.path)),
              "");
    EXPECT_EQ(r.status, 0);
  }
}

// The date line of a real run, field by field, against the local time that
// the C library gives this process around the run.
TEST(EndToEndTime, DateLineHasTheWeekdayDayMonthAndYearOfTheRun) {
  TempDir dir;
  std::string program = installProgram(dir.path);
  // Read before the start and again after the end, so the second that the program prints lies
  // between the two.
  std::time_t before = std::time(nullptr);
  // Asking for usage prints the banner with its date line and needs no configuration or node file.
  RunResult r = run(program, {"-?"}, dir.path);
  std::time_t after = std::time(nullptr);
  const std::string label = "Date/time of compare run = ";
  size_t at = r.out.find(label);
  // Must stop the test here: with npos the sums below would wrap round and substr would get a
  // meaningless range.
  ASSERT_NE(at, std::string::npos) << r.out;
  // Looks for the system's own line end, so that on Windows no CR stays at the end of the date.
  size_t end = r.out.find(systemForm("\n"), at);
  ASSERT_NE(end, std::string::npos) << r.out;
  const std::string line = r.out.substr(at + label.size(), end - at - label.size());
  // Any second of the run; in the "C" locale the names are English.
  bool seen = false;
  std::string expected;
  // A run that crosses a second has more than one right answer: with before at 100 and after at
  // 102, the texts for 100, 101 and 102 are tried until one matches.
  for (std::time_t t = before; t <= after && !seen; ++t) {
    char text[64];
    // strftime returns 0 when the text does not fit, and the buffer would then be unusable.
    ASSERT_GT(std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", std::localtime(&t)), 0u);
    // Collects each text tried, joined by " or ", for the failure message below.
    expected += std::string(expected.empty() ? "" : " or ") + text;
    seen = line == text;
  }
  EXPECT_TRUE(seen) << "the date line says " << line << ", the clock " << expected;
}

}  // namespace
