// -m, one line for a monitoring system, of the built program on both
// systems: the first line with its plugin status and its counts, the
// summary's entries on the lines below, the UNKNOWN line of a fatal or
// usage error, and -m against -j.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "end_to_end_test.h"
#include "known_good_test.h"
#include "test_util.h"

namespace {

const char kMonitorData[] = "Format banner\nUSERS file\nPort (differs per node)\n";
const char kUnmarked[] = "First\nSecond\nThird\n";
const char kThree[] = "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n3:N3/PCBOARD.DAT\n";

// Node i's file: three lines, its port its own.
std::string node(int i, const std::string& users = "USERS") {
  return "PCB\r\n" + users + "\r\nCOM" + std::to_string(i) + ":\r\n";
}
const Files kAgree = {{"N1/PCBOARD.DAT", node(1)}, {"N2/PCBOARD.DAT", node(2)}, {"N3/PCBOARD.DAT", node(3)}};
const Files kOdd = {{"N1/PCBOARD.DAT", node(1)}, {"N2/PCBOARD.DAT", node(2)}, {"N3/PCBOARD.DAT", node(3, "USERS.OLD")}};

std::string perf(int unexpected, int expected, int earlyEnds, int drift) {
  return " | unexpected=" + std::to_string(unexpected) + " expected=" + std::to_string(expected) +
         " early_ends=" + std::to_string(earlyEnds) + " conflicts=0 configuration_problems=0 drift=" +
         std::to_string(drift) + "\n";
}

// n lines, of which node 2 has every one its own: n unexpected differences.
Files oddOnEveryLine(int n) {
  std::string same;
  std::string other;
  for (int k = 1; k <= n; ++k) {
    same += "v" + std::to_string(k) + "\r\n";
    other += "w" + std::to_string(k) + "\r\n";
  }
  return {{"N1/PCBOARD.DAT", same}, {"N2/PCBOARD.DAT", other}, {"N3/PCBOARD.DAT", same}};
}
// The first line and the entries of oddOnEveryLine(n), as far as the
// summary keeps them (100).
std::string oddEntries(int n) {
  std::string first = "NODEDIFF CRITICAL - line 1: odd nodes 2; line 2: odd nodes 2; line 3: odd nodes 2; ... " +
                      std::to_string(n - 3) + " more" + perf(n, 0, 0, 0);
  int shown = n < 100 ? n : 100;
  for (int k = 1; k <= shown; ++k) first += "line " + std::to_string(k) + ": odd nodes 2\n";
  if (n > shown) first += "... " + std::to_string(n - shown) + " more\n";
  return first;
}

struct MonitorCase {
  const char* name;
  std::vector<std::string> args;
  std::string config;
  std::string data;
  Files kept;   // when not empty: the files that a -k run keeps first
  Files files;  // then written over them, for the run of args
  std::string out;  // <dir>, <nodediff.sav> as in withStateNames
  std::string err;
  int status;
};

void PrintTo(const MonitorCase& c, std::ostream* os) { *os << c.name; }

class Monitor : public testing::TestWithParam<MonitorCase> {};

// The installation of c, its state kept first when c keeps one.
RunResult runMonitorCase(const MonitorCase& c, const TempDir& dir, const Launch& how = {}) {
  EndToEndCase setup{"", {"-k"}, c.config, c.data, c.kept.empty() ? c.files : c.kept, "", "", 0};
  if (!c.kept.empty()) {
    RunResult k = runCase(setup, dir);
    EXPECT_EQ(k.status, 0) << k.err;
  }
  setup.args = c.args;
  setup.files = c.files;
  return runCase(setup, dir, how);
}

TEST_P(Monitor, FirstLineEntriesAndStatus) {
  const MonitorCase& c = GetParam();
  TempDir dir;
  RunResult r = runMonitorCase(c, dir);
  EXPECT_EQ(r.out, systemForm(withStateNames(c.out), dir.path)) << firstDifference(r.out, systemForm(c.out, dir.path));
  EXPECT_EQ(r.err, systemForm(withStateNames(c.err), dir.path));
  EXPECT_EQ(r.status, c.status);
}

const char kTooFew[] = "Fatal error - fewer than 2 nodes in configuration file\n";
const char kDamaged[] = "Fatal error - known-good state file is damaged - '<dir>/<nodediff.sav>'\n";
const std::string kNotOpened = "configuration: node 3 can't be opened - '<dir>/N3/PCBOARD.DAT' - " + noPathReason();

const MonitorCase kCases[] = {
    {"AgreeingNodesAreOkAndDriftIsNotChecked", {"-m"}, kThree, kMonitorData, {}, kAgree,
     "NODEDIFF OK - 3 nodes agree, drift: not checked" + perf(0, 1, 0, 0), "", 0},
    {"AgreeingWithTheStateReadIsOk", {"-m"}, kThree, kMonitorData, kAgree, kAgree,
     "NODEDIFF OK - 3 nodes agree" + perf(0, 1, 0, 0), "", 0},
    // -k ends with 0 whatever it found, as always.
    {"KeptStateIsOkWithTheEntriesBelow", {"-m", "-k"}, kThree, kMonitorData, {}, kOdd,
     "NODEDIFF OK - known-good state kept - 3 nodes, 3 lines" + perf(1, 1, 0, 0) + "line 2: odd nodes 3\n", "", 0},
    {"DriftAloneIsAWarning", {"-m"}, kThree, kMonitorData, kAgree,
     {{"N1/PCBOARD.DAT", node(1)}, {"N2/PCBOARD.DAT", "PCB\r\nUSERS\r\nCOM9:\r\n"}, {"N3/PCBOARD.DAT", node(3)}},
     "NODEDIFF WARNING - line 3: drifted on nodes 2" + perf(0, 1, 0, 1) + "line 3: drifted on nodes 2\n", "", 1},
    {"UnexpectedDifferenceIsCritical", {"-m"}, kThree, kMonitorData, {}, kOdd,
     "NODEDIFF CRITICAL - line 2: odd nodes 3" + perf(1, 1, 0, 0) + "line 2: odd nodes 3\n", "", 2},
    {"AllLinesAndFastModeChangeNothing", {"-a", "-m", "-f"}, kThree, kMonitorData, {}, kOdd,
     "NODEDIFF CRITICAL - line 2: odd nodes 3" + perf(1, 1, 0, 0) + "line 2: odd nodes 3\n", "", 2},
    {"DriftWithAnUnexpectedDifferenceIsCritical", {"-m"}, kThree, kMonitorData, kAgree, kOdd,
     "NODEDIFF CRITICAL - line 2: odd nodes 3; line 2: drifted on nodes 3" + perf(1, 1, 0, 1) +
         "line 2: odd nodes 3\nline 2: drifted on nodes 3\n",
     "", 2},
    {"EntriesBeyondTheThirdAreCountedOnTheFirstLine", {"-m"}, kThree, kUnmarked, {}, oddOnEveryLine(5),
     oddEntries(5), "", 2},
    {"EntriesBeyondTheSummarysListAreCountedAsItCountsThem", {"-m"}, kThree, kUnmarked, {}, oddOnEveryLine(103),
     oddEntries(103), "", 2},
    {"JThenMIsM", {"-j", "-m"}, kThree, kMonitorData, {}, kAgree,
     "NODEDIFF OK - 3 nodes agree, drift: not checked" + perf(0, 1, 0, 0), "", 0},
    {"FatalErrorIsUnknownOnBothOutputs", {"-m"}, "1:N1/PCBOARD.DAT\n", kMonitorData, {}, kAgree,
     std::string("NODEDIFF UNKNOWN - ") + kTooFew, std::string(kTooFew) + kAbnormal, 3},
    {"DamagedStateIsUnknownWithItsName", {"-m"}, kThree, kMonitorData, {}, [] {
       Files f = kAgree;
       f.push_back({stateName(), "not a state\n"});
       return f;
     }(),
     std::string("NODEDIFF UNKNOWN - ") + kDamaged, std::string(kDamaged) + kAbnormal, 3},
    // Nothing is written into a standard output that might be a file the run
    // has yet to find: a monitoring system reads a pipe (the POSIX tests).
    {"LoadThatFailsWritesNothingIntoAFile", {"-m"}, kThree, kMonitorData, {}, {kAgree[0]}, "",
     "Fatal error - can't open PCBOARD.DAT file - '<dir>/N2/PCBOARD.DAT' - " + noPathReason() + "\n" + kAbnormal, 3},
    // The check of the others is whole, the run's is not: the entry says why.
    {"NodeNotOpenedIsUnknownWithItsEntry", {"-m"}, kThree, kMonitorData, {}, {kAgree[0], kAgree[1]},
     "NODEDIFF UNKNOWN - " + std::string(kNotOpened) +
         " | unexpected=0 expected=1 early_ends=0 conflicts=0 configuration_problems=1 drift=0\n" + kNotOpened + "\n",
     "", 3},
    // The line alone: a monitoring system shows no usage text.
    {"UnknownSwitchIsUnknownAlone", {"-m", "-x"}, kThree, kMonitorData, {}, kAgree,
     "NODEDIFF UNKNOWN - Unknown switch - '-x'\n", "", 3},
    {"UsageAskedForGoesToStandardErrorAlone", {"-m", "-?"}, kThree, kMonitorData, {}, kAgree, "", kUsage, 0},
};

INSTANTIATE_TEST_SUITE_P(MonitorCases, Monitor, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<MonitorCase>& info) { return std::string(info.param.name); });

// A version's name is the data file's text: a "|" in it would begin the
// performance data, on the first line and on the lines of the entries alike.
TEST(MonitorEndToEnd, PipeInAnEntryIsASlashOnEveryLine) {
  TempDir dir;
  RunResult r = runCase({"", {"-m"}, kThree, "First (15.0|b ends here)\nSecond\n",
                         {{"N1/PCBOARD.DAT", "a\r\nb\r\n"},
                          {"N2/PCBOARD.DAT", "a\r\nb\r\n"},
                          {"N3/PCBOARD.DAT", "a\r\n"}},
                         "", "", 0},
                        dir);
  const std::string entry = "line 2: ended 3 (15.0/b ends at line 1)";
  EXPECT_EQ(r.out, systemForm("NODEDIFF CRITICAL - " + entry + perf(0, 0, 1, 0) + entry + "\n"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 2);
}

TEST(MonitorEndToEnd, MThenJWritesTheRecords) {
  TempDir dir;
  RunResult r = runCase({"", {"-m", "-j"}, kThree, kMonitorData, kOdd, "", "", 0}, dir);
  std::vector<std::string> lines = splitLines(r.out);
  ASSERT_GE(lines.size(), 2u) << r.out;
  EXPECT_EQ(nlohmann::json::parse(lines.front(), nullptr, false)["type"], "start") << r.out;
  EXPECT_EQ(nlohmann::json::parse(lines.back(), nullptr, false)["type"], "summary") << r.out;
  EXPECT_EQ(r.status, 1);
}

// A 2>&1 capture: the message where it happens, the line at the run's end,
// the closing line of a failed run after it.
TEST(MonitorEndToEnd, CombinedOutputHasTheUnknownLineBeforeTheClosingLine) {
  TempDir dir;
  RunResult r = runCase({"", {"-m"}, "1:N1/PCBOARD.DAT\n", kMonitorData, kAgree, "", "", 0}, dir,
                        {.out = Launch::Out::kWithStderr});
  EXPECT_EQ(r.out, systemForm(std::string(kTooFew) + "NODEDIFF UNKNOWN - " + kTooFew + kAbnormal));
  EXPECT_EQ(r.status, 3);
}

TEST(MonitorEndToEnd, StandardOutputThatCannotBeWrittenIsUnknown) {
  TempDir dir;
  RunResult r = runCase({"", {"-m"}, kThree, kMonitorData, kOdd, "", "", 0}, dir, {.out = Launch::Out::kClosed});
  EXPECT_EQ(r.err, systemForm("Fatal error - can't write to standard output - " + closedOutputReason() + "\n" +
                              kAbnormal));
  EXPECT_EQ(r.status, 3);
}

TEST(MonitorEndToEnd, NothingGoesIntoANodeFileThatIsStandardOutput) {
  TempDir dir;
  RunResult r = runCase({"", {"-m"}, kThree, kMonitorData, kOdd, "", "", 0}, dir,
                        {.out = Launch::Out::kAppend, .path = dir.file("N1/PCBOARD.DAT"), .maxFileSize = 1 << 20});
  EXPECT_EQ(readFile(dir.file("N1/PCBOARD.DAT")), node(1));
  EXPECT_EQ(r.err, systemForm("Fatal error - standard output is the PCBOARD.DAT file - '<dir>/N1/PCBOARD.DAT'\n" +
                                  std::string(kAbnormal),
                              dir.path));
  EXPECT_EQ(r.status, 3);
}

}  // namespace
