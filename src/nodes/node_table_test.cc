// The configuration reader: a configuration loaded from inside a directory
// with NODE1 and NODE2 installed, its listing, messages and status.
#include "nodes/node_table.h"
#include "nodes/node_table_test.h"

#include <cerrno>
#include <initializer_list>
#include <vector>
#include <filesystem>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "test_util.h"

namespace {

// Holds the outcome of one load. The count is a copy, so it stays comparable after a later load
// has refilled the global table; rows read straight from nodeTable belong to the latest load only.
struct Loaded {
  int status;
  int count;
  Captured output;
};

// Loads config from inside a directory with NODE1 and NODE2 installed.
class NodeConfig : public testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir_.file("NODE1/PCBOARD.DAT"), "a\r\n");
    writeFile(dir_.file("NODE2/PCBOARD.DAT"), "b\r\n");
  }
  // Runs before the fixture's members are destroyed, so the table has released its rows, and any
  // stream that fast mode left open, while dir_ still exists.
  void TearDown() override {
    resetNodeTable();
  }
  // Resets the table first, because a test may load several times and each load must start from an
  // empty one. The text is written as given: a caller that uses <dir> in it has to expand it
  // beforehand.
  Loaded load(const std::string& config, bool fastMode = false, bool unopenedKept = false) {
    resetNodeTable();
    writeFile(dir_.file("nodediff.cfg"), config);
    Loaded l;
    std::string path = dir_.file("nodediff.cfg");
    l.output = captureOutput([&] { l.status = loadListed(path.c_str(), fastMode, unopenedKept); });
    // Read after the load has returned, whatever its status: a failed load leaves the rows it had
    // loaded, and tests check how many.
    l.count = nodeTable.count;
    return l;
  }
  EnteredDir dir_;
};

// Text of megabytes, made by the test that needs it: every test process
// starts by building the table.
struct Big {
  const char* unit = "";
  // Zero marks a case without <big>; it also selects the plain comparison of the whole texts in
  // the test body.
  size_t times = 0;
};

// One row of the table below. The expected status is no field of its own: it follows from err,
// where an empty message means 0 and anything else means 1.
struct ConfigCase {
  const char* name;
  std::string config;
  std::string out;  // <dir> stands for the installation directory
  std::string err;
  Big big = {};  // what <big> stands for in config, out and err
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ConfigCase. Printing the name alone keeps megabytes of expanded text and raw bytes out of
// failure messages.
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

// The name becomes part of the test's name, so each case needs a unique one made of letters,
// digits or underscores.
std::string configCaseName(const testing::TestParamInfo<ConfigCase>& info) { return info.param.name; }

// A case's configuration loaded, its listing, message and status compared.
class NodeConfigCases : public NodeConfig, public testing::WithParamInterface<ConfigCase> {};

// The message for an entry that cannot be read, which begins on line.
std::string invalid(int line) {
  return "Fatal error - invalid line in configuration file - line " + std::to_string(line) + "\n";
}
// Initialized at run time, so it must stay above kConfigCases, which copies it: within one source
// file such objects are initialized in the order of their definitions.
const std::string kInvalid = invalid(1);
// Ends in a single line feed because it is the listing of a load that fails later. A load that
// succeeds adds an empty line after its last entry.
constexpr char kListedNode1[] = "    1 => <dir>/NODE1/PCBOARD.DAT\n";

using namespace std::string_literals;

// Reserves the full size at once, since the largest case asks for 10 << 20 bytes. With times 0 the
// result is empty.
std::string repeat(const std::string& s, size_t times) {
  std::string r;
  r.reserve(s.size() * times);
  for (size_t i = 0; i < times; ++i) r += s;
  return r;
}

const ConfigCase kConfigCases[] = {
    {"EmptyFile", "", "\n", ""},
    {"OnlyWhiteSpace", " \r\n\t\n\v\f  ", "\n", ""},
    {"OneEntry", "1:NODE1/PCBOARD.DAT\n", "    1 => <dir>/NODE1/PCBOARD.DAT\n\n", ""},
    {"CrLfAndNoFinalLineEnd", "1:NODE1/PCBOARD.DAT\r\n2:NODE2/PCBOARD.DAT",
     "    1 => <dir>/NODE1/PCBOARD.DAT\n    2 => <dir>/NODE2/PCBOARD.DAT\n\n", ""},
    {"CtrlZEndsTheFile", "1:NODE1/PCBOARD.DAT\r\n\x1a" "2:NODE9/PCBOARD.DAT\r\n", "    1 => <dir>/NODE1/PCBOARD.DAT\n\n", ""},
    {"CtrlZFirstIsAnEmptyConfiguration", "\x1a" "1:NODE1/PCBOARD.DAT\r\n", "\n", ""},
    {"CarriageReturnBeforeTheColonAndInsideANameIsDropped", "1\r:NODE1/PCB\rOARD.DAT\r\n", "    1 => <dir>/NODE1/PCBOARD.DAT\n\n",
     ""},
    {"BlankAfterColon", "  1:  NODE1/PCBOARD.DAT  \n", "    1 => <dir>/NODE1/PCBOARD.DAT\n\n", ""},
    {"NameOnTheNextLine", "1:\n\nNODE1/PCBOARD.DAT\n", "    1 => <dir>/NODE1/PCBOARD.DAT\n\n", ""},
    {"TwoEntriesOnOneLine", "1:NODE1/PCBOARD.DAT 2:NODE2/PCBOARD.DAT\n",
     "    1 => <dir>/NODE1/PCBOARD.DAT\n    2 => <dir>/NODE2/PCBOARD.DAT\n\n", ""},
    {"SameFileAndSameNodeTwice", "1:NODE1/PCBOARD.DAT\n1:./NODE1/PCBOARD.DAT\n",
     "    1 => <dir>/NODE1/PCBOARD.DAT\n    1 => <dir>/NODE1/PCBOARD.DAT\n\n", ""},
    {"NodeNumbersAlignInFiveColumns", "12:NODE1/PCBOARD.DAT\n0:NODE1/PCBOARD.DAT\n65535:NODE1/PCBOARD.DAT\n007:NODE1/PCBOARD.DAT\n",
     "   12 => <dir>/NODE1/PCBOARD.DAT\n    0 => <dir>/NODE1/PCBOARD.DAT\n"
     "65535 => <dir>/NODE1/PCBOARD.DAT\n    7 => <dir>/NODE1/PCBOARD.DAT\n\n", ""},
    {"AbsoluteName", "3:<dir>/NODE2/PCBOARD.DAT\n", "    3 => <dir>/NODE2/PCBOARD.DAT\n\n", ""},
    {"BlankBeforeColon", "1 :NODE1/PCBOARD.DAT\n", "", kInvalid},
    {"NoNumber", ":NODE1/PCBOARD.DAT\n", "", kInvalid},
    {"NotAnEntry", "NODE1/PCBOARD.DAT\n", "", kInvalid},
    {"NothingAfterLastColon", "1:NODE1/PCBOARD.DAT\n2:\n", kListedNode1, invalid(2)},
    {"NumberWithoutColonAtEnd", "1:NODE1/PCBOARD.DAT\n2", kListedNode1, invalid(2)},
    // The line on which the entry begins, counted by line feeds.
    {"InvalidLineAfterCrLfLines", "1:NODE1/PCBOARD.DAT\r\n\r\n2:NODE2/PCBOARD.DAT\r\n3 :NODE1/PCBOARD.DAT\r\n",
     "    1 => <dir>/NODE1/PCBOARD.DAT\n    2 => <dir>/NODE2/PCBOARD.DAT\n", invalid(4)},
    {"InvalidFirstEntryAfterEmptyLines", "\r\n \r\n1 :NODE1/PCBOARD.DAT\r\n", "", invalid(3)},
    {"InvalidEntryOverSeveralLinesIsNamedByItsFirst", "1:NODE1/PCBOARD.DAT\n2:\n\n\n", kListedNode1, invalid(2)},
    {"EntryOverTwoLinesCountsBoth", "1:\nNODE1/PCBOARD.DAT\n2 :NODE2/PCBOARD.DAT\n", kListedNode1, invalid(3)},
    {"CarriageReturnAloneEndsNoLine", "1:NODE1/PCBOARD.DAT \r2 :NODE2/PCBOARD.DAT\n", kListedNode1, kInvalid},
    {"PlusSign", "+1:NODE1/PCBOARD.DAT\n", "", kInvalid},
    {"MinusSign", "-1:NODE1/PCBOARD.DAT\n", "", kInvalid},
    {"NumberTooLarge", "65536:NODE1/PCBOARD.DAT\n", "", kInvalid},
    {"HundredsOfDigits", std::string(300, '9') + ":NODE1/PCBOARD.DAT\n", "", kInvalid},
    {"TextAfterNameIsTheNextEntry", "1:NODE1/PCBOARD.DAT node one\n", kListedNode1, kInvalid},
    {"MissingNodeFileShowsCanonicalName", "1:./NODE1/../NODE7/PCBOARD.DAT\n", "",
     "Fatal error - can't open PCBOARD.DAT file - '<dir>/NODE7/PCBOARD.DAT'\n"},
    {"DirectoryIsNoNodeFile", "1:NODE1/PCBOARD.DAT\n2:NODE2\n", kListedNode1,
     "Fatal error - can't open PCBOARD.DAT file - '<dir>/NODE2'\n"},
    {"RejectedNameShownAsWritten", "1:NODE1/" + std::string(300, 'n') + "\n", "",
     "Fatal error - invalid filename - 'NODE1/" + std::string(300, 'n') + "'\n"},
    {"BinaryFile", "\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0\x01\0\0\0"s, "", kInvalid},
    {"EveryKindOfWhiteSpace", "\t1:\vNODE1/PCBOARD.DAT\f2:\r\n\tNODE2/PCBOARD.DAT\v\f\r\n",
     "    1 => <dir>/NODE1/PCBOARD.DAT\n    2 => <dir>/NODE2/PCBOARD.DAT\n\n", ""},
    {"OneEnormousLine", "1:NODE1/PCBOARD.DAT <big>", kListedNode1, kInvalid, {"x", 10 << 20}},
    // The system looks up no name that long, whatever it folds to (POSIX
    // none of PATH_MAX bytes, Windows none of 32767 characters or more).
    {"EnormousName", "1:<big>NODE1/PCBOARD.DAT\n", "", "Fatal error - invalid filename - '<big>NODE1/PCBOARD.DAT'\n",
     {"./", 4 << 20}},
    {"EnormousMissingName", "1:N9/<big>P\n", "", "Fatal error - invalid filename - 'N9/<big>P'\n", {"a/", 4 << 20}},
    {"NulByteInName", "1:NODE1/PCB\0OARD.DAT\n"s, "", "Fatal error - invalid filename - 'NODE1/PCB\0OARD.DAT'\n"s},
};

TEST_P(NodeConfigCases, ListingAndMessage) {
  const ConfigCase& c = GetParam();
  // One expansion serves the configuration and both expected texts, so an enormous name must come
  // back in the message byte for byte.
  const std::string big = repeat(c.big.unit, c.big.times);
  Loaded l = load(withDir(replaced(c.config, "<big>", big), dir_.path));
  const std::string out = systemForm(replaced(c.out, "<big>", big), dir_.path);
  const std::string err = systemForm(replaced(c.err, "<big>", big), dir_.path);
  if (c.big.times > 0) {
    // Megabytes: a failure tells where the texts part, not both of them.
    EXPECT_EQ(firstDifference(l.output.out, out), "");
    EXPECT_EQ(firstDifference(l.output.err, err), "");
  } else {
    EXPECT_EQ(l.output.out, out);
    EXPECT_EQ(l.output.err, err);
  }
  EXPECT_EQ(l.status, c.err.empty() ? 0 : 1);
}

// The names combine to, for example, Cases/NodeConfigCases.ListingAndMessage/EmptyFile, which is
// what a test filter has to match.
INSTANTIATE_TEST_SUITE_P(Cases, NodeConfigCases, testing::ValuesIn(kConfigCases), configCaseName);

// Numbers run from 1 to n and the files alternate: i % 2 is 1 for odd entries, so entry 1 names
// NODE2 and entry 2 names NODE1. Only two files have to exist, however many entries are asked for.
std::string entries(int n) {
  std::string config;
  for (int i = 1; i <= n; ++i) config += std::to_string(i) + ":NODE" + std::to_string(1 + i % 2) + "/PCBOARD.DAT\r\n";
  return config;
}

TEST_F(NodeConfig, FastModeTakesTenNodesAndRefusesTheEleventh) {
  Loaded ten = load(entries(10), true);
  EXPECT_EQ(ten.status, 0);
  EXPECT_EQ(ten.count, 10);
  // Fast mode reads from the file the load opened, so every row must still hold its stream
  // afterwards.
  for (int i = 0; i < 10; ++i) EXPECT_NE(nodeTable.rows[i].stream, nullptr);

  Loaded eleven = load(entries(11), true);
  EXPECT_EQ(eleven.status, 1);
  // The refusal comes at the eleventh entry, not before the load: the ten rows already loaded stay
  // in the table.
  EXPECT_EQ(eleven.count, 10);
  EXPECT_EQ(eleven.output.err, systemForm("Fatal error - unable to use 'fast mode' with 10 or more nodes\n"));

  // The same eleven entries load in normal mode, which shows that the limit belongs to fast mode.
  // There the stream stays null.
  Loaded normal = load(entries(11), false);
  EXPECT_EQ(normal.status, 0);
  EXPECT_EQ(normal.count, 11);
  EXPECT_EQ(nodeTable.rows[0].stream, nullptr);
}

TEST_F(NodeConfig, EntriesBeyondTheTableAreNotDroppedInSilence) {
  // White space after the last entry is no further entry, so a table filled to exactly 1000 rows
  // still loads.
  Loaded full = load(entries(kMaxNodes) + "\r\n \r\n");
  EXPECT_EQ(full.status, 0);
  EXPECT_EQ(full.count, kMaxNodes);
  EXPECT_TRUE(full.output.err.empty());

  Loaded over = load(entries(kMaxNodes + 1));
  EXPECT_EQ(over.status, 1);
  EXPECT_EQ(over.count, kMaxNodes);
  EXPECT_EQ(over.output.err, systemForm("Fatal error - more than 1000 nodes in configuration file\n"));
  // The rows that were loaded were listed, the empty line after the listing was not.
  std::string last = systemForm(" 1000 => <dir>/NODE1/PCBOARD.DAT\n", dir_.path);
  // Guards the subtraction below: the sizes are unsigned, and a shorter output would wrap around
  // and make substr throw instead of failing the test with a message.
  ASSERT_GT(over.output.out.size(), last.size());
  EXPECT_EQ(over.output.out.substr(over.output.out.size() - last.size()), last);
}

// entries(n) with every entry whose number is in missing naming NODE9, which is not there.
std::string entriesMissing(int n, std::initializer_list<int> missing) {
  std::string config = entries(n);
  for (int i : missing) {
    // Rebuilds the start of the entry as entries() wrote it, such as "2:NODE1". The line feed put
    // before it in the search keeps entry 2 from matching inside "12:NODE1/". It also means that
    // entry 1 cannot be made missing, since no line feed precedes it.
    std::string number = std::to_string(i) + ":NODE" + std::to_string(1 + i % 2);
    config = replaced(config, "\n" + number + "/", "\n" + std::to_string(i) + ":NODE9/");
  }
  return config;
}

TEST_F(NodeConfig, EntriesNotOpenedAreSetAsideListedInTheirPlaceAndCountForTheTableOnly) {
  Loaded l = load(entriesMissing(5, {2, 4}), false, true);
  EXPECT_EQ(l.status, 0);
  EXPECT_EQ(l.output.err, "");
  EXPECT_EQ(l.output.out, systemForm("    1 => <dir>/NODE2/PCBOARD.DAT\n    2 => <dir>/NODE9/PCBOARD.DAT\n"
                                     "    3 => <dir>/NODE2/PCBOARD.DAT\n    4 => <dir>/NODE9/PCBOARD.DAT\n"
                                     "    5 => <dir>/NODE2/PCBOARD.DAT\n\n",
                                     dir_.path));
  // Entries 1, 3 and 5 become rows 0, 1 and 2, so row 1 holds node 3: an entry set aside leaves no
  // gap in the rows.
  ASSERT_EQ(l.count, 3);
  EXPECT_EQ(nodeTable.rows[1].node, 3);
  ASSERT_EQ(nodeTable.unopenedCount, 2);
  EXPECT_EQ(nodeTable.unopened[0].node, 2);
  EXPECT_EQ(nodeTable.unopened[0].place, 1);
  EXPECT_EQ(nodeTable.unopened[0].configLine, 2u);
  EXPECT_EQ(platformErrno(nodeTable.unopened[0].error), ENOENT);
  // Entry 4 comes after two loaded rows, those of nodes 1 and 3, so its place is 2; the unopened
  // entry 2 does not count towards it.
  EXPECT_EQ(nodeTable.unopened[1].place, 2);
  // The number of an entry not opened is still used: 2 twice.
  load(entriesMissing(3, {2}) + "2:NODE1/PCBOARD.DAT\n", false, true);
  std::vector<ConfigProblem> problems;
  findConfigProblems(&problems);
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0].kind, ConfigProblemKind::kOneFile);
  EXPECT_EQ(problems[1].kind, ConfigProblemKind::kNumberRepeated);
  EXPECT_EQ(problems[1].configLines, (std::vector<uint64_t>{2, 4}));
  EXPECT_EQ(problems[2].kind, ConfigProblemKind::kUnopened);
  EXPECT_EQ(problems[2].unopened, 0);

  // Fast mode takes ten nodes read; an entry not opened is none of them.
  Loaded fast = load(entriesMissing(11, {3}), true, true);
  EXPECT_EQ(fast.status, 0);
  // Eleven entries less one not opened leave ten rows, which fit. Twelve less one leave eleven,
  // which do not.
  EXPECT_EQ(fast.count, 10);
  Loaded tooMany = load(entriesMissing(12, {3}), true, true);
  EXPECT_EQ(tooMany.status, 1);
  EXPECT_EQ(tooMany.output.err, systemForm("Fatal error - unable to use 'fast mode' with 10 or more nodes\n"));

  // The table holds 1000 entries, opened or not.
  Loaded full = load(entriesMissing(kMaxNodes, {7}), false, true);
  EXPECT_EQ(full.status, 0);
  // Here the unopened entry does take up room: 999 rows and 1 set aside make the full 1000, and
  // one entry more is refused.
  EXPECT_EQ(full.count, kMaxNodes - 1);
  Loaded over = load(entriesMissing(kMaxNodes + 1, {7}), false, true);
  EXPECT_EQ(over.status, 1);
  EXPECT_EQ(over.output.err, systemForm("Fatal error - more than 1000 nodes in configuration file\n"));

  // Without them, the load ends at the first entry not opened.
  Loaded kept = load(entriesMissing(5, {2, 4}), false, false);
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.count, 1);
  // Zero although the earlier loads set entries aside: the reset cleared those, and an entry that
  // ends the load is not recorded.
  EXPECT_EQ(nodeTable.unopenedCount, 0);
  EXPECT_EQ(kept.output.err, systemForm("Fatal error - can't open PCBOARD.DAT file - '<dir>/NODE9/PCBOARD.DAT'\n", dir_.path));
}

TEST_F(NodeConfig, FewerThanTwoOpenedFailsAtTheFirstEntryNotOpenedInPlaceOfTheListingsEnd) {
  // Only node 2 opens, which is below the minimum of two rows. The load still reads and lists all
  // three entries before it fails, and the message names NODE9, the first not opened, rather than
  // NODE8.
  Loaded l = load("1:NODE9/PCBOARD.DAT\n2:NODE1/PCBOARD.DAT\n3:NODE8/PCBOARD.DAT\n", false, true);
  EXPECT_EQ(l.status, 1);
  EXPECT_EQ(l.output.out, systemForm("    1 => <dir>/NODE9/PCBOARD.DAT\n    2 => <dir>/NODE1/PCBOARD.DAT\n"
                                     "    3 => <dir>/NODE8/PCBOARD.DAT\n",
                                     dir_.path));
  EXPECT_EQ(l.output.err, systemForm("Fatal error - can't open PCBOARD.DAT file - '<dir>/NODE9/PCBOARD.DAT'\n", dir_.path));
  // Every entry opened, one of them: the run's own check says so.
  EXPECT_EQ(load("1:NODE1/PCBOARD.DAT\n", false, true).status, 0);
}

TEST_F(NodeConfig, ConfigurationOrNodeFileThatIsAnOutputEndsTheLoad) {
  // Standard error's file: its message goes to standard output instead.
  // Standard output's: nothing more goes there.
  writeFile(dir_.file("nodediff.cfg"), "1:NODE1/PCBOARD.DAT\n2:NODE2/PCBOARD.DAT\n");
  const std::string config = dir_.file("nodediff.cfg");
  struct Case {
    int stream;
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {kStderr, config, "Fatal error - standard error is a file the run reads - '<dir>/nodediff.cfg'\n"},
      {kStderr, dir_.file("NODE2/PCBOARD.DAT"),
       "Fatal error - standard error is a file the run reads - '<dir>/NODE2/PCBOARD.DAT'\n"},
      {kStdout, config, "Fatal error - standard output is the configuration file - '<dir>/nodediff.cfg'\n"},
      {kStdout, dir_.file("NODE2/PCBOARD.DAT"),
       "Fatal error - standard output is the PCBOARD.DAT file - '<dir>/NODE2/PCBOARD.DAT'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    resetNodeTable();
    int status = 0;
    // The stream is taken over inside the capture and before the load, so that the load meets the
    // file as its own output. This is why the fixture's load() is not used here.
    Captured got = captureOutput([&] {
      takeAsStream(c.stream, c.file);
      status = loadListed(config.c_str(), false);
    });
    EXPECT_EQ(status, 1);
    // The load itself holds nothing back: node 1's listing comes first
    // where standard output may still be written.
    bool onErr = c.stream == kStdout;
    std::string shown = systemForm(c.message, dir_.path);
    // If the configuration itself is the output, the load ends before any entry is listed. If it
    // is NODE2's file, node 1 has already been listed by then.
    std::string before = c.file != config ? systemForm("    1 => <dir>/NODE1/PCBOARD.DAT\n", dir_.path) : "";
    EXPECT_EQ(got.out, onErr ? "" : before + shown);
    EXPECT_EQ(got.err, onErr ? shown : "");
  }
}

TEST_F(NodeConfig, MissingConfigurationFile) {
  // Calls the loader directly, because the fixture's load() would first write a configuration
  // file.
  resetNodeTable();
  std::string path = dir_.file("none.cfg");
  int status = 0;
  Captured c = captureOutput([&] { status = loadListed(path.c_str(), false); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(c.out, "");
  EXPECT_EQ(c.err, systemForm("Fatal error - can't open configuration file - '" + path + "'\n"));
}

}  // namespace
