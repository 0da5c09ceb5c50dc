// The log of kept states where POSIX makes the faults real: a log that
// cannot grow (a file-size limit), a rename of the new state that the
// system refuses, a report that can be written up to its summary and no
// further; the log's mode, and the offset of a time zone.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "end_to_end_test.h"
#include "known_good_test.h"
#include "test_util.h"
#include "test_util_posix.h"

namespace {

const char kLogData[] = "Format banner\nSysop name\n";
const Files kNodes = {{"N1/PCBOARD.DAT", "SYSOP\r\nCOM1:\r\n"}, {"N2/PCBOARD.DAT", "SYSOP\r\nCOM2:\r\n"}};
const Files kChanged = {{"N2/PCBOARD.DAT", "SYSOP\r\nNONE\r\n"}};

std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// A state kept twice in dir (so that it has a backup and a log of two
// entries), then node 2 changed for the next -k.
void keepTwiceThenChange(const TempDir& dir) {
  EndToEndCase keep{"", {"-k"}, kTwoNodes, kLogData, kNodes, "", "", 0};
  ASSERT_EQ(runCase(keep, dir).status, 0);
  ASSERT_EQ(runCase(keep, dir).status, 0);
  writeFile(dir.file("N2/PCBOARD.DAT"), "SYSOP\r\nNONE\r\n");
}

// What a failed -k must leave as it found it.
struct Kept {
  explicit Kept(const TempDir& dir)
      : state(readFile(dir.file(stateName()))),
        backup(readFile(dir.file(backupName()))),
        log(readFile(dir.file(logName()))),
        names(namesIn(dir.path)) {}
  std::string state, backup, log;
  std::set<std::string> names;
};

// A log that takes the entry but not whole, or whole but not onto the
// disk, or a log that is no file (a link to the null device, by which a
// sysop would silence it) records no state: nothing is kept and the log is
// cut back.
TEST(EndToEndKeptLog, LogThatCannotGrowOrBeFlushedKeepsNothingAndIsCutBackToItsLengthBefore) {
  // The log a few bytes short of the limit on every file the run writes,
  // which the report and the new state stay far below: the entry's first
  // bytes go in, the rest fails.
  constexpr uint64_t kLimit = 64 * 1024;
  const struct {
    const char* name;
    uint64_t maxFileSize;  // 0: none
    const char* fault;     // for FailingKeep, or null
    bool nullDevice;       // the log a link to /dev/null
    const char* reason;
  } cases[] = {
      {"cannot grow", kLimit, nullptr, false, "File too large"},
      {"flush fails", 0, "fsync .log 5", false, "Input/output error"},
      {"null device", 0, nullptr, true, "No such device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    keepTwiceThenChange(dir);
    if (c.maxFileSize != 0) {
      std::string log = readFile(dir.file(logName()));
      log.append(c.maxFileSize - 10 - log.size(), '#');
      log.append("\n");
      writeFile(dir.file(logName()), log);
    }
    if (c.nullDevice) {
      std::filesystem::remove(dir.file(logName()));
      std::filesystem::create_symlink("/dev/null", dir.file(logName()));
    }
    const Kept before(dir);
    RunResult r;
    if (c.fault != nullptr) {
      FailingKeep failing(c.fault);
      r = run(dir.file(kProgramName), {"-k"}, dir.path);
    } else {
      r = run(dir.file(kProgramName), {"-k"}, dir.path, {.maxFileSize = c.maxFileSize});
    }
    EXPECT_EQ(r.err, "Fatal error - can't write known-good log - '" + dir.file(logName()) + "' - " + c.reason +
                         "\n" + kAbnormal);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("    line 2: drifted on nodes 2\n\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Known-good state kept"), std::string::npos) << r.out;
    const Kept after(dir);
    EXPECT_EQ(after.state, before.state);
    EXPECT_EQ(after.backup, before.backup);
    EXPECT_EQ(after.log.size(), before.log.size());
    EXPECT_TRUE(after.log == before.log) << firstDifference(after.log, before.log);
    EXPECT_EQ(after.names, before.names);
  }
}

// Runs -k with the rename of the new state onto the state's name refused by
// the system.
RunResult runWithStateRenameRefused(const TempDir& dir) {
  FailingKeep refused("rename .new 5");
  return run(dir.file(kProgramName), {"-k"}, dir.path);
}

TEST(EndToEndKeptLog, ReplaceThatFailsClosesTheEntryWithItsReasonAndKeepsThePreviousState) {
  TempDir dir;
  keepTwiceThenChange(dir);
  const Kept before(dir);
  RunResult r = runWithStateRenameRefused(dir);
  EXPECT_EQ(r.err, "Fatal error - can't keep known-good state - '" + dir.file(stateName()) + "' - Input/output error\n" +
                       kAbnormal);
  EXPECT_EQ(r.status, 2);
  const Kept after(dir);
  EXPECT_EQ(after.state, before.state);
  EXPECT_EQ(after.names, before.names);
  // The entry is there, and says that its state was not kept.
  ASSERT_GT(after.log.size(), before.log.size());
  ASSERT_EQ(after.log.substr(0, before.log.size()), before.log);
  std::string entry = after.log.substr(before.log.size());
  size_t head = entry.find('\n') + 1;
  EXPECT_NE(entry.find(" - 2 nodes, 2 lines\n"), std::string::npos) << entry;
  EXPECT_EQ(entry.substr(head), "  line 2 on nodes 2: 'NONE' was 'COM2:'\n  not kept - Input/output error\n\n");
}

TEST(EndToEndKeptLog, StateKeptEndsWithStatus0WhenOnlyTheLinesAfterTheSummaryCannotBeWritten) {
  TempDir dir;
  keepTwiceThenChange(dir);
  // The report up to its summary, measured on a run that keeps nothing new
  // (-s reports the same, and its state line is what -k adds).
  RunResult s = run(dir.file(kProgramName), {"-s"}, dir.path);
  ASSERT_EQ(s.status, 1);
  const std::string beforeLog = readFile(dir.file(logName()));
  const std::string report = s.out.substr(0, s.out.find(kCompleted));
  ASSERT_GT(report.size(), readFile(dir.file(stateName())).size() + 64);
  ASSERT_GT(report.size(), beforeLog.size() + 256);
  RunResult r = run(dir.file(kProgramName), {"-k"}, dir.path,
                    {.out = Launch::Out::kFile, .path = dir.file("report"), .maxFileSize = report.size()});
  // Two runs, whose date lines may be a second apart.
  EXPECT_EQ(maskDate(readFile(dir.file("report"))), maskDate(report));
  EXPECT_EQ(r.err, "Fatal error - can't write to standard output - File too large\n");
  EXPECT_EQ(r.status, 0);
  // Kept, and recorded whole.
  EXPECT_NE(readFile(dir.file(stateName())).find("line 2 2 'NONE'"), std::string::npos);
  std::string log = readFile(dir.file(logName()));
  ASSERT_GT(log.size(), beforeLog.size());
  EXPECT_TRUE(log.ends_with("  line 2 on nodes 2: 'NONE' was 'COM2:'\n\n")) << log;
}

// The log holds every changed value, passwords too: only its owner may
// read it, whatever the umask, and a log made readable by anyone is
// narrowed again by the next -k.
TEST(EndToEndKeptLog, LogIsReadableByItsOwnerOnlyAndAWiderOneIsNarrowed) {
  TempDir dir;
  mode_t umaskBefore = umask(0);
  RunResult first = runCase({"", {"-k"}, kTwoNodes, kLogData, kNodes, "", "", 0}, dir);
  umask(umaskBefore);
  ASSERT_EQ(first.status, 0) << first.err;
  struct stat st;
  ASSERT_EQ(stat(dir.file(logName()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(chmod(dir.file(logName()).c_str(), 0644), 0);
  ASSERT_EQ(runCase({"", {"-k"}, kTwoNodes, kLogData, kNodes, "", "", 0}, dir).status, 0);
  ASSERT_EQ(stat(dir.file(logName()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // -s changes no mode.
  ASSERT_EQ(chmod(dir.file(logName()).c_str(), 0640), 0);
  // (The two ports differ where the data file does not expect it.)
  ASSERT_EQ(runCase({"", {"-s"}, kTwoNodes, kLogData, kNodes, "", "", 0}, dir).status, 1);
  ASSERT_EQ(stat(dir.file(logName()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(EndToEndKeptLog, FirstLineHasTheOffsetFromUtcOfTheRunsTimeZone) {
  // India is five and a half hours ahead of UTC all year; a zone of the
  // TZ rule's own three and a half hours behind.
  const struct {
    const char* tz;
    const char* offset;
  } cases[] = {{"Asia/Kolkata", " +0530 kept by "}, {"XYZ+3:30", " -0330 kept by "}, {"UTC0", " +0000 kept by "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz);
    TempDir dir;
    ScopedEnvironment tz("TZ", c.tz);
    RunResult r = runCase({"", {"-k"}, kTwoNodes, kLogData, kNodes, "", "", 0}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string log = readFile(dir.file(logName()));
    EXPECT_EQ(log.substr(19, 15), c.offset) << log;
  }
}

// sudo keeps the login of the session that became root: the entry names
// the sysop who logged in, not the user the run has become.
TEST(EndToEndKeptLog, EntryNamesTheSessionsLoginNotTheEffectiveUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a run a login of another user";
  constexpr uid_t kLogin = 65534;
  const struct passwd* pw = getpwuid(kLogin);
  ASSERT_NE(pw, nullptr);
  const std::string login = pw->pw_name;
  TempDir dir;
  ASSERT_EQ(runCase({"", {"-k"}, kTwoNodes, kLogData, kNodes, "", "", 0}, dir).status, 0);
  const std::string before = readFile(dir.file(logName()));
  // The kernel's login uid, as a login sets it, taken over by the program
  // (a shell first, which valgrind is not for).
  writeFile(dir.file("as-login"), "#!/bin/sh\necho " + std::to_string(kLogin) +
                                      " >/proc/self/loginuid 2>/dev/null || exit 77\nexec ./" + kProgramName +
                                      " \"$@\"\n");
  ASSERT_EQ(chmod(dir.file("as-login").c_str(), 0755), 0);
  RunResult r = run(dir.file("as-login"), {"-k"}, dir.path, {.unwrapped = true});
  if (r.status == 77) GTEST_SKIP() << "this system lets no process set its login uid";
  ASSERT_EQ(r.status, 0) << r.err;
  std::string entry = readFile(dir.file(logName())).substr(before.size());
  EXPECT_EQ(entry.substr(25), " kept by " + login + " - 2 nodes, 2 lines\n  no change\n\n") << entry;
}

// A log that is a symbolic link to the state or to its backup, also one
// that no file has yet (the first -k, before any backup), would write the
// entry into a file that the replace makes a state: -k keeps nothing, and
// leaves the names as they were.
TEST(EndToEndKeptLog, LogThatIsASymbolicLinkToTheStateOrItsBackupKeepsNothing) {
  const struct {
    const char* what;
    bool keptBefore;
    std::string target;
  } cases[] = {
      {"to the state", true, stateName()},
      {"to the backup", true, backupName()},
      {"to the state not kept yet", false, stateName()},
      {"to the backup not made yet", false, backupName()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    EndToEndCase keep{"", {"-k"}, kTwoNodes, kLogData, kNodes, "", "", 0};
    if (c.keptBefore) {
      keepTwiceThenChange(dir);
      std::filesystem::remove(dir.file(logName()));
      keep.files = {};
    }
    ASSERT_EQ(symlink(c.target.c_str(), dir.file(logName()).c_str()), 0);
    std::string state = c.keptBefore ? readFile(dir.file(stateName())) : "";
    std::string backup = c.keptBefore ? readFile(dir.file(backupName())) : "";
    RunResult k = runCase(keep, dir);
    EXPECT_EQ(k.status, 2);
    EXPECT_NE(k.err.find("Fatal error - known-good state file is a file the run reads - '" + dir.file(logName()) +
                         "'\n"),
              std::string::npos)
        << k.err;
    if (c.keptBefore) {
      EXPECT_EQ(readFile(dir.file(stateName())), state);
      EXPECT_EQ(readFile(dir.file(backupName())), backup);
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir.file(stateName())));
      EXPECT_FALSE(std::filesystem::exists(dir.file(backupName())));
    }
  }
}

}  // namespace
