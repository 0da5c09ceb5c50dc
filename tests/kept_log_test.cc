// The log of kept states end to end, on both systems: every -k that keeps
// its state appends one entry beside it, byte for byte; a state that has
// gone while its backup or its log tells that one was kept ends -s; none of
// these files is ever one of the run's outputs.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "end_to_end_test.h"
#include "known_good_test.h"
#include "platform/platform.h"
#include "stdout_node_file_test.h"
#include "test_util.h"

namespace {

const char kLogData[] = "Format banner\nUSERS file\nPort (differs per node)\nClosed board (yes/no)\n";

std::string node(int i, const std::string& users = "USERS") {
  return "PCB\r\n" + users + "\r\nCOM" + std::to_string(i) + ":\r\n0\r\n";
}
const char kThree[] = "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n3:N3/PCBOARD.DAT\n";
const Files kKept = {{"N1/PCBOARD.DAT", node(1)}, {"N2/PCBOARD.DAT", node(2)}, {"N3/PCBOARD.DAT", node(3)}};

// The user as the program names them, asked the same way.
std::string user() {
  std::string name;
  platformUserName(&name);
  return name;
}

// The log with the time of each entry as "<time>", once it has the shape
// of a local time and its offset, and the user as "<user>".
std::string masked(const std::string& log) {
  static const std::regex time("(^|\n)[0-9]{4}-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [+-][0-9]{4}"
                               " kept by ");
  return replaced(std::regex_replace(log, time, "$1<time> kept by "), "<time> kept by " + user() + " - ",
                  "<time> kept by <user> - ");
}

// The banner's time as the log writes it: "Tue Jan 05 03:12:44 2027" as
// "2027-01-05 03:12:44".
std::string bannerTime(const std::string& out) {
  static const std::regex date("Date/time of compare run = ... (...) ([0-3][0-9]) ([0-9:]{8}) ([0-9]{4})");
  std::smatch m;
  if (!std::regex_search(out, m, date)) return "<no date line>";
  const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
  size_t month = months.find(m[1].str()) / 3 + 1;
  return m[4].str() + "-" + (month < 10 ? "0" : "") + std::to_string(month) + "-" + m[2].str() + " " + m[3].str();
}

const std::string kKeptHead = "<time> kept by <user> - 3 nodes, 4 lines\n";

TEST(EndToEndKeptLog, EveryKeepAppendsItsEntryNoStateThenNoChangeThenNodeChangesAndDrift) {
  TempDir dir;
  EndToEndCase keep{"", {"-k"}, kThree, kLogData, kKept, "", "", 0};
  RunResult first = runCase(keep, dir);
  ASSERT_EQ(first.status, 0) << first.err;
  std::string log = readFile(dir.file(logName()));
  EXPECT_EQ(masked(log), kKeptHead + "  no state read before\n\n");
  // The time of the banner, to the second.
  EXPECT_EQ(log.substr(0, 19), bannerTime(first.out));
  RunResult second = runCase(keep, dir);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(masked(readFile(dir.file(logName()))),
            kKeptHead + "  no state read before\n\n" + kKeptHead + "  no change\n\n");
  // Node 1 now reads another file, whose line 2 has changed (a byte of code
  // page 437 kept as it is); node 2 has gone, node 4 is new, and node 3's
  // file has lost its last line.
  keep.config = "1:M1/PCBOARD.DAT\n3:N3/PCBOARD.DAT\n4:N4/PCBOARD.DAT\n";
  keep.files = {{"M1/PCBOARD.DAT", node(1, "USERS.\x82")},
                {"N3/PCBOARD.DAT", "PCB\r\nUSERS\r\nCOM3:\r\n"},
                {"N4/PCBOARD.DAT", node(4)}};
  RunResult third = runCase(keep, dir);
  ASSERT_EQ(third.status, 0) << third.err;
  EXPECT_EQ(masked(readFile(dir.file(logName()))),
            kKeptHead + "  no state read before\n\n" + kKeptHead + "  no change\n\n" + kKeptHead +
                "  node 1 reads another file - was '" + dir.file("N1/PCBOARD.DAT") +
                "'\n"
                "  node 2 is gone\n"
                "  node 4 is new\n"
                "  line 2 on nodes 1: 'USERS.\x82' was 'USERS'\n"
                "  line 4 on nodes 3: (no line) was '0'\n\n");
  // Under -j too.
  keep.args = {"-j", "-k"};
  RunResult records = runCase(keep, dir);
  ASSERT_EQ(records.status, 0) << records.err;
  std::string all = masked(readFile(dir.file(logName())));
  EXPECT_EQ(all.substr(all.size() - kKeptHead.size() - 13), kKeptHead + "  no change\n\n");
}

// Where no state file is but its backup or its log tells that one was kept,
// -s and -j end as for a damaged state; -k keeps a new one.
// The user's name as the system gives it, without the terminator that a
// system's count of it may include: a name the log's reader can read.
TEST(EndToEndKeptLog, UserIsTheNameAloneWithoutAControlCharacter) {
  const std::string name = user();
  ASSERT_FALSE(name.empty());
  for (char c : name) EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << "in '" << name << "'";
  TempDir dir;
  ASSERT_EQ(runCase({"", {"-k"}, kThree, kLogData, kKept, "", "", 0}, dir).status, 0);
  std::string log = readFile(dir.file(logName()));
  EXPECT_EQ(log.substr(25, log.find('\n') - 25), " kept by " + name + " - 3 nodes, 4 lines") << log;
}

TEST(EndToEndKeptLog, StateGoneWithItsBackupOrItsLogLeftEndsTheCheckAndKeepStartsAgain) {
  const struct {
    const char* name;
    bool backup;
    bool log;
  } cases[] = {{"backup and log", true, true}, {"backup alone", true, false}, {"log alone", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    EndToEndCase keep{"", {"-k"}, kTwoNodes, kData, kTwoEqual, "", "", 0};
    ASSERT_EQ(runCase(keep, dir).status, 0);
    ASSERT_EQ(runCase(keep, dir).status, 0);
    std::filesystem::remove(dir.file(stateName()));
    if (!c.backup) std::filesystem::remove(dir.file(backupName()));
    if (!c.log) std::filesystem::remove(dir.file(logName()));
    const std::string message =
        "Fatal error - known-good state file is missing but was kept before - '<dir>/" + stateName() + "'";
    RunResult s = runCase({"", {"-s"}, kTwoNodes, kData, kTwoEqual, "", "", 0}, dir);
    EXPECT_EQ(maskDate(s.out), kBanner + systemForm(kTwoListed, dir.path));
    EXPECT_EQ(s.err, systemForm(message + "\n" + kAbnormal, dir.path));
    EXPECT_EQ(s.status, 2);
    RunResult j = runCase({"", {"-j"}, kTwoNodes, kData, kTwoEqual, "", "", 0}, dir);
    std::vector<std::string> lines = splitLines(j.out);
    ASSERT_FALSE(lines.empty()) << j.out;
    nlohmann::json fatal = nlohmann::json::parse(lines.back());
    EXPECT_EQ(fatal["type"], "fatal");
    EXPECT_EQ(fatal["message"], replaced(message, "<dir>/" + stateName(), dir.file(stateName())));
    EXPECT_EQ(j.status, 2);
    EXPECT_FALSE(std::filesystem::exists(dir.file(stateName())));
    RunResult k = runCase(keep, dir);
    EXPECT_EQ(k.status, 0) << k.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file(stateName())));
    EXPECT_EQ(runCase({"", {"-s"}, kTwoNodes, kData, kTwoEqual, "", "", 0}, dir).status, 0);
  }
}

// "nodediff -k >> nodediff.log": the backup and the log are known before the
// configuration loads, so that not even the message of a load that fails
// reaches them.
TEST(EndToEndKeptLog, StandardOutputOnTheBackupOrTheLogIsRefusedBeforeTheConfigurationLoads) {
  TempDir dir;
  EndToEndCase keep{"", {"-k"}, kTwoNodes, kData, kTwoEqual, "", "", 0};
  ASSERT_EQ(runCase(keep, dir).status, 0);
  ASSERT_EQ(runCase(keep, dir).status, 0);
  for (const std::string& file : {backupName(), logName()}) {
    for (const char* mode : {"-s", "-k", "-j"}) {
      for (bool loads : {true, false}) {
        SCOPED_TRACE(file + " " + mode + (loads ? "" : ", a configuration that does not load"));
        writeFile(dir.file(kConfigName), loads ? withDir(kTwoNodes, dir.path) : "not an entry\n");
        const std::string before = readFile(dir.file(file));
        const std::string state = readFile(dir.file(stateName()));
        RunResult r = run(dir.file(kProgramName), {mode}, dir.path,
                          {.out = Launch::Out::kAppend, .path = dir.file(file), .maxFileSize = 1 << 20});
        EXPECT_EQ(r.err, systemForm("Fatal error - standard output is a file that -k keeps - '<dir>/" + file + "'\n" +
                                        kAbnormal,
                                    dir.path));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(readFile(dir.file(file)), before);
        EXPECT_EQ(readFile(dir.file(stateName())), state);
      }
    }
  }
  // The state's own rule holds before the load as well.
  writeFile(dir.file(kConfigName), "not an entry\n");
  RunResult r = run(dir.file(kProgramName), {"-k"}, dir.path,
                    {.out = Launch::Out::kAppend, .path = dir.file(stateName()), .maxFileSize = 1 << 20});
  EXPECT_EQ(r.err, systemForm("Fatal error - standard output is the known-good state file - '<dir>/" + stateName() +
                                  "'\n" + kAbnormal,
                              dir.path));
}

// "nodediff -k 2>> nodediff.log": the message goes to standard output,
// which a run that fails so early has written nothing else to; the state
// is a file the run reads.
TEST(EndToEndKeptLog, StandardErrorOnTheStateTheBackupOrTheLogIsRefusedBeforeTheConfigurationLoads) {
  TempDir dir;
  EndToEndCase keep{"", {"-k"}, kTwoNodes, kData, kTwoEqual, "", "", 0};
  ASSERT_EQ(runCase(keep, dir).status, 0);
  ASSERT_EQ(runCase(keep, dir).status, 0);
  for (const std::string& file : {backupName(), logName(), stateName()}) {
    for (bool loads : {true, false}) {
      SCOPED_TRACE(file + (loads ? "" : ", a configuration that does not load"));
      writeFile(dir.file(kConfigName), loads ? withDir(kTwoNodes, dir.path) : "not an entry\n");
      const std::string before = readFile(dir.file(file));
      const std::string state = readFile(dir.file(stateName()));
      RunResult r = runWithStderrInto(dir.file(kProgramName), {"-k"}, dir.path, dir.file(file));
      EXPECT_EQ(r.status, 2);
      const std::string refusal =
          file == stateName() ? "standard error is a file the run reads" : "standard error is a file that -k keeps";
      EXPECT_EQ(r.out, systemForm("Fatal error - " + refusal + " - '<dir>/" + file + "'\n" + kAbnormal, dir.path));
      EXPECT_EQ(readFile(dir.file(file)), before);
      EXPECT_EQ(readFile(dir.file(stateName())), state);
    }
  }
}

// A report that cannot be written is no report of what was kept: the
// previous state stays, and so does the log.
TEST(EndToEndKeptLog, ReportThatCannotBeWrittenKeepsNothing) {
  TempDir dir;
  EndToEndCase keep{"", {"-k"}, kThree, kLogData, kKept, "", "", 0};
  ASSERT_EQ(runCase(keep, dir).status, 0);
  const std::string state = readFile(dir.file(stateName()));
  const std::string log = readFile(dir.file(logName()));
  keep.files = {{"N2/PCBOARD.DAT", node(2, "OTHER")}};
  RunResult r = runCase(keep, dir, {.out = Launch::Out::kClosed});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(readFile(dir.file(stateName())), state);
  EXPECT_FALSE(std::filesystem::exists(dir.file(backupName())));
  EXPECT_EQ(readFile(dir.file(logName())), log);
}

// A log that is a link of the state or of its backup would take the entry
// into that file: a state, or the backup that undoes a -k, with a log entry
// after its end, and the entry itself gone with the file that the replace
// moves on. -k keeps nothing and writes none of the three.
TEST(EndToEndKeptLog, LogThatIsAHardLinkOfTheStateOrItsBackupKeepsNothing) {
  for (const std::string& target : {stateName(), backupName()}) {
    SCOPED_TRACE(target);
    TempDir dir;
    EndToEndCase keep{"", {"-k"}, kTwoNodes, kData, kTwoEqual, "", "", 0};
    ASSERT_EQ(runCase(keep, dir).status, 0);
    ASSERT_EQ(runCase(keep, dir).status, 0);
    std::filesystem::remove(dir.file(logName()));
    std::filesystem::create_hard_link(dir.file(target), dir.file(logName()));
    const std::string state = readFile(dir.file(stateName()));
    const std::string backup = readFile(dir.file(backupName()));
    RunResult k = runCase(keep, dir);
    EXPECT_EQ(k.status, 2);
    EXPECT_NE(k.err.find(systemForm("Fatal error - known-good state file is a file the run reads - '<dir>/" +
                                        logName() + "'\n",
                                    dir.path)),
              std::string::npos)
        << k.err;
    EXPECT_EQ(readFile(dir.file(stateName())), state);
    EXPECT_EQ(readFile(dir.file(backupName())), backup);
  }
}

}  // namespace
