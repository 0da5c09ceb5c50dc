// The summary report (-s) of the built program, on both systems: nodes
// grouped by their line, only unexpected differences and broken rules
// written, comparison among the nodes that still read after a file has
// ended, the configuration's own problems, the summary, and the exit
// statuses 0, 1 and 2. Every case runs in normal and in fast mode, which
// give the same report.
#include <cstdlib>
#include <filesystem>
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
  // Builds one CRLF-terminated entry per node, so nodes(2) is
  // "1:N1/PCBOARD.DAT\r\n2:N2/PCBOARD.DAT\r\n" and nodes(0) is empty. Because the last entry is
  // terminated too, a case can append an entry of its own, as nodes(2) + "3:N1\n" does.
  std::string c;
  for (int i = 1; i <= n; ++i) c += std::to_string(i) + ":N" + std::to_string(i) + "/PCBOARD.DAT\r\n";
  return c;
}
// The listing that the program writes for nodes(n), with <dir> standing for the run's directory
// until the expected text is put in its final form. It must stay in step with nodes(): same
// numbers, same file names.
std::string listed(int n) {
  std::string l;
  for (int i = 1; i <= n; ++i) {
    std::string node = std::to_string(i);
    // Right-aligns the number in five columns: node 1 gets four spaces before it, node 11 gets
    // three. The subtraction is unsigned, so the number must not have more than five digits; a
    // longer one would wrap round to a huge count of spaces.
    l += std::string(5 - node.size(), ' ') + node + " => <dir>/N" + node + "/PCBOARD.DAT\n";
  }
  // The extra line end is the empty line between the listing and whatever follows. A case that
  // lists further entries has to cut it off first, as the one that adds node 3 through substr()
  // does.
  return l + "\n";
}
// What files() gives no file at all, nor its directory.
const char kNoFile[] = "<no file>";

// Node i's file holds contents[i - 1], unless that is kNoFile.
Files files(const std::vector<std::string>& contents) {
  Files f;
  for (size_t i = 0; i < contents.size(); ++i) {
    // One side is a std::string, so this compares the text and not the address of kNoFile.
    if (contents[i] != kNoFile) f.push_back({"N" + std::to_string(i + 1) + "/PCBOARD.DAT", contents[i]});
  }
  return f;
}

// The same with more files.
Files files(const std::vector<std::string>& contents, const Files& more) {
  // The names in more are taken as they are, without the Ni/PCBOARD.DAT pattern. One case passes
  // "nodediff.dat/x" so that nodediff.dat comes into being as a directory.
  Files f = files(contents);
  f.insert(f.end(), more.begin(), more.end());
  return f;
}

// The end of a report: the line of counts, the entries, an empty line and the completion line. The
// entries are given as whole lines, each with its four leading spaces and its line end. The counts
// are not derived from them, so a case must keep both in agreement: summary(2, 0, 2, ...) needs
// the lines of both unexpected differences and of both early ends. The last two parameters default
// to 0 because many cases have neither conflicts nor configuration problems.
std::string summary(int unexpected, int expected, int earlyEnds, const std::string& entries = "", int conflicts = 0,
                    int problems = 0) {
  // The drift field is fixed text, so this helper fits runs that do no drift check.
  return "Summary - unexpected differences: " + std::to_string(unexpected) + ", expected per-node differences: " +
         std::to_string(expected) + ", early ends: " + std::to_string(earlyEnds) + ", per-node conflicts: " +
         std::to_string(conflicts) + ", configuration problems: " + std::to_string(problems) + ", drift: not checked\n" + entries + "\n" +
         kCompleted;
}

// Lines 1 to 3 hold the node's number, its work directory and its swap file.
const char kRules[] =
    "This node's number (must match the configuration)\n"
    "Temporary work directory (one per node)\n"
    "Swap file (one per node) (must match the configuration)\n";
// A node file of three lines in the order of kRules: number, work directory, swap file. The values
// go in unchanged, so a case can pass " 1" or "01" to show that blanks and leading zeros do not
// break the node number rule.
std::string ruled(const std::string& number, const std::string& work, const std::string& swap) {
  return number + "\r\n" + work + "\r\n" + swap + "\r\n";
}

// A plain array, so a case has to wrap it in std::string before it can add kAbnormal to it.
const char kTooFew[] = "Fatal error - fewer than 2 nodes in configuration file\n";

const char kMarked[] = "Serial port (differs per node)\nTimed event (often differs per node)\nUSERS file\n";

const EndToEndCase kCases[] = {
    {"IdenticalFilesAreCleanWithStatus0", {"-s", "-s"}, nodes(2), kMarked, files({"a\r\nb\r\n", "a\r\nb\r\n"}),
     listed(2) + summary(0, 0, 0), "", 0},
    {"EmptyConfigurationIsRefusedAfterTheListing", {"-s"}, "", kMarked, {}, "\n", std::string(kTooFew) + kAbnormal, 2},
    {"OneNodeIsRefusedAfterTheListing", {"-a", "-s"}, nodes(1), kMarked, files({"a\n"}), listed(1),
     std::string(kTooFew) + kAbnormal, 2},
    {"OneEntryTwiceIsANumberAndAFileNumberFirst", {"-s"}, "3:N1/PCBOARD.DAT\n3:N1/PCBOARD.DAT\n", kMarked,
     files({"a\n"}), "    3 => <dir>/N1/PCBOARD.DAT\n    3 => <dir>/N1/PCBOARD.DAT\n\n" +
         summary(0, 0, 0,
                 "    configuration: node number 3 used 2 times (configuration lines 1,2)\n"
                 "    configuration: nodes 3,3 name one file\n",
                 0, 2),
     "", 1},
    {"ConfigurationProblemsAtTheirFirstEntryNumberBeforeFile", {"-s"},
     // 2 and 3 give one number; 1, 4 and 5 one file under three spellings,
     // 5 under 4's number as well.
     "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n2:N3/PCBOARD.DAT\n4:N2/../N1/PCBOARD.DAT\n4:./N1/PCBOARD.DAT\n", kMarked,
     files({"a\n", "a\n", "a\n"}),
     "    1 => <dir>/N1/PCBOARD.DAT\n    2 => <dir>/N2/PCBOARD.DAT\n    2 => <dir>/N3/PCBOARD.DAT\n"
     "    4 => <dir>/N1/PCBOARD.DAT\n    4 => <dir>/N1/PCBOARD.DAT\n\n" +
         summary(0, 0, 0,
                 "    configuration: nodes 1,4,4 name one file\n"
                 "    configuration: node number 2 used 2 times (configuration lines 2,3)\n"
                 "    configuration: node number 4 used 2 times (configuration lines 4,5)\n",
                 0, 3),
     "", 1},
    {"NumberThriceIsOneProblemAndEachFileListsItsOwnNodes", {"-s"},
     "1:N1/PCBOARD.DAT\n1:N2/PCBOARD.DAT\n1:./N1/PCBOARD.DAT\n4:./N2/PCBOARD.DAT\n", kMarked, files({"a\n", "a\n"}),
     "    1 => <dir>/N1/PCBOARD.DAT\n    1 => <dir>/N2/PCBOARD.DAT\n    1 => <dir>/N1/PCBOARD.DAT\n"
     "    4 => <dir>/N2/PCBOARD.DAT\n\n" +
         summary(0, 0, 0,
                 "    configuration: node number 1 used 3 times (configuration lines 1,2,3)\n"
                 "    configuration: nodes 1,1 name one file\n"
                 "    configuration: nodes 1,4 name one file\n",
                 0, 3),
     "", 1},
    {"CopiedNodeBreaksTheRulesOnLinesThatDiffer", {"-s"}, nodes(3), kRules,
     files({ruled("1", "C:\\PCB\\NODE1\\WORK\\", "1"), ruled("2", "C:\\PCB\\NODE2\\WORK\\", "2"),
            ruled("2", "c:\\pcb\\node2\\work\\", "3")}),
     listed(3) +
         "Line conflict - line 1\n                This node's number (must match the configuration)\n"
         "  2-3 => '2'\n    1 => '1'\n\n"
         "Line conflict - line 2\n                Temporary work directory (one per node)\n"
         "    1 => 'C:\\PCB\\NODE1\\WORK\\'\n    2 => 'C:\\PCB\\NODE2\\WORK\\'\n    3 => 'c:\\pcb\\node2\\work\\'\n\n" +
         summary(0, 1, 0, "    line 1: wrong node number on nodes 3\n    line 2: shared by nodes 2-3\n", 2),
     "", 1},
    {"EveryLetterOfAPlaceFoldsAndEveryDigitOfANodeNumberCounts", {"-s"}, "8:N1/PCBOARD.DAT\r\n9:N2/PCBOARD.DAT\r\n",
     kRules, files({ruled("8", "Z:\\WORK", "8"), ruled("9", "z:\\work", "9")}),
     "    8 => <dir>/N1/PCBOARD.DAT\n    9 => <dir>/N2/PCBOARD.DAT\n\n"
     "Line conflict - line 2\n                Temporary work directory (one per node)\n"
     "    8 => 'Z:\\WORK'\n    9 => 'z:\\work'\n\n" +
         summary(0, 2, 0, "    line 2: shared by nodes 8-9\n", 1),
     "", 1},
    {"ConflictOnAMatchingLineAndBothRulesOnOne", {"-s"}, nodes(2), kRules,
     files({ruled("1", "\\\\SERVER\\WORK", "/swap"), ruled("2", "\\\\SERVER\\WORK", "/swap")}),
     listed(2) +
         "Line conflict - line 2\n                Temporary work directory (one per node)\n"
         "  1-2 => '\\\\SERVER\\WORK'\n\n"
         "Line conflict - line 3\n                Swap file (one per node) (must match the configuration)\n"
         "  1-2 => '/swap'\n\n" +
         summary(0, 1, 0,
                 "    line 2: shared by nodes 1-2\n    line 3: wrong node number on nodes 1-2\n"
                 "    line 3: shared by nodes 1-2\n",
                 2),
     "", 1},
    {"LineThatMatchesBreaksTheNodeNumberRuleAlone", {"-s"}, nodes(2), "Node number (must match the configuration)\n",
     files({"1\r\n", "1\r\n"}),
     listed(2) + "Line conflict - line 1\n                Node number (must match the configuration)\n  1-2 => '1'\n\n" +
         summary(0, 0, 0, "    line 1: wrong node number on nodes 2\n", 1),
     "", 1},
    {"RulesKeptAreExpectedDifferencesAndRelativeNamesAreEachNodesOwn", {"-a", "-s"}, nodes(2), kRules,
     files({ruled(" 1", "WORK\\", "01"), ruled("2\t", "WORK\\", "2")}),
     listed(2) +
         "Line mismatch - line 1\n                This node's number (must match the configuration)\n"
         "    1 => ' 1'\n    2 => '2\t'\n\n"
         "Line matches  - line 2\n                Temporary work directory (one per node)\n  1-2 => 'WORK\\'\n\n"
         "Line mismatch - line 3\n                Swap file (one per node) (must match the configuration)\n"
         "    1 => '01'\n    2 => '2'\n\n" +
         summary(0, 2, 0),
     "", 0},
    {"WithoutDataFileNoLineIsAConflictAndTheCheckIsIncomplete", {"-s"}, nodes(2), std::nullopt,
     files({"C:\\W\n", "C:\\W\n"}),
     listed(2) + summary(0, 0, 0, "    configuration: data file can't be read - '<dir>/<nodediff.dat>' - " +
                                      noFileReason() + "\n", 0, 1),
     "", 2},
    {"EmptyDataFileIsNoProblem", {"-s"}, nodes(2), "", files({"C:\\W\n", "C:\\W\n"}), listed(2) + summary(0, 0, 0),
     "", 0},
    {"DataFileThatIsADirectoryCannotBeReadFirstOfAllProblems", {"-s"}, "1:N1/PCBOARD.DAT\n1:N2/PCBOARD.DAT\n",
     std::nullopt, files({"a\n", "a\n"}, {{"nodediff.dat/x", ""}}),
     "    1 => <dir>/N1/PCBOARD.DAT\n    1 => <dir>/N2/PCBOARD.DAT\n\n" +
         summary(0, 0, 0,
                 "    configuration: data file can't be read - '<dir>/<nodediff.dat>' - Is a directory\n"
                 "    configuration: node number 1 used 2 times (configuration lines 1,2)\n",
                 0, 2),
     "", 2},
    {"UnopenedNodeIsAProblemAndTheOthersAreCompared", {"-s"}, nodes(3), kMarked,
     files({"a\nb\nx\n", kNoFile, "a\nc\ny\n"}),
     "    1 => <dir>/N1/PCBOARD.DAT\n    2 => <dir>/N2/PCBOARD.DAT\n    3 => <dir>/N3/PCBOARD.DAT\n\n"
     "Line mismatch - line 3\n                USERS file\n    1 => 'x'\n    3 => 'y'\n\n" +
         summary(1, 1, 0,
                 "    configuration: node 2 can't be opened - '<dir>/N2/PCBOARD.DAT' - " + noPathReason() +
                     "\n    line 3: no majority\n",
                 0, 1),
     "", 2},
    {"UnopenedEntryCountsForItsNumberWhoseProblemComesFirst", {"-s"},
     "1:N1/PCBOARD.DAT\n2:N9/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n3:./N1/PCBOARD.DAT\n", kMarked, files({"a\n", "a\n"}),
     "    1 => <dir>/N1/PCBOARD.DAT\n    2 => <dir>/N9/PCBOARD.DAT\n    2 => <dir>/N2/PCBOARD.DAT\n"
     "    3 => <dir>/N1/PCBOARD.DAT\n\n" +
         summary(0, 0, 0,
                 "    configuration: nodes 1,3 name one file\n"
                 "    configuration: node number 2 used 2 times (configuration lines 2,3)\n"
                 "    configuration: node 2 can't be opened - '<dir>/N9/PCBOARD.DAT' - " + noPathReason() + "\n",
                 0, 3),
     "", 2},
    {"NodeFileThatIsADirectoryIsUnopened", {"-s"}, nodes(2) + "3:N1\n", kMarked, files({"a\n", "a\n"}),
     listed(2).substr(0, listed(2).size() - 1) + "    3 => <dir>/N1\n\n" +
         summary(0, 0, 0, "    configuration: node 3 can't be opened - '<dir>/N1' - Is a directory\n", 0, 1),
     "", 2},
    // Fast mode takes 10 nodes; the eleventh entry, never opened, is none of them.
    {"UnopenedEntryIsNoneOfTheNodesFastModeTakes", {"-s"}, nodes(11), kMarked,
     files({"a\n", "a\n", "a\n", "a\n", kNoFile, "a\n", "a\n", "a\n", "a\n", "a\n", "a\n"}),
     listed(11) + summary(0, 0, 0, "    configuration: node 5 can't be opened - '<dir>/N5/PCBOARD.DAT' - " + noPathReason() + "\n",
                   0, 1),
     "", 2},
    {"FewerThanTwoOpenedFailsTheLoadAtTheFirstNotOpened", {"-s"}, nodes(3), kMarked, files({kNoFile, kNoFile, "a\n"}),
     kNothing,
     "Fatal error - can't open PCBOARD.DAT file - '<dir>/N1/PCBOARD.DAT' - " + noPathReason() + "\n" + kAbnormal, 2},
    {"KeepingEndsAtANodeNotOpened", {"-k"}, nodes(3), kMarked, files({"a\n", kNoFile, "a\n"}), kNothing,
     "Fatal error - can't open PCBOARD.DAT file - '<dir>/N2/PCBOARD.DAT' - " + noPathReason() + "\n" + kAbnormal, 2},
    {"KeepingEndsAtADataFileNotReadAfterTheListing", {"-k"}, nodes(2), std::nullopt, files({"a\n", "a\n"}),
     listed(2),
     "Fatal error - can't read data file - '<dir>/<nodediff.dat>' - " + noFileReason() + "\n" + kAbnormal, 2},
    {"KeepingEndsAtANumberUsedTwiceBeforeTheDataFile", {"-k"}, "1:N1/PCBOARD.DAT\n1:N2/PCBOARD.DAT\n", std::nullopt,
     files({"a\n", "a\n"}), "    1 => <dir>/N1/PCBOARD.DAT\n    1 => <dir>/N2/PCBOARD.DAT\n\n",
     std::string("Fatal error - node number 1 used 2 times - no known-good state kept\n") + kAbnormal, 2},
    {"NodesThatEndedTakeNoPartInARule", {"-s"}, nodes(3), "One (differs per node)\nTwo (one per node)\n",
     // Node 2's last line is the place that node 1 holds one line later.
     files({"x\nC:\\W\n", "C:\\W\n", "y\nC:\\X\n"}),
     listed(3) + "Unexpected EOF encountered - line 2 - ended: 2 - still read: 1,3\n\n" +
         summary(0, 2, 1, "    line 2: ended 2\n"),
     "", 1},
    {"EarlyEndAfterTheLastLineOfAVersionNamesIt", {"-s"}, nodes(4),
     "One\nLast of 14.5 (14.5 ends here)\nThree\nFour (15.0 ends here) (15.1 ends here)\nFive\n",
     files({"a\nb\nc\nd\ne\n", "a\nb\n", "a\nb\nc\nd\n", "a\n"}),
     listed(4) + "Unexpected EOF encountered - line 2 - ended: 4 - still read: 1-3\n\n"
                 "Unexpected EOF encountered - line 3 - ended: 2 (14.5 ends at line 2) - still read: 1,3\n\n"
                 "Unexpected EOF encountered - line 5 - ended: 3 (15.0 ends at line 4) - still read: 1\n\n" +
         summary(0, 0, 3,
                 "    line 2: ended 4\n    line 3: ended 2 (14.5 ends at line 2)\n"
                 "    line 5: ended 3 (15.0 ends at line 4)\n"),
     "", 1},
    {"EarlyEndAfterAVersionOfOneLineNamesIt", {"-s"}, nodes(2), "Only (1.0 ends here)\nTwo\n",
     files({"a\nb\n", "a\n"}),
     listed(2) + "Unexpected EOF encountered - line 2 - ended: 2 (1.0 ends at line 1) - still read: 1\n\n" +
         summary(0, 0, 1, "    line 2: ended 2 (1.0 ends at line 1)\n"),
     "", 1},
    {"EarlyEndAfterAVersionWhoseLineBeforeIsMarkedToo", {"-s"}, nodes(2),
     "Port (differs per node)\nLast (15.0 ends here)\nNew in 15.1\n", files({"a\nb\nc\n", "a\nb\n"}),
     listed(2) + "Unexpected EOF encountered - line 3 - ended: 2 (15.0 ends at line 2) - still read: 1\n\n" +
         summary(0, 0, 1, "    line 3: ended 2 (15.0 ends at line 2)\n"),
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
         summary(0, 1, 1, "    line 3: ended 2-3 - still read: 1\n"),
     "", 1},
    {"MistypedSwitchIsStatus2", {"-s", "-x"}, nodes(2), kMarked, files({"a\n", "b\n"}), "", unknown("-x"), 2},
    {"MistypedSwitchWithoutSummaryIsStatus2Too", {"-S"}, nodes(2), kMarked, files({"a\n", "b\n"}), "", unknown("-S"), 2},
    {"AskingForTheUsageIsStatus0", {"-s", "-?"}, nodes(2), kMarked, files({"a\n", "b\n"}), "", kUsage, 0},
    {"MistypedSwitchBeforeTheQuestionMarkIsStatus2", {"-x", "-?"}, nodes(2), kMarked, files({"a\n", "b\n"}), "",
     unknown("-x"), 2},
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
    {"MissingConfigurationIsStatus2", {"-s"}, std::nullopt, kMarked, {}, kNothing,
     "Fatal error - can't open configuration file - '<dir>/<nodediff.cfg>' - " + noFileReason() + "\n" + kAbnormal, 2},
    {"MissingNodeFileOfTwoIsStatus2", {"-a", "-s"}, nodes(2), kMarked, files({"a\n"}), kNothing,
     "Fatal error - can't open PCBOARD.DAT file - '<dir>/N2/PCBOARD.DAT' - " + noPathReason() + "\n" + kAbnormal, 2},
};

// The shared end-to-end tests run every case in normal and in fast mode.
INSTANTIATE_TEST_SUITE_P(SummaryCases, EndToEnd, testing::ValuesIn(kCases), caseName);

// The case run in normal mode, or with -f added.
RunResult runInMode(EndToEndCase c, const TempDir& dir, bool fastMode, const Launch& how = {}) {
  // The case is taken by value, so the switch goes into a copy. A test can pass the same case for
  // both modes in a loop without -f piling up or leaking into a normal run.
  if (fastMode) c.args.push_back("-f");
  return runCase(c, dir, how);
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
    // The loop bound alone makes node 5's file short. Its first 272 lines equal those of the other
    // nodes apart from the ports, so the early end is the single thing reported about it.
    for (int line = 1; line <= (node == 5 ? 272 : 300); ++line) {
      if (line == 29) contents[node - 1] += node == 6 ? "D:\\USERS\r\n" : "C:\\PCB\\MAIN\\USERS\r\n";
      else if (line >= 52 && line <= 55) contents[node - 1] += "COM" + std::to_string(node) + ":\r\n";
      else contents[node - 1] += "value " + std::to_string(line) + "\r\n";
    }
  }
  // Name, expected output, error text and status are left blank because the test checks the result
  // itself: the expected text is needed for two runs, each with its own directory.
  EndToEndCase c{"", {"-s"}, nodes(6), data, files(contents), "", "", 0};
  for (bool fastMode : {false, true}) {
    // A new directory for each mode, so that nothing left by the normal run can affect the fast
    // one.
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
      // Three nodes are needed for this wording: two agree, so node 3 is the odd one. With two
      // nodes the entry would read "no majority".
      if (line <= 100) entries += "    line " + std::to_string(line) + ": odd nodes 3\n";
    }
    if (differences > 100) entries += "    ... " + std::to_string(differences - 100) + " more\n";
    EndToEndCase c{"", {"-s"}, nodes(3), "", files({same, same, odd}), "", "", 0};
    for (bool fastMode : {false, true}) {
      TempDir dir;
      RunResult r = runInMode(c, dir, fastMode);
      std::string out = maskDate(r.out);
      // The blocks before the summary are not the subject here, so the comparison starts at the
      // summary line. The ASSERT is needed because substr() throws when given npos.
      size_t at = out.find("Summary - ");
      ASSERT_NE(at, std::string::npos) << differences;
      EXPECT_EQ(out.substr(at), systemForm(summary(differences, 0, 0, entries))) << differences << fastMode;
      EXPECT_EQ(r.status, 1);
    }
  }
}

// A wrapper such as valgrind opens its own files, which take a closed descriptor 1.
TEST(SummaryEndToEndRuns, LostStandardOutputIsStatus2) {
  EndToEndCase c{"", {"-s"}, nodes(2), kMarked, files({"a\n", "b\n"}), "", "", 0};
  TempDir dir;
  RunResult r = runInMode(c, dir, false, {.out = Launch::Out::kClosed});
  EXPECT_EQ(r.err, systemForm("Fatal error - can't write to standard output - " + closedOutputReason() + "\n" + kAbnormal));
  EXPECT_EQ(r.status, 2);
}

TEST(SummaryEndToEndRuns, StandardOutputLostDuringTheCompareIsStatus2) {
  // Far more report than standard output's buffer holds, so that the loss
  // is found by the compare itself and not only at the end of the run.
  std::string one, two;
  // Each mismatch shows both values, so 400 lines give more than 400 * 2 * 200 = 160000 bytes of
  // report.
  for (int line = 1; line <= 400; ++line) {
    one += std::string(200, 'a') + "\r\n";
    two += std::string(200, 'b') + "\r\n";
  }
  EndToEndCase c{"", {"-s"}, nodes(2), std::nullopt, files({one, two}), "", "", 0};
  for (bool fastMode : {false, true}) {
    TempDir dir;
    RunResult r = runInMode(c, dir, fastMode, {.out = Launch::Out::kClosed});
    // The error text is the telling check. Without a data file the run would end with status 2
    // even if its output arrived, so the status by itself would not show that the loss was
    // noticed.
    EXPECT_EQ(r.err, systemForm("Fatal error - can't write to standard output - " + closedOutputReason() + "\n" + kAbnormal)) << fastMode;
    EXPECT_EQ(r.status, 2) << fastMode;
  }
}

TEST(SummaryEndToEndRuns, CopiedNodeAFileListedTwiceAndAnOldVersionAsTheReadmeShowsThem) {
  // Nodes 1 to 6 of 15.21 (323 lines) with the shipped data file: node 6 is
  // a copy of node 5 that kept node 5's number and work directory (its swap
  // file is its own), node 4 is a 15.0 file (266 lines), the ports differ,
  // and node 3's file is listed a second time, through a link, as node 7.
  std::string data = readFile(std::string(NODEDIFF_SOURCE_DIR) + "/data/nodediff.dat");
  // Stops here if the shipped data file could not be read. Without its descriptions and markers no
  // rule would apply, and the long comparison below would fail without showing why.
  ASSERT_FALSE(data.empty());
  Files f;
  for (int node = 1; node <= 6; ++node) {
    std::string own = std::to_string(node);
    std::string copied = std::to_string(node == 6 ? 5 : node);
    std::string text;
    for (int line = 1; line <= (node == 4 ? 266 : 323); ++line) {
      // The four line numbers must match the shipped data file: 52 is a port that may differ, 91
      // the node number, 179 the work directory and 204 the swap file. If lines are inserted into
      // that file, these numbers and the expected text have to move with it.
      if (line == 52) text += "COM" + own + ":";
      else if (line == 91) text += copied;
      else if (line == 179) text += "C:\\PCB\\NODE" + copied + "\\WORK\\";
      else if (line == 204) text += "C:\\PCB\\NODE" + own + "\\PCBSWAP.$$$";
      else text += "0";
      text += "\r\n";
    }
    // Files are added in node order, so node n is at f[n - 1]; the link made further down relies
    // on that when it takes f[2] for node 3.
    f.push_back({"NODE" + own + "/PCBOARD.DAT", text});
  }
  std::string config;
  for (int node = 1; node <= 6; ++node) config += std::to_string(node) + ":NODE" + std::to_string(node) + "/PCBOARD.DAT\r\n";
  // Node 7 has no entry in f. Its file exists only through the link, so its contents are node 3's:
  // it shares node 3's directory and swap file, and it holds '3' where the configuration says 7.
  config += "7:LINK3/PCBOARD.DAT\r\n";
  EndToEndCase c{"", {"-s"}, config, data, f, "", "", 0};
  const std::string expected =
      "Line conflict - line 91\n"
      "                This node's number (must match the configuration)\n"
      "  3,7 => '3'\n"
      "  5-6 => '5'\n"
      "    1 => '1'\n"
      "    2 => '2'\n"
      "    4 => '4'\n"
      "\n"
      "Line conflict - line 179\n"
      "                Temporary work directory (one per node)\n"
      "  3,7 => 'C:\\PCB\\NODE3\\WORK\\'\n"
      "  5-6 => 'C:\\PCB\\NODE5\\WORK\\'\n"
      "    1 => 'C:\\PCB\\NODE1\\WORK\\'\n"
      "    2 => 'C:\\PCB\\NODE2\\WORK\\'\n"
      "    4 => 'C:\\PCB\\NODE4\\WORK\\'\n"
      "\n"
      "Line conflict - line 204\n"
      "                Swap file (one per node)\n"
      "  3,7 => 'C:\\PCB\\NODE3\\PCBSWAP.$$$'\n"
      "    1 => 'C:\\PCB\\NODE1\\PCBSWAP.$$$'\n"
      "    2 => 'C:\\PCB\\NODE2\\PCBSWAP.$$$'\n"
      "    4 => 'C:\\PCB\\NODE4\\PCBSWAP.$$$'\n"
      "    5 => 'C:\\PCB\\NODE5\\PCBSWAP.$$$'\n"
      "    6 => 'C:\\PCB\\NODE6\\PCBSWAP.$$$'\n"
      "\n"
      "Unexpected EOF encountered - line 267 - ended: 4 (15.0 ends at line 266) - still read: 1-3,5-7\n"
      "\n"
      "Summary - unexpected differences: 0, expected per-node differences: 1, early ends: 1, per-node conflicts: 3, "
      "configuration problems: 1, drift: not checked\n"
      "    configuration: nodes 3,7 name one file\n"
      "    line 91: wrong node number on nodes 6-7\n"
      "    line 179: shared by nodes 3,7; 5-6\n"
      "    line 204: shared by nodes 3,7\n"
      "    line 267: ended 4 (15.0 ends at line 266)\n"
      "\n"
      "***  Compare completed  ***\n";
  for (bool fastMode : {false, true}) {
    SCOPED_TRACE(fastMode ? "fast mode" : "normal mode");
    TempDir dir;
    // A hard link needs an existing target, so node 3's file is written before the run sets up the
    // case. The case contains the same file again. The link holds as long as that second write
    // goes into the existing file; if it replaced the file by a new one, nodes 3 and 7 would no
    // longer name one file.
    writeFile(dir.file("NODE3/PCBOARD.DAT"), f[2].second);
    // A hard link: another name, the same file.
    std::filesystem::create_directory(dir.file("LINK3"));
    // The existing file comes first, the new name second. Paths that differ in spelling alone are
    // covered by the cases above; here the two names have nothing in common, so the program has to
    // recognise the file itself.
    std::filesystem::create_hard_link(dir.file("NODE3/PCBOARD.DAT"), dir.file("LINK3/PCBOARD.DAT"));
    RunResult r = runInMode(c, dir, fastMode);
    // The listing is left out: the blocks begin after its empty line.
    std::string out = maskDate(r.out);
    size_t blocks = out.find(systemForm("\n\nLine conflict"));
    ASSERT_NE(blocks, std::string::npos) << out;
    EXPECT_EQ(out.substr(blocks + systemForm("\n\n").size()), systemForm(expected));
    EXPECT_EQ(r.err, "");
    // Conflicts, an early end and a file listed twice are findings, not failures: every node was
    // opened and the data file was read, so the status is 1 and not 2.
    EXPECT_EQ(r.status, 1);
  }
}

}  // namespace
