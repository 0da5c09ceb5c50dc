// The known-good state where POSIX shows what the shared tests cannot: the
// state's name a symbolic link to a file elsewhere (as the packages install
// it), a directory in which no new state can be written, a state that may
// not be read.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "end_to_end_test.h"
#include "test_util_posix.h"

namespace {

const char kData[] = "Format banner\nSysop name\n";
const Files kNodes = {{"N1/PCBOARD.DAT", "SYSOP\r\nCOM1:\r\n"}, {"N2/PCBOARD.DAT", "SYSOP\r\nCOM2:\r\n"}};

std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

TEST(EndToEndKnownGoodRead, StateThatIsAHardLinkOfANodeFileIsRefusedWithBothStreamsPipes) {
  // "nodediff -s 2>&1 | mail": no stream is a file the run could compare
  // the state with, so the node files' identities are all there is to tell
  // the state from node 2's file.
  for (const char* mode : {"-s", "-k"}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    std::string program = installProgram(dir.path);
    writeFile(dir.file(kConfigName), kTwoNodes);
    writeFile(dir.file("nodediff.dat"), kData);
    for (const auto& [name, bytes] : kNodes) writeFile(dir.file(name), bytes);
    std::filesystem::create_hard_link(dir.file("N2/PCBOARD.DAT"), dir.file("nodediff.sav"));
    Launch how;
    // Both streams one pipe, read by the started process, which copies it
    // to its own standard output and ends with the program's status.
    how.exec = [&] {
      int ends[2];
      if (pipe(ends) != 0) _exit(126);
      pid_t pid = fork();
      if (pid == 0) {
        if (dup2(ends[1], 1) != 1 || dup2(ends[1], 2) != 2) _exit(126);
        close(ends[0]);
        close(ends[1]);
        execl(program.c_str(), program.c_str(), mode, static_cast<char*>(nullptr));
        _exit(127);
      }
      close(ends[1]);
      char buffer[4096];
      ssize_t n;
      while ((n = read(ends[0], buffer, sizeof buffer)) > 0) {
        if (write(1, buffer, static_cast<size_t>(n)) != n) _exit(126);
      }
      int status = 0;
      if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) _exit(126);
      _exit(WEXITSTATUS(status));
    };
    RunResult r = run(program, {mode}, dir.path, how);
    EXPECT_EQ(maskDate(r.out), kBanner + withDir(std::string("    1 => <dir>/N1/PCBOARD.DAT\n    2 => <dir>/N2/PCBOARD.DAT\n\n"
                                                 "Fatal error - known-good state file is a file the run reads - "
                                                 "'<dir>/nodediff.sav'\n") + kAbnormal,
                                                 dir.path));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(readFile(dir.file("N2/PCBOARD.DAT")), kNodes[1].second);
  }
}

TEST(EndToEndKnownGoodLink, StateBehindALinkIsKeptWhereTheLinkPointsWithItsBackupBesideIt) {
  TempDir dir;
  TempDir var;
  std::filesystem::create_symlink(var.file("nodediff.sav"), dir.file("nodediff.sav"));
  // A link to a state not kept yet: -s is as without one.
  RunResult s = runCase({"", {"-s"}, kTwoNodes, kData, kNodes, "", "", 0}, dir);
  EXPECT_EQ(s.err, "");
  EXPECT_NE(s.out.find(", drift: not checked\n"), std::string::npos) << s.out;
  for (int run = 0; run < 2; ++run) {
    RunResult k = runCase({"", {"-k"}, kTwoNodes, kData, kNodes, "", "", 0}, dir);
    EXPECT_EQ(k.status, 0) << k.err;
    EXPECT_NE(k.out.find("Known-good state kept - '" + var.file("nodediff.sav") + "' - 2 nodes, 2 lines\n"),
              std::string::npos)
        << k.out;
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("nodediff.sav")));
  // The backup and the log of kept states beside the file the link names.
  EXPECT_EQ(namesIn(var.path), (std::set<std::string>{"nodediff.bak", "nodediff.log", "nodediff.sav"}));
  EXPECT_EQ(readFile(var.file("nodediff.bak")), readFile(var.file("nodediff.sav")));
}

TEST(EndToEndKnownGoodKeep, DirectoryThatCannotBeWrittenLeavesThePreviousStateAndNoNewFile) {
  TempDir dir;
  ASSERT_EQ(runCase({"", {"-k"}, kTwoNodes, kData, kNodes, "", "", 0}, dir).status, 0);
  const std::string state = readFile(dir.file("nodediff.sav"));
  writeFile(dir.file("N2/PCBOARD.DAT"), "SYSOP\r\nNONE\r\n");
  const std::set<std::string> before = namesIn(dir.path);
  // The state is its owner's alone; here another user is to read it.
  ASSERT_EQ(chmod(dir.file("nodediff.sav").c_str(), 0644), 0);
  ASSERT_EQ(chmod(dir.path.c_str(), 0555), 0);
  RunResult r = runAsUser(dir.file("nodediff"), {"-k"}, dir.path);
  chmod(dir.path.c_str(), 0700);
  // The report is written whole: it shows what could not be kept.
  EXPECT_NE(r.out.find("    line 2: drifted on nodes 2\n\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Known-good state kept"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "Fatal error - can't keep known-good state - '" + dir.file("nodediff.sav") +
                       "' - Permission denied\n" + kAbnormal);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(readFile(dir.file("nodediff.sav")), state);
  EXPECT_EQ(namesIn(dir.path), before);
}

TEST(EndToEndKnownGoodRead, StateWithoutReadPermissionCannotBeRead) {
  TempDir dir;
  ASSERT_EQ(runCase({"", {"-k"}, kTwoNodes, kData, kNodes, "", "", 0}, dir).status, 0);
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir.file("nodediff.sav").c_str(), 0200), 0);
  RunResult r = runAsUser(dir.file("nodediff"), {"-s"}, dir.path);
  EXPECT_EQ(r.err, "Fatal error - can't read known-good state file - '" + dir.file("nodediff.sav") +
                       "' - Permission denied\n" + kAbnormal);
  EXPECT_EQ(r.status, 2);
}

TEST(EndToEndKnownGoodKeep, ReportThatCannotBeWrittenKeepsNoState) {
  // /dev/full takes no byte: the report that shows what -k accepts is lost,
  // and so nothing is accepted, whether a state was kept before or not.
  for (bool keptBefore : {false, true}) {
    SCOPED_TRACE(keptBefore ? "a state kept before" : "no state before");
    TempDir dir;
    // The installation, checked once.
    ASSERT_EQ(runCase({"", {"-s"}, kTwoNodes, kData, kNodes, "", "", 0}, dir).err, "");
    if (keptBefore) {
      ASSERT_EQ(runCase({"", {"-k"}, kTwoNodes, kData, kNodes, "", "", 0}, dir).status, 0);
    }
    const std::string state = keptBefore ? readFile(dir.file("nodediff.sav")) : "";
    writeFile(dir.file("N2/PCBOARD.DAT"), "SYSOP\r\nNONE\r\n");
    const std::set<std::string> before = namesIn(dir.path);
    for (const char* form : {"-s", "-j"}) {
      SCOPED_TRACE(form);
      RunResult r = run(dir.file(kProgramName), {"-k", form}, dir.path, {.out = Launch::Out::kFile, .path = "/dev/full"});
      EXPECT_EQ(r.err, std::string("Fatal error - can't write to standard output - No space left on device\n") + kAbnormal);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(namesIn(dir.path), before);
      if (keptBefore) {
        EXPECT_EQ(readFile(dir.file("nodediff.sav")), state);
      }
    }
  }
}

// A node's name holds a line end where a link leads through a directory
// whose name has one: a state with it is one that no run could read again.
// -k keeps none, and the previous state stays, for -s to read.
TEST(EndToEndKnownGoodKeep, NodeNameWithALineEndKeepsNoStateThatCouldNotBeRead) {
  for (const char* odd : {"odd\rN2", "odd\nN2"}) {
    SCOPED_TRACE(odd[3] == '\r' ? "a CR in the name" : "an LF in the name");
    TempDir dir;
    ASSERT_EQ(runCase({"", {"-k"}, kTwoNodes, kData, kNodes, "", "", 0}, dir).status, 0);
    const std::string state = readFile(dir.file("nodediff.sav"));
    const std::string log = readFile(dir.file("nodediff.log"));
    std::filesystem::rename(dir.file("N2"), dir.file(odd));
    std::filesystem::create_directory_symlink(odd, dir.file("N2"));
    RunResult k = runCase({"", {"-k"}, kTwoNodes, kData, kNodes, "", "", 0}, dir);
    EXPECT_EQ(k.out.find("Known-good state kept"), std::string::npos) << k.out;
    EXPECT_EQ(k.err, "Fatal error - can't keep known-good state - '" + dir.file("nodediff.sav") + "'\n" + kAbnormal);
    EXPECT_EQ(k.status, 2);
    EXPECT_EQ(readFile(dir.file("nodediff.sav")), state);
    // Nothing kept, nothing recorded.
    EXPECT_EQ(readFile(dir.file("nodediff.log")), log);
    EXPECT_EQ(namesIn(dir.path), (std::set<std::string>{"N1", "N2", odd, kConfigName, "nodediff.dat", kProgramName,
                                                         "nodediff.log", "nodediff.sav"}));
    RunResult s = runCase({"", {"-s"}, kTwoNodes, kData, kNodes, "", "", 0}, dir);
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(s.status, 1) << s.out;
  }
}

// The backup copied back over the state (cp, which rewrites the file in
// place) while a long -s reads it: read as one state or refused as damaged,
// never half the one and half the other. The rewrite comes at the second
// reading's first read, or at one well inside the file.
TEST(EndToEndKnownGoodRead, StateCopiedOverWhileTheRunReadsItIsOneStateOrDamagedNeverAMix) {
  constexpr int kLines = 20000;
  auto nodeFile = [](const std::string& value) {
    std::string bytes;
    for (int n = 0; n < kLines; ++n) bytes += value + std::to_string(n) + "\r\n";
    return bytes;
  };
  const Files before = {{"N1/PCBOARD.DAT", nodeFile("OLD")}, {"N2/PCBOARD.DAT", nodeFile("OLD")}};
  const Files now = {{"N1/PCBOARD.DAT", nodeFile("NEW")}, {"N2/PCBOARD.DAT", nodeFile("NEW")}};
  const struct {
    const char* name;
    const char* copied;  // the file copied over the state
    uint64_t at;
    std::string err;
    int status;
  } cases[] = {
      {"the backup, between the readings", "nodediff.bak", 0, "known-good state file is damaged", 2},
      {"the backup, well inside the second reading", "nodediff.bak", 200000, "known-good state file is damaged", 2},
      {"a copy of the state itself", "copy.sav", 200000, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(runCase({"", {"-k", "-f"}, kTwoNodes, kData, before, "", "", 0}, dir).status, 0);
    ASSERT_EQ(runCase({"", {"-k", "-f"}, std::nullopt, std::nullopt, now, "", "", 0}, dir).status, 0);
    writeFile(dir.file("copy.sav"), readFile(dir.file("nodediff.sav")));
    ASSERT_GT(readFile(dir.file("nodediff.sav")).size(), 2 * c.at);
    RewriteOnSecondRead rewrite(dir.file("nodediff.sav"), dir.file(c.copied), c.at);
    RunResult r = run(dir.file("nodediff"), {"-s", "-f"}, dir.path);
    EXPECT_EQ(r.err, c.err.empty() ? "" : "Fatal error - " + c.err + " - '" + dir.file("nodediff.sav") + "'\n" + kAbnormal);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 0) {
      EXPECT_NE(r.out.find(", drift: 0\n"), std::string::npos) << r.out.substr(0, 2000);
    }
    EXPECT_EQ(readFile(dir.file("nodediff.sav")), readFile(dir.file(c.copied)));
  }
}

}  // namespace
