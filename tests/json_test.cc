// -j, the findings as JSON Lines, of the built program on both systems:
// every record read back by nlohmann-json, each line ended by LF alone, the
// records in their order, the fatal record that ends a stream, and no
// record at all for a usage error or -?.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "end_to_end_test.h"
#include "fatal_record.h"
#include "known_good_test.h"
#include "test_util.h"

namespace {

using nlohmann::json;

// Every line of out parsed, after checking that each ends in LF alone.
std::vector<json> records(const std::string& out) {
  std::vector<json> parsed;
  EXPECT_TRUE(out.empty() || out.back() == '\n') << out;
  EXPECT_EQ(out.find('\r'), std::string::npos) << out;
  for (const std::string& line : splitLines(out)) {
    json record = json::parse(line, nullptr, false);
    EXPECT_FALSE(record.is_discarded()) << line;
    parsed.push_back(record);
  }
  return parsed;
}

// The start record's time: the local time as "YYYY-MM-DDThh:mm:ss".
void expectTime(json* start) {
  ASSERT_TRUE((*start)["time"].is_string()) << *start;
  EXPECT_TRUE(std::regex_match((*start)["time"].get<std::string>(),
                               std::regex("20[0-9][0-9]-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-5][0-9]")))
      << *start;
  (*start)["time"] = "<time>";
}

// A file of the installation as the program lists it.
std::string listedFile(const std::string& name, const TempDir& dir) { return systemForm("<dir>/" + name, dir.path); }

json startRecord(const std::vector<std::pair<int, std::string>>& nodes, const TempDir& dir) {
  json list = json::array();
  for (const auto& [node, file] : nodes) list.push_back({{"node", node}, {"file", listedFile(file, dir)}});
  return {{"type", "start"}, {"format", "nodediff"}, {"version", 1}, {"program", NODEDIFF_VERSION},
          {"time", "<time>"}, {"nodes", list}};
}

json group(const std::vector<int>& nodes, const std::string& value) { return {{"nodes", nodes}, {"value", value}}; }
json yesNo(const std::vector<int>& nodes, const std::string& value, const char* meaning) {
  json g = group(nodes, value);
  g["yes_no"] = meaning;
  return g;
}
json line(int lineNo, const char* kind, const std::string& description, const json& groups) {
  return {{"type", "line"}, {"line", lineNo}, {"kind", kind}, {"description", description}, {"groups", groups}};
}

// Five entries: node 5 names node 1's file, node 3 is given twice. Node
// 1's file counts twice in every group, as its two entries.
const char kConfig[] = "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n3:N3/PCBOARD.DAT\n3:N4/PCBOARD.DAT\n5:N1/PCBOARD.DAT\n";
// Line 3's description is code page 437 with a quote and a backslash in it.
const char kDataFile[] =
    "This node's number (must match the configuration)\r\n"
    "Work directory (one per node)\r\n"
    "USERS file \"C:\\PCB\" Caf\x82\r\n"
    "Closed board (yes/no)\r\n"
    "Port (differs per node)\r\n"
    "Last line of 15.0 (15.0 ends here)\r\n"
    "Seventh\r\n";
const Files kNodeFiles = {
    {"N1/PCBOARD.DAT", "1\r\nC:\\W1\\\r\nC:\\USERS\r\n-1\r\nCOM1\r\nx\r\ny\r\n"},
    {"N2/PCBOARD.DAT", "2\r\nC:\\W2\\\r\nC:\\USERS\r\n0\r\nCOM2\r\nx\r\nz\r\n"},
    {"N3/PCBOARD.DAT", "3\r\nC:\\W3\\\r\nD:\\USERS\r\n-1\r\nCOM3\r\nx\r\nz\r\n"},
    {"N4/PCBOARD.DAT", "3\r\nC:\\W3\\\r\nC:\\USERS\r\n-1\r\nCOM4\r\nx\r\n"},
};

TEST(JsonEndToEnd, EveryRecordKindInItsOrderWithAllLinesAndInFastMode) {
  for (bool allLines : {false, true}) {
    for (bool fastMode : {false, true}) {
      SCOPED_TRACE(std::string(allLines ? "-a " : "") + (fastMode ? "-f" : "normal mode"));
      TempDir dir;
      std::vector<std::string> args{"-j"};
      if (allLines) args.push_back("-a");
      if (fastMode) args.push_back("-f");
      RunResult r = runCase({"", args, kConfig, kDataFile, kNodeFiles, "", "", 0}, dir);
      std::vector<json> got = records(r.out);
      ASSERT_FALSE(got.empty());
      expectTime(&got[0]);
      std::vector<json> expected = {
          startRecord({{1, "N1/PCBOARD.DAT"}, {2, "N2/PCBOARD.DAT"}, {3, "N3/PCBOARD.DAT"}, {3, "N4/PCBOARD.DAT"},
                       {5, "N1/PCBOARD.DAT"}},
                      dir),
          {{"type", "configuration"}, {"problem", "one file"}, {"nodes", {1, 5}},
           {"file", listedFile("N1/PCBOARD.DAT", dir)}},
          {{"type", "configuration"}, {"problem", "number used more than once"}, {"node", 3}, {"times", 2},
           {"config_lines", {3, 4}}},
      };
      json conflict = line(1, "conflict", "This node's number (must match the configuration)",
                           {group({1, 5}, "1"), group({3, 3}, "3"), group({2}, "2")});
      conflict["wrong_number"] = {5};
      expected.push_back(conflict);
      conflict = line(2, "conflict", "Work directory (one per node)",
                      {group({1, 5}, "C:\\W1\\"), group({3, 3}, "C:\\W3\\"), group({2}, "C:\\W2\\")});
      conflict["shared"] = {{1, 5}, {3, 3}};
      expected.push_back(conflict);
      json unexpected = line(3, "unexpected", "USERS file \"C:\\PCB\" Caf\u00e9",
                             {group({1, 2, 3, 5}, "C:\\USERS"), group({3}, "D:\\USERS")});
      unexpected["odd"] = {3};
      expected.push_back(unexpected);
      unexpected = line(4, "unexpected", "Closed board (yes/no)", {yesNo({1, 3, 3, 5}, "-1", "yes"), yesNo({2}, "0", "no")});
      unexpected["odd"] = {2};
      expected.push_back(unexpected);
      if (allLines) {
        expected.push_back(line(5, "expected", "Port (differs per node)",
                                {group({1, 5}, "COM1"), group({2}, "COM2"), group({3}, "COM3"), group({3}, "COM4")}));
        expected.push_back(line(6, "match", "Last line of 15.0 (15.0 ends here)", json::array({group({1, 2, 3, 3, 5}, "x")})));
      }
      expected.push_back({{"type", "end"}, {"line", 7}, {"ended", {3}}, {"reading", {1, 2, 3, 5}},
                          {"version", "15.0"}, {"version_end", 6}});
      unexpected = line(7, "unexpected", "Seventh", {group({1, 5}, "y"), group({2, 3}, "z")});
      unexpected["no_majority"] = true;
      expected.push_back(unexpected);
      expected.push_back({{"type", "summary"}, {"unexpected", 3}, {"expected", 1}, {"early_ends", 1},
                          {"conflicts", 2}, {"configuration_problems", 2}, {"known_good", false}, {"drift", 0},
                          {"status", 1}});
      ASSERT_EQ(got.size(), expected.size()) << r.out;
      for (size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k], expected[k]) << "record " << k;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 1);
    }
  }
}

TEST(JsonEndToEnd, KnownGoodStateKeptThenItsNodeChangesAndDriftAsRecords) {
  TempDir dir;
  const std::string data = "First\r\nClosed board (yes/no)\r\nThird\r\n";
  const Files files = {{"N1/PCBOARD.DAT", "a\r\n-1\r\n"},
                       {"N2/PCBOARD.DAT", "a\r\n-1\r\n"},
                       {"N3/PCBOARD.DAT", "a\r\n-1\r\nc\r\n"},
                       {"N4/PCBOARD.DAT", "a\r\n0\r\n"}};
  // Kept whatever the run finds (an early end here): the kept record comes
  // before the summary, whose status is that of the run.
  RunResult k = runCase({"", {"-j", "-k"}, "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n3:N3/PCBOARD.DAT\n", data, files, "", "", 0},
                        dir);
  std::vector<json> got = records(k.out);
  ASSERT_EQ(got.size(), 4u) << k.out;
  EXPECT_EQ(got[1]["type"], "end");
  EXPECT_EQ(got[2], json({{"type", "kept"}, {"file", listedFile(stateName(), dir)},
                          {"nodes", 3}, {"lines", 3}, {"log", listedFile(logName(), dir)}}));
  // The keys in their order, the log's last.
  EXPECT_NE(k.out.find("{\"type\":\"kept\",\"file\":"), std::string::npos) << k.out;
  EXPECT_NE(k.out.find(",\"nodes\":3,\"lines\":3,\"log\":"), std::string::npos) << k.out;
  EXPECT_EQ(got[3], json({{"type", "summary"}, {"unexpected", 0}, {"expected", 0}, {"early_ends", 1}, {"conflicts", 0},
                          {"configuration_problems", 0}, {"known_good", false}, {"drift", 0}, {"status", 0}}));
  EXPECT_EQ(k.status, 0);
  // Node 2 now reads another file, whose line 2 has changed; node 3 has
  // gone and node 4 is new.
  writeFile(dir.file(kConfigName), "1:N1/PCBOARD.DAT\n2:N4/PCBOARD.DAT\n4:N3/PCBOARD.DAT\n");
  RunResult r = run(dir.file(kProgramName), {"-j"}, dir.path);
  got = records(r.out);
  ASSERT_FALSE(got.empty());
  expectTime(&got[0]);
  json unexpected = line(2, "unexpected", "Closed board (yes/no)", {yesNo({1, 4}, "-1", "yes"), yesNo({2}, "0", "no")});
  unexpected["odd"] = {2};
  const std::vector<json> expected = {
      startRecord({{1, "N1/PCBOARD.DAT"}, {2, "N4/PCBOARD.DAT"}, {4, "N3/PCBOARD.DAT"}}, dir),
      {{"type", "known_good"}, {"node", 2}, {"change", "another file"}},
      {{"type", "known_good"}, {"node", 3}, {"change", "gone"}},
      {{"type", "known_good"}, {"node", 4}, {"change", "new"}},
      unexpected,
      {{"type", "drift"},
       {"line", 2},
       {"description", "Closed board (yes/no)"},
       {"changes", {{{"nodes", {2}}, {"now", "0"}, {"was", "-1"}}}}},
      {{"type", "end"}, {"line", 3}, {"ended", {1, 2}}, {"reading", {4}}},
      {{"type", "summary"}, {"unexpected", 1}, {"expected", 0}, {"early_ends", 1}, {"conflicts", 0},
       {"configuration_problems", 0}, {"known_good", true}, {"drift", 4}, {"status", 1}},
  };
  ASSERT_EQ(got.size(), expected.size()) << r.out;
  for (size_t n = 0; n < got.size(); ++n) EXPECT_EQ(got[n], expected[n]) << "record " << n;
  // A line that a node had then and has no more is null now; pairs of one
  // size in the order of their lowest node.
  writeFile(dir.file("N1/PCBOARD.DAT"), "a\r\n");
  got = records(run(dir.file(kProgramName), {"-j"}, dir.path).out);
  bool found = false;
  for (const json& record : got) {
    if (record["type"] != "drift" || record["line"] != 2) continue;
    found = true;
    EXPECT_EQ(record["changes"], json({{{"nodes", {1}}, {"now", nullptr}, {"was", "-1"}},
                                       {{"nodes", {2}}, {"now", "0"}, {"was", "-1"}}}))
        << record;
  }
  EXPECT_TRUE(found);
}

TEST(JsonEndToEnd, AlikeNodesGiveTheStartAndTheSummaryWithStatus0) {
  TempDir dir;
  RunResult r = runCase({"", {"-j"}, kTwoNodes, kData, kTwoEqual, "", "", 0}, dir);
  std::vector<json> got = records(r.out);
  ASSERT_EQ(got.size(), 2u) << r.out;
  expectTime(&got[0]);
  EXPECT_EQ(got[0], startRecord({{1, "N1/PCBOARD.DAT"}, {2, "N2/PCBOARD.DAT"}}, dir));
  EXPECT_EQ(got[1]["type"], "summary");
  EXPECT_EQ(got[1]["status"], 0);
  EXPECT_EQ(r.status, 0);
}

// Every fatal error that can follow the start record ends the records with
// its own: a monitoring tool reads why they end where they do.
TEST(JsonEndToEnd, FatalErrorEndsTheRecordsWithItsMessage) {
  enum class State { kNone, kDirectory, kLinkOfConfig };
  struct {
    const char* name;
    std::vector<std::string> args;
    std::string config;  // with the state's names as withStateNames takes them
    Files files;
    State state;
    std::vector<std::string> types;  // the records before the fatal one
    std::string message;             // as systemForm takes it, with the state's names
    std::string reason = "";         // the system's, after the message
  } cases[] = {
      // A check of one node is no check.
      {"fewer than 2 nodes", {"-j"}, "1:N1/PCBOARD.DAT\n", {{"N1/PCBOARD.DAT", "a\r\n"}}, State::kNone, {"start"},
       "Fatal error - fewer than 2 nodes in configuration file"},
      {"a number used twice under -k", {"-k", "-j"}, "1:N1/PCBOARD.DAT\n1:N2/PCBOARD.DAT\n", kTwoEqual, State::kNone,
       {"start"}, "Fatal error - node number 1 used 2 times - no known-good state kept"},
      {"a number used twice under -j -s -k", {"-j", "-s", "-k"}, "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n2:N1/PCBOARD.DAT\n",
       kTwoEqual, State::kNone, {"start"}, "Fatal error - node number 2 used 2 times - no known-good state kept"},
      {"the state is a node file", {"-j"}, "1:N1/PCBOARD.DAT\n2:<nodediff.sav>\n",
       {{"N1/PCBOARD.DAT", "x\n"}, {stateName(), "x\n"}}, State::kNone, {"start"},
       "Fatal error - known-good state file is a file the run reads - '<dir>/<nodediff.sav>'"},
      {"the state is the configuration", {"-j"}, kTwoNodes, kTwoEqual, State::kLinkOfConfig, {"start"},
       "Fatal error - known-good state file is a file the run reads - '<dir>/<nodediff.sav>'"},
      {"the backup is a node file", {"-j", "-k"}, "1:N1/PCBOARD.DAT\n2:<nodediff.bak>\n",
       {{"N1/PCBOARD.DAT", "x\n"}, {backupName(), "x\n"}}, State::kNone, {"start"},
       "Fatal error - known-good state file is a file the run reads - '<dir>/<nodediff.bak>'"},
      {"a damaged state", {"-j"}, kTwoNodes, {{"N1/PCBOARD.DAT", "x\n"}, {"N2/PCBOARD.DAT", "x\n"}, {stateName(), "x\n"}},
       State::kNone, {"start"}, "Fatal error - known-good state file is damaged - '<dir>/<nodediff.sav>'"},
      {"a state cut short under -k", {"-j", "-k"}, kTwoNodes,
       {{"N1/PCBOARD.DAT", "x\n"}, {"N2/PCBOARD.DAT", "x\n"}, {stateName(), "nodediff known-good state 1\nnode 1 '"}},
       State::kNone, {"start"}, "Fatal error - known-good state file is damaged - '<dir>/<nodediff.sav>'"},
      {"a state that cannot be read", {"-j"}, kTwoNodes, kTwoEqual, State::kDirectory, {"start"},
       "Fatal error - can't read known-good state file - '<dir>/<nodediff.sav>'", kIsDirectoryReason},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string program = installProgram(dir.path);
    writeFile(dir.file(kConfigName), withDir(withStateNames(c.config), dir.path));
    writeFile(dir.file("nodediff.dat"), kData);
    for (const auto& [name, bytes] : c.files) writeFile(dir.file(name), bytes);
    if (c.state == State::kDirectory) std::filesystem::create_directories(dir.file(stateName()));
    if (c.state == State::kLinkOfConfig) std::filesystem::create_hard_link(dir.file(kConfigName), dir.file(stateName()));
    const bool stateBefore = std::filesystem::is_regular_file(dir.file(stateName()));
    const std::string kept = stateBefore ? readFile(dir.file(stateName())) : "";
    RunResult r = ::run(program, c.args, dir.path);
    std::vector<json> got = records(r.out);
    ASSERT_EQ(got.size(), c.types.size() + 1) << r.out;
    for (size_t k = 0; k < c.types.size(); ++k) EXPECT_EQ(got[k]["type"], c.types[k]);
    const std::string message =
        systemForm(withStateNames(c.message), dir.path) + (c.reason.empty() ? "" : " - " + c.reason);
    EXPECT_EQ(got.back(), json(fatalRecord(message, c.reason)));
    // Standard error has the message whole, as -s writes it.
    EXPECT_EQ(r.err, message + systemForm(std::string("\n") + kAbnormal));
    EXPECT_EQ(r.status, 2);
    // A refused run keeps no state, and leaves the one it found.
    if (stateBefore) {
      EXPECT_EQ(readFile(dir.file(stateName())), kept);
    } else {
      EXPECT_EQ(std::filesystem::exists(dir.file(stateName())), c.state == State::kDirectory);
    }
  }
}

TEST(JsonEndToEnd, LoadThatFailsWritesNoRecordIntoAFile) {
  // Only node 1's file opens: the load fails at node 2's, the first that
  // does not, and standard output, a file, gets nothing, the fatal record
  // neither. Standard error has the message; the status says it.
  TempDir dir;
  RunResult r = runCase({"", {"-j"}, "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n3:N3/PCBOARD.DAT\n", kData,
                         {{"N1/PCBOARD.DAT", "a\r\n"}}, "", "", 0},
                        dir);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, systemForm("Fatal error - can't open PCBOARD.DAT file - '<dir>/N2/PCBOARD.DAT' - " + noPathReason() +
                                  "\n" + std::string(kAbnormal),
                              dir.path));
  EXPECT_EQ(r.status, 2);
}

TEST(JsonEndToEnd, NodeNotOpenedAndDataFileNotReadAreConfigurationRecordsAndStatus2) {
  // Node 2's file is missing, node 4 uses node 1's number, and the data
  // file is a directory: the data file's record first, then the entries'
  // in configuration order, each number before its entry's own; the start
  // record lists every entry.
  TempDir dir;
  RunResult r = runCase({"", {"-j"}, "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n3:N3/PCBOARD.DAT\n1:N4/PCBOARD.DAT\n",
                         std::nullopt,
                         {{"N1/PCBOARD.DAT", "a\r\n"}, {"N3/PCBOARD.DAT", "a\r\n"}, {"N4/PCBOARD.DAT", "a\r\n"},
                          {"nodediff.dat/x", ""}},
                         "", "", 0},
                        dir);
  std::vector<json> got = records(r.out);
  ASSERT_EQ(got.size(), 5u) << r.out;
  std::vector<std::string> files;
  for (const json& node : got[0]["nodes"]) files.push_back(node["file"]);
  EXPECT_EQ(files, (std::vector<std::string>{systemForm("<dir>/N1/PCBOARD.DAT", dir.path),
                                             systemForm("<dir>/N2/PCBOARD.DAT", dir.path),
                                             systemForm("<dir>/N3/PCBOARD.DAT", dir.path),
                                             systemForm("<dir>/N4/PCBOARD.DAT", dir.path)}));
  EXPECT_EQ(got[1], json({{"type", "configuration"},
                          {"problem", "data file"},
                          {"file", systemForm("<dir>/<nodediff.dat>", dir.path)},
                          {"reason", "Is a directory"}}));
  EXPECT_EQ(got[2]["problem"], "number used more than once");
  EXPECT_EQ(got[3], json({{"type", "configuration"},
                          {"problem", "can't be opened"},
                          {"node", 2},
                          {"file", systemForm("<dir>/N2/PCBOARD.DAT", dir.path)},
                          {"reason", noPathReason()}}));
  EXPECT_EQ(got[4]["type"], "summary");
  EXPECT_EQ(got[4]["configuration_problems"], 3);
  EXPECT_EQ(got[4]["status"], 2);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 2);
}

TEST(JsonEndToEnd, UsageErrorAndQuestionMarkWriteNoRecord) {
  struct {
    std::vector<std::string> args;
    std::string err;
    int status;
  } cases[] = {
      {{"-j", "-x"}, unknown("-x"), 2},
      {{"-j", "-?"}, kUsage, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    TempDir dir;
    RunResult r = runCase({"", c.args, kTwoNodes, kData, kTwoEqual, "", "", 0}, dir);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, systemForm(c.err));
    EXPECT_EQ(r.status, c.status);
  }
}

TEST(JsonEndToEnd, NoRecordGoesIntoTheConfigurationOrTheDataFileThatStandardOutputIs) {
  struct {
    const char* file;
    const char* what;
    const char* shown;  // as systemForm takes it; the data file's spelling is the system's own
  } cases[] = {{"nodediff.cfg", "configuration file", "<nodediff.cfg>"}, {"nodediff.dat", "data file", nullptr}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.file);
    TempDir dir;
    EndToEndCase c{"", {"-j"}, kTwoNodes, kData, kTwoEqual, "", "", 0};
    std::string program = installProgram(dir.path);
    writeFile(dir.file("nodediff.cfg"), kTwoNodes);
    writeFile(dir.file("nodediff.dat"), kData);
    for (const auto& [name, bytes] : c.files) writeFile(dir.file(name), bytes);
    std::string before = readFile(dir.file(k.file));
    RunResult r = run(program, {"-j"}, dir.path, {.out = Launch::Out::kAppend, .path = dir.file(k.file), .maxFileSize = 1 << 20});
    EXPECT_EQ(readFile(dir.file(k.file)), before);
    std::string message = std::string("Fatal error - standard output is the ") + k.what + " - '";
    if (k.shown != nullptr) {
      EXPECT_EQ(r.err, systemForm(message + "<dir>/" + k.shown + "'\n" + kAbnormal, dir.path));
    } else {
      EXPECT_EQ(r.err.substr(0, message.size()), message);
      EXPECT_TRUE(r.err.ends_with(systemForm(std::string("'\n") + kAbnormal))) << r.err;
    }
    EXPECT_EQ(r.status, 2);
  }
}

}  // namespace
