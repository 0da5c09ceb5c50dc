// The known-good state end to end, on both systems: -k keeps every node's
// lines, a later -s reports every line that drifted from them, a damaged
// state or one that is a file the run reads ends the run, and nothing kept
// is lost.
#include "known_good_test.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "end_to_end_test.h"
#include "test_util.h"

namespace {

// Runs the program in a temporary directory, with -k to keep the state of a few node files and
// with -s to check later files against it, then compares the output, the error text, the exit
// status and the files left behind. What one run hands to the next is the directory itself: the
// configuration, the node files and the state stay there, so the order of the runs is part of each
// test. A table of changes drives the drift tests through one helper, in normal and in fast mode.
// The remaining tests cover the bytes of the state and its backup, and the states a run must
// refuse. Expected texts write <dir> for the directory, which is filled in before the comparison.
const char kDriftData[] = "Format banner\nUSERS file\nPort (differs per node)\nClosed board (yes/no)\n";

// Node i's file: four lines, its port its own.
std::string node(int i, const std::string& users = "USERS", const std::string& closed = "0") {
  return "PCB\r\n" + users + "\r\nCOM" + std::to_string(i) + ":\r\n" + closed + "\r\n";
}
// The names are relative here, while the listing below shows them under the directory of the test.
const char kThree[] = "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n3:N3/PCBOARD.DAT\n";
const char kThreeListed[] =
    "    1 => <dir>/N1/PCBOARD.DAT\n    2 => <dir>/N2/PCBOARD.DAT\n    3 => <dir>/N3/PCBOARD.DAT\n\n";
const Files kKept = {{"N1/PCBOARD.DAT", node(1)}, {"N2/PCBOARD.DAT", node(2)}, {"N3/PCBOARD.DAT", node(3)}};

// Builds the end of a report, from the summary line to the closing text. Each entry must bring its
// own indent and line end, since a single blank line is added after them. With no entries, as in
// summary(0, 1, 0, 0, 0, ""), the blank line follows the counts directly. Per-node conflicts are
// fixed at 0, so a case that has one can't use this function.
std::string summary(int unexpected, int expected, int earlyEnds, int problems, int drift, const std::string& entries) {
  return "Summary - unexpected differences: " + std::to_string(unexpected) + ", expected per-node differences: " +
         std::to_string(expected) + ", early ends: " + std::to_string(earlyEnds) +
         ", per-node conflicts: 0, configuration problems: " + std::to_string(problems) + ", drift: " +
         std::to_string(drift) + "\n" + entries + "\n" + kCompleted;
}

// One change made between keeping the state and checking it, with the whole report expected for
// it. The same row serves normal and fast mode, so the text must hold for both.
struct DriftCase {
  const char* name;
  // A node file not named here stays as it was kept. With only N2 listed, nodes 1 and 3 are
  // compared with unchanged lines.
  Files now;               // written over the kept files before the -s run
  // Empty means that the configuration of the -k run stays in force, not that the run gets an
  // empty one.
  std::string nowConfig;   // the configuration of the -s run, when not empty
  // Holds <dir> in place of the directory, whose name is known only once the test runs.
  std::string out;         // of the -s run, after the banner
  // The rows expect 0 for no drift, 1 for drift, and 2 where a node file can't be opened, even
  // though drift is found as well.
  int status;
};

// GoogleTest finds this by the argument's type and prints the name for a failed case. Without it
// the parameter would be printed as raw bytes.
void PrintTo(const DriftCase& c, std::ostream* os) { *os << c.name; }

const DriftCase kDriftCases[] = {
    {"ValueChangedOnEveryNode",
     {{"N1/PCBOARD.DAT", node(1, "USERS.NEW")}, {"N2/PCBOARD.DAT", node(2, "USERS.NEW")},
      {"N3/PCBOARD.DAT", node(3, "USERS.NEW")}},
     "",
     std::string(kThreeListed) + "Line drift - line 2\n                USERS file\n  1-3 => 'USERS.NEW'\n  was => 'USERS'\n\n" +
         summary(0, 1, 0, 0, 1, "    line 2: drifted on nodes 1-3\n"),
     1},
    {"ExpectedDifferenceChangedOnOneNode", {{"N2/PCBOARD.DAT", "PCB\r\nUSERS\r\nCOM9:\r\n0\r\n"}}, "",
     std::string(kThreeListed) +
         "Line drift - line 3\n                Port (differs per node)\n    2 => 'COM9:'\n  was => 'COM2:'\n\n" +
         summary(0, 1, 0, 0, 1, "    line 3: drifted on nodes 2\n"),
     1},
    {"FileCutShortHasNoLineNow", {{"N3/PCBOARD.DAT", "PCB\r\nUSERS\r\nCOM3:\r\n"}}, "",
     std::string(kThreeListed) + "Unexpected EOF encountered - line 4 - ended: 3 - still read: 1-2\n\n" +
         "Line drift - line 4\n                Closed board (yes/no)\n    3 => (no line)\n  was => '0' (no)\n\n" +
         summary(0, 1, 1, 0, 1, "    line 4: ended 3\n    line 4: drifted on nodes 3\n"),
     1},
    {"FileGrownHasALineItHadNot", {{"N1/PCBOARD.DAT", node(1) + "extra\r\n"}}, "",
     std::string(kThreeListed) + "Unexpected EOF encountered - line 5 - ended: 2-3 - still read: 1\n\n" +
         "Line drift - line 5\n                << line not documented >>\n    1 => 'extra'\n  was => (no line)\n\n" +
         summary(0, 1, 1, 0, 1, "    line 5: ended 2-3 - still read: 1\n    line 5: drifted on nodes 1\n"),
     1},
    {"LinesBeyondTheLongestFileAreCheckedAfterItsEnd",
     {{"N1/PCBOARD.DAT", "PCB\r\nUSERS\r\n"}, {"N2/PCBOARD.DAT", "PCB\r\nUSERS\r\n"}, {"N3/PCBOARD.DAT", "PCB\r\nUSERS\r\n"}},
     "",
     std::string(kThreeListed) +
         "Line drift - line 3\n                Port (differs per node)\n"
         "    1 => (no line)\n  was => 'COM1:'\n    2 => (no line)\n  was => 'COM2:'\n    3 => (no line)\n  was => 'COM3:'\n\n"
         "Line drift - line 4\n                Closed board (yes/no)\n  1-3 => (no line)\n  was => '0' (no)\n\n" +
         summary(0, 0, 0, 0, 2, "    line 3: drifted on nodes 1-3\n    line 4: drifted on nodes 1-3\n"),
     1},
    {"NewGoneAndMovedNodesAreSummaryEntriesAndTheMovedOneIsStillCompared",
     {{"M1/PCBOARD.DAT", node(1, "USERS.M")}, {"N4/PCBOARD.DAT", node(4)}},
     "1:M1/PCBOARD.DAT\n3:N3/PCBOARD.DAT\n4:N4/PCBOARD.DAT\n",
     "    1 => <dir>/M1/PCBOARD.DAT\n    3 => <dir>/N3/PCBOARD.DAT\n    4 => <dir>/N4/PCBOARD.DAT\n\n"
     "Line mismatch - line 2\n                USERS file\n  3-4 => 'USERS'\n    1 => 'USERS.M'\n\n"
     "Line drift - line 2\n                USERS file\n    1 => 'USERS.M'\n  was => 'USERS'\n\n" +
         summary(1, 1, 0, 0, 4,
                 "    known good: node 1 reads another file\n    known good: node 2 is gone\n"
                 "    known good: node 4 is new\n    line 2: odd nodes 1\n    line 2: drifted on nodes 1\n"),
     1},
    {"ValueHoldingAQuoteAfterItsLineBlock", {{"N2/PCBOARD.DAT", node(2, "USERS'S")}}, "",
     std::string(kThreeListed) + "Line mismatch - line 2\n                USERS file\n  1,3 => 'USERS'\n    2 => 'USERS'S'\n\n" +
         "Line drift - line 2\n                USERS file\n    2 => 'USERS'S'\n  was => 'USERS'\n\n" +
         summary(1, 1, 0, 0, 1, "    line 2: odd nodes 2\n    line 2: drifted on nodes 2\n"),
     1},
    {"YesNoLineShowsTheMeaningNowAndThen", {{"N1/PCBOARD.DAT", node(1, "USERS", "-1")}}, "",
     std::string(kThreeListed) +
         "Line mismatch - line 4\n                Closed board (yes/no)\n  2-3 => '0' (no)\n    1 => '-1' (yes)\n\n" +
         "Line drift - line 4\n                Closed board (yes/no)\n    1 => '-1' (yes)\n  was => '0' (no)\n\n" +
         summary(1, 1, 0, 0, 1, "    line 4: odd nodes 1\n    line 4: drifted on nodes 1\n"),
     1},
    {"EachEntryOfARepeatedNumberIsComparedWithItsKeptLines", {}, "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n2:N3/PCBOARD.DAT\n",
     "    1 => <dir>/N1/PCBOARD.DAT\n    2 => <dir>/N2/PCBOARD.DAT\n    2 => <dir>/N3/PCBOARD.DAT\n\n"
     "Line drift - line 3\n                Port (differs per node)\n    2 => 'COM3:'\n  was => 'COM2:'\n\n" +
         summary(0, 1, 0, 1, 2,
                 "    configuration: node number 2 used 2 times (configuration lines 2,3)\n    known good: node 3 is gone\n"
                 "    line 3: drifted on nodes 2\n"),
     1},
    {"NothingChangedIsNoDrift", {}, "", std::string(kThreeListed) + summary(0, 1, 0, 0, 0, ""), 0},
    // Node 2 is kept, but its file does not open now: it is not gone, has
    // not drifted, and the others are checked without it.
    {"NodeNotOpenedIsNeitherGoneNorDriftedAndTheOthersAreChecked",
     {{"N1/PCBOARD.DAT", node(1, "USERS.NEW")}, {"N3/PCBOARD.DAT", node(3, "USERS.NEW")}},
     "1:N1/PCBOARD.DAT\n2:M2/PCBOARD.DAT\n3:N3/PCBOARD.DAT\n",
     "    1 => <dir>/N1/PCBOARD.DAT\n    2 => <dir>/M2/PCBOARD.DAT\n    3 => <dir>/N3/PCBOARD.DAT\n\n"
     "Line drift - line 2\n                USERS file\n  1,3 => 'USERS.NEW'\n  was => 'USERS'\n\n" +
         summary(0, 1, 0, 1, 1,
                 "    configuration: node 2 can't be opened - '<dir>/M2/PCBOARD.DAT' - " + noPathReason() +
                     "\n    line 2: drifted on nodes 1,3\n"),
     2},
};

// Adds nothing to the base; it exists so that both TEST_P bodies below run over the same table.
class EndToEndKnownGoodDrift : public testing::TestWithParam<DriftCase> {};

// Keeps the state of kKept with -k (and mode), then runs -s (and mode)
// over the files of c.
void expectDrift(const DriftCase& c, const std::string& mode) {
  TempDir dir;
  // The empty output and the 0 at the end are not the expectation of this helper; the checks on
  // the returned result are. Other tests here pass the same 0 for runs that must end with 2.
  EndToEndCase keep{"", {"-k"}, kThree, kDriftData, kKept, "", "", 0};
  // The mode goes to both runs, so a state kept with -f is also the one checked with -f.
  if (!mode.empty()) keep.args.push_back(mode);
  RunResult kept = runCase(keep, dir);
  // ASSERT_EQ returns from this function only, which is why it must return void. Nothing follows
  // the call in the tests, so a state that was not kept ends the case here.
  ASSERT_EQ(kept.status, 0) << kept.err;
  // Searched for rather than compared whole, because the listing and the summary come before it.
  // The 4 lines are the length of the longest file, not a total over the three nodes.
  EXPECT_NE(kept.out.find(systemForm("\nKnown-good state kept - '<dir>/" + stateName() + "' - 3 nodes, 4 lines\n\n" +
                                     kCompleted, dir.path)),
            std::string::npos)
      << kept.out;
  // Configuration and data file are left out, so those written for the -k run are used again.
  EndToEndCase check{"", {"-s"}, std::nullopt, std::nullopt, c.now, c.out, "", c.status};
  if (!c.nowConfig.empty()) check.config = c.nowConfig;
  if (!mode.empty()) check.args.push_back(mode);
  RunResult r = runCase(check, dir);
  // The date in the banner changes from day to day and is masked before the comparison.
  EXPECT_EQ(maskDate(r.out), kBanner + systemForm(c.out, dir.path));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, c.status);
}

// Passes no extra option, so the runs have -k and -s alone.
TEST_P(EndToEndKnownGoodDrift, SummaryReportsEveryLineChangedSinceTheStateWasKept) { expectDrift(GetParam(), ""); }
// Expects the same text, byte for byte, as without -f; a difference in wording or order between
// the modes fails here.
TEST_P(EndToEndKnownGoodDrift, FastModeReportsTheSame) { expectDrift(GetParam(), "-f"); }

// The case name becomes part of the test name, which GoogleTest allows to hold letters and digits
// only and wants unique. That is why these names have no spaces, unlike the names shown with
// SCOPED_TRACE further down.
INSTANTIATE_TEST_SUITE_P(Cases, EndToEndKnownGoodDrift, testing::ValuesIn(kDriftCases),
                         [](const testing::TestParamInfo<DriftCase>& info) { return std::string(info.param.name); });

// As Notepad or a checkout with git's autocrlf leaves the state: read back
// as kept, and the next -k writes it as the program always does.
TEST(EndToEndKnownGoodRead, StateWithCrLfOrAByteOrderMarkReadsBackWithNoDriftAndIsKeptAgainWithLfOnly) {
  for (const char* form : {"CR LF", "a byte-order mark and CR LF", "a byte-order mark"}) {
    SCOPED_TRACE(form);
    TempDir dir;
    ASSERT_EQ(runCase({"", {"-k"}, kThree, kDriftData, kKept, "", "", 0}, dir).status, 0);
    const std::string kept = readFile(dir.file(stateName()));
    // Two of the three forms get CR LF; the one with the mark alone keeps its LF line ends.
    std::string edited = std::string(form) == "a byte-order mark" ? kept : replaced(kept, "\n", "\r\n");
    // The three bytes are the UTF-8 byte-order mark. They go in front after the line ends are
    // changed, so they stand once, at the very start.
    if (std::string(form) != "CR LF") edited = "\xEF\xBB\xBF" + edited;
    writeFile(dir.file(stateName()), edited);
    // No files are given, so the node files are as kept and any drift could come only from the
    // edited state.
    RunResult s = runCase({"", {"-s"}, std::nullopt, std::nullopt, {}, "", "", 0}, dir);
    EXPECT_EQ(maskDate(s.out), kBanner + systemForm(std::string(kThreeListed) + summary(0, 1, 0, 0, 0, ""), dir.path));
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(s.status, 0);
    RunResult k = runCase({"", {"-k"}, std::nullopt, std::nullopt, {}, "", "", 0}, dir);
    EXPECT_EQ(k.status, 0) << k.err;
    // Equal to the first state byte for byte: neither the mark nor a CR has been carried over from
    // the state that was read.
    EXPECT_EQ(readFile(dir.file(stateName())), kept);
    // The backup is the previous file as it stood, mark and CR LF included, not a rewritten form
    // of it.
    EXPECT_EQ(readFile(dir.file(backupName())), edited);
  }
}

// A line as long as one piece of a line holds, and a longer one that the
// compare takes in two pieces: kept and read back whole, so that only a
// change is drift, shown with the value kept.
TEST(EndToEndKnownGoodRead, LinesOfAPieceAtItsLongestAndLongerReadBackWhole) {
  // 255 characters fill one piece exactly.
  const std::string longest(255, 'L');
  // 300 characters make a full piece of 255 and a rest of 45. The two letters tell in a report
  // which piece is shown.
  const std::string longer = std::string(255, 'M') + std::string(45, 'm');
  // The END line follows the long ones, so a compare that lost its place after a second piece
  // would show up as further differences.
  auto nodeFile = [&](const std::string& first, const std::string& second) {
    return first + "\r\n" + second + "\r\nEND\r\n";
  };
  const Files kept = {{"N1/PCBOARD.DAT", nodeFile(longest, longer)}, {"N2/PCBOARD.DAT", nodeFile(longest, longer)}};
  const struct {
    const char* name;
    Files now;
    // For a line of two pieces this is the piece that changed, not the whole line. Changing
    // character 300 touches the second piece, so the kept value expected is the 45 letters m.
    std::string was;  // the drift's kept value, or none for no drift
    int status;
  } cases[] = {
      {"unchanged", {}, "", 0},
      {"the longest line's last character", {{"N2/PCBOARD.DAT", nodeFile(longest.substr(0, 254) + "x", longer)}},
       longest, 1},
      {"the longer line's last character", {{"N2/PCBOARD.DAT", nodeFile(longest, longer.substr(0, 299) + "x")}},
       std::string(45, 'm'), 1},
  };
  for (const char* mode : {"", "-f"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + mode);
      TempDir dir;
      EndToEndCase keep{"", {"-k"}, kTwoNodes, "Format banner\n", kept, "", "", 0};
      EndToEndCase check{"", {"-s"}, std::nullopt, std::nullopt, c.now, "", "", 0};
      // Tests the text, not the pointer: the normal mode is an empty string, and passing it on
      // would give the program an empty argument.
      if (*mode != '\0') {
        keep.args.push_back(mode);
        check.args.push_back(mode);
      }
      ASSERT_EQ(runCase(keep, dir).status, 0);
      RunResult r = runCase(check, dir);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, c.status);
      if (c.was.empty()) {
        EXPECT_NE(r.out.find(systemForm(", drift: 0\n")), std::string::npos) << r.out;
      } else {
        // Today's value is the kept one with its last character replaced by x: 45 letters m become
        // 44 and an x. The closing quotes are part of the search, so a value cut short or run on
        // would not match.
        const std::string block = "    2 => '" + c.was.substr(0, c.was.size() - 1) + "x'\n  was => '" + c.was + "'\n";
        EXPECT_NE(r.out.find(systemForm(block)), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(systemForm(", drift: 1\n")), std::string::npos) << r.out;
      }
    }
  }
}

TEST(EndToEndKnownGoodDriftShown, EmptyKeptValueIsAnEmptyValueNotNoLine) {
  // Node 2's USERS line was empty when kept, and has a value now: it had a
  // line then, one with nothing in it.
  TempDir dir;
  Files kept = kKept;
  // Index 1 is N2/PCBOARD.DAT, and its second line becomes a bare CR LF. The file still has four
  // lines.
  kept[1].second = node(2, "");
  EndToEndCase keep{"", {"-k"}, kThree, kDriftData, kept, "", "", 0};
  ASSERT_EQ(runCase(keep, dir).status, 0);
  EndToEndCase check{"", {"-s"}, std::nullopt, std::nullopt, {{"N2/PCBOARD.DAT", node(2)}}, "", "", 1};
  RunResult r = runCase(check, dir);
  // The kept value shows as two quotes with nothing between them; a line that did not exist would
  // read (no line).
  EXPECT_EQ(maskDate(r.out),
            kBanner + systemForm(std::string(kThreeListed) +
                                     "Line drift - line 2\n                USERS file\n    2 => 'USERS'\n  was => ''\n\n" +
                                     summary(0, 1, 0, 0, 1, "    line 2: drifted on nodes 2\n"),
                                 dir.path));
  EXPECT_EQ(r.status, 1);
  // The record says so too: an empty text, not null.
  check.args = {"-j"};
  // The files and the state are the same as in the run before, so the records must tell of the
  // same drift.
  RunResult records = runCase(check, dir);
  bool found = false;
  for (const std::string& line : splitLines(records.out)) {
    // Each line of the output must be a JSON value by itself; parse throws on anything else, which
    // fails the test.
    nlohmann::json record = nlohmann::json::parse(line);
    if (record["type"] != "drift") continue;
    found = true;
    // Compared as JSON values, so the order of the keys and the spacing don't matter, while "" and
    // null differ.
    EXPECT_EQ(record["changes"], nlohmann::json::parse(R"([{"nodes":[2],"now":"USERS","was":""}])")) << line;
  }
  // Without this the loop would pass on an output that has no drift record at all.
  EXPECT_TRUE(found) << records.out;
}

const char kTwoData[] = "Format banner\nSysop name\n";

TEST(EndToEndKnownGoodKeep, KeepingOverAStateMakesItTheBackupByteForByteAndTheStateIsTheFormat) {
  TempDir dir;
  EndToEndCase keep{"", {"-k"}, kTwoNodes, kTwoData,
                    {{"N1/PCBOARD.DAT", "SYSOP\r\nCOM1:\r\n"}, {"N2/PCBOARD.DAT", "SYSOP\r\nCOM2:\r\n"}}, "", "", 0};
  RunResult first = runCase(keep, dir);
  ASSERT_EQ(first.status, 0) << first.err;
  // LF line ends on every system, the names as the listing shows them.
  const std::string expected = "nodediff known-good state 1\nnode 1 '" + dir.file("N1/PCBOARD.DAT") + "'\nnode 2 '" +
                               dir.file("N2/PCBOARD.DAT") +
                               "'\nline 1 1-2 'SYSOP'\nline 2 1 'COM1:'\nline 2 2 'COM2:'\nend 2 nodes 2 lines\n";
  EXPECT_EQ(readFile(dir.file(stateName())), expected);
  // The first -k replaced nothing, so there is nothing to back up.
  EXPECT_FALSE(std::filesystem::exists(dir.file(backupName())));
  // The same nodes kept again give the same bytes; then a change is kept
  // over them, and the previous state becomes the backup.
  ASSERT_EQ(runCase(keep, dir).status, 0);
  EXPECT_EQ(readFile(dir.file(stateName())), expected);
  EXPECT_EQ(readFile(dir.file(backupName())), expected);
  // Only node 2's file is written again; COM2: becomes NONE and node 1 stays as kept.
  keep.files = {{"N2/PCBOARD.DAT", "SYSOP\r\nNONE\r\n"}};
  RunResult changed = runCase(keep, dir);
  // -k ends with 0 although the report has an unexpected difference and a drift: both are accepted
  // by being kept.
  EXPECT_EQ(changed.status, 0) << changed.err;
  // The drift is measured against the previous state, so that state must be read before the new
  // one replaces it. With two nodes and two values neither is the odd one, hence "no majority".
  EXPECT_EQ(maskDate(changed.out),
            kBanner + systemForm(std::string(kTwoListed) +
                                     "Line mismatch - line 2\n                Sysop name\n    1 => 'COM1:'\n    2 => 'NONE'\n\n"
                                     "Line drift - line 2\n                Sysop name\n    2 => 'NONE'\n  was => 'COM2:'\n\n"
                                     "Summary - unexpected differences: 1, expected per-node differences: 0, early ends: 0, "
                                     "per-node conflicts: 0, configuration problems: 0, drift: 1\n"
                                     "    line 2: no majority\n    line 2: drifted on nodes 2\n\n"
                                     "Known-good state kept - '<dir>/" + stateName() + "' - 2 nodes, 2 lines\n\n" +
                                     kCompleted,
                                 dir.path));
  EXPECT_EQ(readFile(dir.file(backupName())), expected);
  // Nothing but the one changed record may differ from the earlier state.
  EXPECT_EQ(readFile(dir.file(stateName())), replaced(expected, "line 2 2 'COM2:'", "line 2 2 'NONE'"));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path)) names.push_back(e.path().filename().string());
  // A working file left behind by one of the three runs would be a ninth name.
  EXPECT_EQ(names.size(), 8u);  // program, configuration, data file, N1, N2, state, backup, log
}

TEST(EndToEndKnownGoodKeep, RepeatedNumberCannotBeKeptAndNoStateIsWritten) {
  TempDir dir;
  // Both numbers are repeated, and 2 is the first to come up again, at the third entry. The
  // message expected below names node 1 all the same.
  EndToEndCase keep{"", {"-k"}, "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n2:N1/PCBOARD.DAT\n1:N2/PCBOARD.DAT\n", kTwoData,
                    kTwoEqual, "", "", 0};
  RunResult r = runCase(keep, dir);
  // The output stops after the listing: the run ends before a line is compared or a summary
  // written.
  EXPECT_EQ(maskDate(r.out), kBanner + systemForm("    1 => <dir>/N1/PCBOARD.DAT\n    2 => <dir>/N2/PCBOARD.DAT\n"
                                                  "    2 => <dir>/N1/PCBOARD.DAT\n    1 => <dir>/N2/PCBOARD.DAT\n\n",
                                                  dir.path));
  EXPECT_EQ(r.err, systemForm(std::string("Fatal error - node number 1 used 2 times - no known-good state kept\n") +
                              kAbnormal));
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(std::filesystem::exists(dir.file(stateName())));
}

TEST(EndToEndKnownGoodKeep, RepeatedNumberWhoseEntriesNameFilesOfTheirOwnCannotBeKeptEither) {
  // No file is listed twice: the number alone is what the state is kept by.
  TempDir dir;
  // The three files are distinct and have equal contents, so neither a file listed twice nor a
  // difference can be the cause of the refusal.
  EndToEndCase keep{"", {"-k"}, "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n1:N3/PCBOARD.DAT\n", kTwoData,
                    {{"N1/PCBOARD.DAT", "SYSOP\r\n\r\n"}, {"N2/PCBOARD.DAT", "SYSOP\r\n\r\n"},
                     {"N3/PCBOARD.DAT", "SYSOP\r\n\r\n"}},
                    "", "", 0};
  RunResult r = runCase(keep, dir);
  EXPECT_EQ(maskDate(r.out), kBanner + systemForm("    1 => <dir>/N1/PCBOARD.DAT\n    2 => <dir>/N2/PCBOARD.DAT\n"
                                                  "    1 => <dir>/N3/PCBOARD.DAT\n\n",
                                                  dir.path));
  EXPECT_EQ(r.err, systemForm(std::string("Fatal error - node number 1 used 2 times - no known-good state kept\n") +
                              kAbnormal));
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(std::filesystem::exists(dir.file(stateName())));
}

// A state file that is not the format, or cannot be read, ends every -s
// run before a line is compared; the runs without -s never read it.
TEST(EndToEndKnownGoodRead, DamagedOrUnreadableStateEndsTheSummaryRunAndOnlyThat) {
  // The record with the lone CR is otherwise well formed, and its closing counts fit its one node
  // and no lines. The CR inside the name is therefore all that can make it damaged.
  const struct {
    const char* name;
    bool directory;
    std::string bytes;
    std::string message;
    std::string reason;  // after the name, where the system gave one
  } cases[] = {
      {"empty", false, "", "known-good state file is damaged", ""},
      {"cut short", false, "nodediff known-good state 1\nnode 1 '", "known-good state file is damaged", ""},
      {"a lone CR in a record", false, "nodediff known-good state 1\nnode 1 'N\r1'\nend 1 nodes 0 lines\n",
       "known-good state file is damaged", ""},
      {"a directory", true, "", "can't read known-good state file", " - Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.directory) {
      // A directory under the state's name exists but can't be read as a file, so the message is
      // about reading and carries the system's reason.
      std::filesystem::create_directories(dir.file(stateName()));
    } else {
      writeFile(dir.file(stateName()), c.bytes);
    }
    // The first lines differ on purpose: had anything been compared, a mismatch would follow the
    // listing and the output check below would fail.
    const Files files = {{"N1/PCBOARD.DAT", "x\n"}, {"N2/PCBOARD.DAT", "y\n"}};
    // -k reads the previous state too, so a damaged one stops it instead of being replaced.
    for (const char* mode : {"-s", "-k"}) {
      RunResult r = runCase({"", {mode}, kTwoNodes, kTwoData, files, "", "", 0}, dir);
      EXPECT_EQ(maskDate(r.out), kBanner + systemForm(kTwoListed, dir.path));
      EXPECT_EQ(r.err, systemForm("Fatal error - " + c.message + " - '<dir>/" + stateName() + "'" + c.reason + "\n" +
                                      kAbnormal,
                                  dir.path));
      EXPECT_EQ(r.status, 2);
    }
    // A directory has no bytes to read back, so that case is left out.
    if (!c.directory) {
      EXPECT_EQ(readFile(dir.file(stateName())), c.bytes);
    }
    // The state is still damaged here, and -a neither mentions it nor ends with an error.
    RunResult plain = runCase({"", {"-a"}, kTwoNodes, kTwoData, files, "", "", 0}, dir);
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(plain.status, 0);
  }
}

// The state and its backup are never a file the run reads.
TEST(EndToEndKnownGoodRead, StateOrBackupThatIsAFileTheRunReadsIsRefused) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string config;
    // Null where the configuration itself names the state, backup or log as a node file. Otherwise
    // the state gets a second name for a file that the run reads anyway, so comparing names could
    // not find it.
    const char* linkTo;  // a hard link of this file is made the state
    std::string refused;
  } cases[] = {
      {"the state is a node file", {"-s"}, "1:N1/PCBOARD.DAT\n2:<nodediff.sav>\n", nullptr, "<nodediff.sav>"},
      {"the state is the configuration", {"-s"}, kTwoNodes, "<nodediff.cfg>", "<nodediff.sav>"},
      {"the state is the data file", {"-k"}, kTwoNodes, "nodediff.dat", "<nodediff.sav>"},
      {"the backup is a node file", {"-k"}, "1:N1/PCBOARD.DAT\n2:<nodediff.bak>\n", nullptr, "<nodediff.bak>"},
      {"the log is a node file", {"-k"}, "1:N1/PCBOARD.DAT\n2:<nodediff.log>\n", nullptr, "<nodediff.log>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string config = withStateNames(c.config);
    // The contents "x" are no valid state, yet the error expected is not the one for damage. The
    // check for a shared file must therefore come before the state is parsed.
    EndToEndCase run{"", c.args, config, kTwoData,
                     {{"N1/PCBOARD.DAT", "x\n"}, {stateName(), "x\n"}, {backupName(), "x\n"}, {logName(), "x\n"}},
                     "", "", 0};
    if (c.linkTo != nullptr) {
      // Index 1 is the state in the list above. It must not be written, because create_hard_link
      // fails if the new name exists already.
      run.files.erase(run.files.begin() + 1);
      // The linked cases use the configuration with nodes 1 and 2, so node 2 needs a file of its
      // own.
      run.files.push_back({"N2/PCBOARD.DAT", "x\n"});
    }
    // Set up step by step because the hard link has to be made between writing the files and
    // starting the program.
    std::string program = installProgram(dir.path);
    writeFile(dir.file(kConfigName), withDir(config, dir.path));
    writeFile(dir.file("nodediff.dat"), kTwoData);
    for (const auto& [name, bytes] : run.files) writeFile(dir.file(name), bytes);
    if (c.linkTo != nullptr) {
      // Only the placeholder for the configuration is replaced; nodediff.dat passes through
      // unchanged.
      std::filesystem::create_hard_link(dir.file(replaced(c.linkTo, "<nodediff.cfg>", kConfigName)), dir.file(stateName()));
    }
    // The case variable named run hides the function inside this loop, so the function needs the
    // leading colons.
    RunResult r = ::run(program, c.args, dir.path);
    // The wording speaks of the state file for the backup and the log as well; the quoted name
    // tells which of them is meant.
    EXPECT_EQ(r.err, systemForm("Fatal error - known-good state file is a file the run reads - '<dir>/" +
                                    withStateNames(c.refused) + "'\n" + kAbnormal,
                                dir.path));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out.find("Summary"), std::string::npos) << r.out;
  }
}

TEST(EndToEndKnownGoodRead, StandardOutputOnTheStateIsRefusedAndTheStateStaysAsItWas) {
  TempDir dir;
  EndToEndCase keep{"", {"-k"}, kTwoNodes, kTwoData, kTwoEqual, "", "", 0};
  ASSERT_EQ(runCase(keep, dir).status, 0);
  const std::string state = readFile(dir.file(stateName()));
  for (const char* mode : {"-s", "-k"}) {
    SCOPED_TRACE(mode);
    // Appending leaves the existing state in place when the stream is opened, so any change to it
    // comes from the program's own output. The size limit of 1 MiB stops a run that would keep
    // reading back what it has just written.
    RunResult r = run(dir.file(kProgramName), {mode}, dir.path,
                      {.out = Launch::Out::kAppend, .path = dir.file(stateName()), .maxFileSize = 1 << 20});
    EXPECT_EQ(r.err, systemForm("Fatal error - standard output is the known-good state file - '<dir>/" + stateName() +
                                    "'\n" + kAbnormal,
                                dir.path));
    EXPECT_EQ(r.status, 2);
    // Not even the banner may reach standard output before the refusal, as it would land in the
    // state. The second mode then starts from the same bytes.
    EXPECT_EQ(readFile(dir.file(stateName())), state);
  }
}

}  // namespace
