// The safe replace of the known-good state with the system's own calls
// failing (tests/fail_keep_preload.cc, preloaded into the program), the
// modes of the files it makes, a run ended by a signal while it writes,
// and what earlier runs left behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "end_to_end_test.h"
#include "test_util_posix.h"

namespace {

const char kData[] = "Format banner\nSysop name\n";
const Files kBefore = {{"N1/PCBOARD.DAT", "SYSOP\r\nCOM1:\r\n"}, {"N2/PCBOARD.DAT", "SYSOP\r\nCOM2:\r\n"}};
const Files kAfter = {{"N1/PCBOARD.DAT", "SYSOP\r\nCOM3:\r\n"}, {"N2/PCBOARD.DAT", "SYSOP\r\nCOM4:\r\n"}};

// The names in dir that the keeping of nodediff.sav makes or leaves.
std::set<std::string> keepNames(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("nodediff.sav") || name.starts_with("nodediff.bak")) names.insert(name);
  }
  return names;
}

// An environment variable set for the object's life, as it was after.
struct Env {
  Env(const char* name, const char* value) : name(name) {
    if (const char* old = std::getenv(name)) saved = old;
    setEnvironment(name, value);
  }
  ~Env() { setEnvironment(name, saved ? saved->c_str() : nullptr); }
  const char* name;
  std::optional<std::string> saved;
};

// Runs -k in dir over nodes with the shim preloaded: fault for
// NODEDIFF_FAIL_KEEP, and every link refused with refuseLink unless 0.
RunResult keepWithFault(const TempDir& dir, const Files& nodes, const std::string& fault, int refuseLink) {
  // The preload comes ahead of AddressSanitizer's runtime, which would
  // refuse to start behind it.
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string asanOptions = (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
  std::string refuse = std::to_string(refuseLink);
  Env a("ASAN_OPTIONS", asanOptions.c_str());
  Env f("NODEDIFF_FAIL_KEEP", fault.empty() ? nullptr : fault.c_str());
  Env l("NODEDIFF_REFUSE_LINK", refuseLink != 0 ? refuse.c_str() : nullptr);
  Env p("LD_PRELOAD", NODEDIFF_FAIL_KEEP_PRELOAD);
  return runCase({"", {"-k"}, kTwoNodes, kData, nodes, "", "", 0}, dir);
}

struct FaultCase {
  const char* name;
  const char* fault;  // NODEDIFF_FAIL_KEEP
  int refuseLink;     // NODEDIFF_REFUSE_LINK, or 0
  bool kept;          // the fault is none: the new state is kept
  bool backupOnly;    // the fault is in making the backup: without a state before, none is made
  bool newFileOnly;   // the fault is in writing the new file: the backup is not touched
};

const FaultCase kFaults[] = {
    {"WriteCutShortByAFullDisk", "write .new 28", 0, false, false, true},
    {"CloseOfTheNewFileFails", "close .new 5", 0, false, false, true},
    {"FlushOfTheNewFileFails", "fsync .new 5", 0, false, false, true},
    {"FlushOfTheDirectoryFails", "dirsync - 5", 0, false},
    {"DirectoryThatCannotBeFlushedIsNoFailure", "dirsync - 22", 0, true},
    {"RenameOfTheNewFileFails", "rename .new 18", 0, false},
    {"RenameOfTheBackupFails", "rename .bak 5", 0, false, true},
    {"HardLinkRefusedAsVfatRefusesIt", "", 1, true},
    {"HardLinkRefusedAsAShareWithoutThemRefusesIt", "", 95, true},
    {"HardLinkRefusedAsASystemWithoutThemRefusesIt", "", 38, true},
    {"HardLinkRefusedAcrossFileSystems", "", 18, true},
    {"HardLinkRefusedForAFileWithTooManyLinks", "", 31, true},
    {"HardLinkRefusedAndThePreviousStateCannotBeReadForItsCopy", "read .sav 5", 1, false, true},
    {"HardLinkRefusedAndTheCopyCannotBeFlushed", "fsync .bak 5", 1, false, true},
    {"HardLinkRefusedAndTheCopyIsCutShort", "write .bak 28", 1, false, true},
    {"HardLinkRefusedAndTheDirectoryFlushFails", "dirsync - 5", 1, false},
};

class SafeReplaceFault : public testing::TestWithParam<FaultCase> {};

// Each fault, with a state kept before (whose backup is older still) and
// without one: what failed leaves the previous state byte for byte, a
// backup that is the older one or the previous state (the older one where
// the new state was never whole), and nothing else.
TEST_P(SafeReplaceFault, LeavesThePreviousStateItsBackupAndNoNewFile) {
  const FaultCase& c = GetParam();
  for (bool previous : {true, false}) {
    SCOPED_TRACE(previous ? "with a state kept before" : "without a state");
    TempDir dir;
    std::string state, older = "older\n";
    if (previous) {
      ASSERT_EQ(runCase({"", {"-k"}, kTwoNodes, kData, kBefore, "", "", 0}, dir).status, 0);
      state = readFile(dir.file("nodediff.sav"));
      writeFile(dir.file("nodediff.bak"), older);
    }
    RunResult r = keepWithFault(dir, kAfter, c.fault, c.refuseLink);
    if (c.kept || (c.backupOnly && !previous)) {
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
      EXPECT_NE(readFile(dir.file("nodediff.sav")).find("COM4:"), std::string::npos);
      if (previous) {
        EXPECT_EQ(readFile(dir.file("nodediff.bak")), state);
        EXPECT_EQ(keepNames(dir), (std::set<std::string>{"nodediff.bak", "nodediff.sav"}));
      } else {
        EXPECT_EQ(keepNames(dir), (std::set<std::string>{"nodediff.sav"}));
      }
      continue;
    }
    // The reason is the system's answer to the call that failed.
    std::string fault = c.fault;
    std::string reason = std::strerror(std::stoi(fault.substr(fault.rfind(' ') + 1)));
    EXPECT_EQ(r.err, "Fatal error - can't keep known-good state - '" + dir.file("nodediff.sav") + "' - " + reason + "\n" +
                         kAbnormal);
    EXPECT_EQ(r.status, 2);
    if (previous) {
      EXPECT_EQ(readFile(dir.file("nodediff.sav")), state);
      std::string backup = readFile(dir.file("nodediff.bak"));
      EXPECT_TRUE(backup == older || (backup == state && !c.newFileOnly)) << backup;
      EXPECT_EQ(keepNames(dir), (std::set<std::string>{"nodediff.bak", "nodediff.sav"}));
      // Never one file: the next keep would change both.
      struct stat s, b;
      ASSERT_EQ(stat(dir.file("nodediff.sav").c_str(), &s), 0);
      ASSERT_EQ(stat(dir.file("nodediff.bak").c_str(), &b), 0);
      EXPECT_FALSE(s.st_ino == b.st_ino && s.st_dev == b.st_dev);
    } else {
      EXPECT_EQ(keepNames(dir), std::set<std::string>{});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryCall, SafeReplaceFault, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Today's first keep made no link; every later one needs one. Where the
// system refuses it, each keep still makes the state before it the backup.
TEST(SafeReplaceWithoutHardLinks, EveryLaterKeepMakesThePreviousStateTheBackup) {
  TempDir dir;
  std::string previous;
  int round = 0;
  for (const Files* nodes : {&kBefore, &kAfter, &kBefore, &kAfter}) {
    SCOPED_TRACE("keep " + std::to_string(++round));
    RunResult r = keepWithFault(dir, *nodes, "", 1);
    EXPECT_EQ(r.status, 0) << r.err;
    if (!previous.empty()) {
      EXPECT_EQ(readFile(dir.file("nodediff.bak")), previous);
    }
    std::string now = readFile(dir.file("nodediff.sav"));
    EXPECT_NE(now, previous);
    previous = now;
  }
  EXPECT_EQ(keepNames(dir), (std::set<std::string>{"nodediff.bak", "nodediff.sav"}));
}

mode_t modeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

// The state holds every line of every node, passwords included. A umask
// takes bits away (0277 would leave the owner unable to write the state),
// and neither it nor one that leaves everything lets another user read it.
TEST(SafeReplaceModes, StateAndBackupAreTheOwnersAloneWhateverTheUmask) {
  for (mode_t mask : {0000, 0277}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    TempDir dir;
    mode_t saved = umask(mask);
    RunResult first = runCase({"", {"-k"}, kTwoNodes, kData, kBefore, "", "", 0}, dir);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(modeOf(dir.file("nodediff.sav")), 0600u);
    // A state kept by an older version, readable by all: narrowed before it
    // becomes the backup.
    ASSERT_EQ(chmod(dir.file("nodediff.sav").c_str(), 0644), 0);
    RunResult s = runCase({"", {"-s"}, kTwoNodes, kData, kBefore, "", "", 0}, dir);
    EXPECT_NE(s.status, 2) << s.err;
    EXPECT_EQ(modeOf(dir.file("nodediff.sav")), 0644u) << "-s changes no mode";
    RunResult k = runCase({"", {"-k"}, kTwoNodes, kData, kAfter, "", "", 0}, dir);
    EXPECT_EQ(k.status, 0) << k.err;
    EXPECT_EQ(modeOf(dir.file("nodediff.bak")), 0600u);
    // Without hard links the backup is a copy: made as the owner's alone too.
    RunResult copied = keepWithFault(dir, kBefore, "", 1);
    EXPECT_EQ(copied.status, 0) << copied.err;
    umask(saved);
    EXPECT_EQ(modeOf(dir.file("nodediff.sav")), 0600u);
    EXPECT_EQ(modeOf(dir.file("nodediff.bak")), 0600u);
  }
}

// What killed runs leave: <state>.<pid>.new, the backup's temporary link,
// and the copy that a restore makes, of processes that no longer run or of
// this very process id (PID 1 in every container).
TEST(SafeReplaceLeftovers, KeepRemovesThoseOfEndedRunsAndNeverWritesThroughALink) {
  TempDir dir;
  ASSERT_EQ(runCase({"", {"-k"}, kTwoNodes, kData, kBefore, "", "", 0}, dir).status, 0);
  const std::string state = readFile(dir.file("nodediff.sav"));
  // A process id that no process has: a child that has ended and been
  // waited for.
  pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(waitForExit(ended), 0);
  const std::string dead = std::to_string(ended);
  writeFile(dir.file("other"), "another file\n");
  for (const std::string& name : {"nodediff.sav." + dead + ".new", "nodediff.sav." + dead + "-3.new",
                                  "nodediff.sav." + dead + ".bak", "nodediff.sav." + dead + "-1.bak",
                                  "nodediff.sav." + dead + ".old"}) {
    ASSERT_EQ(link(dir.file("other").c_str(), dir.file(name).c_str()), 0) << name;
  }
  // This test's own process runs: what it has beside the state stays.
  const std::string live = "nodediff.sav." + std::to_string(getpid()) + ".new";
  writeFile(dir.file(live), "a running keep's\n");
  // Names that only look like a leftover are not one.
  writeFile(dir.file("nodediff.sav.12x.new"), "x\n");
  writeFile(dir.file("nodediff.sav.new"), "x\n");
  RunResult r = runCase({"", {"-k"}, kTwoNodes, kData, kAfter, "", "", 0}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir.file("other")), "another file\n");
  EXPECT_EQ(readFile(dir.file("nodediff.bak")), state);
  EXPECT_EQ(keepNames(dir), (std::set<std::string>{"nodediff.bak", "nodediff.sav", live, "nodediff.sav.12x.new",
                                                    "nodediff.sav.new"}));
}

// A run at the same process id as one before it (PID 1 in a container; the
// program run by its descriptor here keeps the id of the test's child):
// the leftover of that id neither fails the keep nor is written through.
TEST(SafeReplaceLeftovers, LeftoverOfThisRunsOwnProcessIdDoesNotFailTheKeep) {
  TempDir dir;
  ASSERT_EQ(runCase({"", {"-k"}, kTwoNodes, kData, kBefore, "", "", 0}, dir).status, 0);
  const std::string state = readFile(dir.file("nodediff.sav"));
  writeFile(dir.file("other"), "another file\n");
  std::string program = dir.file("nodediff");
  std::string statePath = dir.file("nodediff.sav"), other = dir.file("other");
  Launch how;
  how.exec = [&] {
    // Made in the child, before it becomes the program: the same process id.
    for (int n : {1, 2, 99}) {
      std::string name = statePath + "." + std::to_string(getpid()) + (n > 0 ? "-" + std::to_string(n) : "") + ".new";
      if (link(other.c_str(), name.c_str()) != 0) _exit(101);
    }
    std::string bak = statePath + "." + std::to_string(getpid()) + ".bak";
    if (link(other.c_str(), bak.c_str()) != 0) _exit(101);
    // One that cannot be removed (no file, no link): the keep takes the
    // next name.
    std::string directory = statePath + "." + std::to_string(getpid()) + ".new";
    if (mkdir(directory.c_str(), 0700) != 0) _exit(101);
    char* argv[] = {program.data(), const_cast<char*>("-k"), nullptr};
    execv(argv[0], argv);
    _exit(102);
  };
  for (const auto& [name, bytes] : kAfter) writeFile(dir.file(name), bytes);
  RunResult r = run(program, {"-k"}, dir.path, how);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(other), "another file\n");
  EXPECT_NE(readFile(dir.file("nodediff.sav")).find("COM4:"), std::string::npos);
  EXPECT_EQ(readFile(dir.file("nodediff.bak")), state);
  int directories = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
    if (entry.is_directory() && entry.path().filename().string().starts_with("nodediff.sav.")) {
      ++directories;
      std::filesystem::remove(entry.path());
    }
  }
  EXPECT_EQ(directories, 1);
  EXPECT_EQ(keepNames(dir), (std::set<std::string>{"nodediff.bak", "nodediff.sav"}));
}

// A leftover of a process that runs as another user, which kill() may not
// signal (EPERM): that process runs, and its file stays. Process 1 is
// such a process for any other user; a run as root is made as nobody.
TEST(SafeReplaceLeftovers, LeftoverOfAnotherUsersRunningProcessStays) {
  struct stat init;
  if (stat("/proc/1", &init) != 0) GTEST_SKIP() << "needs /proc";
  const uid_t nobody = 65534;
  if (init.st_uid == (getuid() == 0 ? nobody : getuid())) GTEST_SKIP() << "process 1 is the run's own user's";
  TempDir dir;
  ASSERT_EQ(runCase({"", {"-s"}, kTwoNodes, kData, kBefore, "", "", 0}, dir).status, 1);
  ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
  const std::string leftover = "nodediff.sav.1.new";
  writeFile(dir.file(leftover), "process 1's\n");
  std::string program = dir.file("nodediff");
  Launch how;
  how.exec = [&] {
    if (getuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(103);
    char* argv[] = {program.data(), const_cast<char*>("-k"), nullptr};
    execv(argv[0], argv);
    _exit(103);
  };
  RunResult r = run(program, {"-k"}, dir.path, how);
  if (r.status == 103) GTEST_SKIP() << "the program cannot be run as nobody here";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir.file(leftover)), "process 1's\n");
  EXPECT_EQ(keepNames(dir), (std::set<std::string>{"nodediff.sav", leftover}));
}

// State and backup one file: by hand (ln -f), or two keeps at once.
TEST(SafeReplaceOneFile, StateThatIsItsOwnBackupGetsANewStateAndThePreviousAsBackup) {
  for (int refuseLink : {0, 1}) {
    SCOPED_TRACE(refuseLink != 0 ? "hard links refused" : "hard links made");
    TempDir dir;
    ASSERT_EQ(runCase({"", {"-k"}, kTwoNodes, kData, kBefore, "", "", 0}, dir).status, 0);
    const std::string state = readFile(dir.file("nodediff.sav"));
    ASSERT_EQ(link(dir.file("nodediff.sav").c_str(), dir.file("nodediff.bak").c_str()), 0);
    RunResult r = keepWithFault(dir, kAfter, "", refuseLink);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(readFile(dir.file("nodediff.sav")).find("COM4:"), std::string::npos);
    EXPECT_EQ(readFile(dir.file("nodediff.bak")), state);
    EXPECT_EQ(keepNames(dir), (std::set<std::string>{"nodediff.bak", "nodediff.sav"}));
  }
}

// A backup that is a symbolic link to the state names the state, but is
// not its file: followed, the previous state would be lost with the
// replace, and both names would show the new one.
TEST(SafeReplaceOneFile, BackupThatIsASymbolicLinkToTheStateBecomesThePreviousState) {
  for (int refuseLink : {0, 1}) {
    SCOPED_TRACE(refuseLink != 0 ? "hard links refused" : "hard links made");
    TempDir dir;
    ASSERT_EQ(runCase({"", {"-k"}, kTwoNodes, kData, kBefore, "", "", 0}, dir).status, 0);
    const std::string state = readFile(dir.file("nodediff.sav"));
    ASSERT_EQ(symlink("nodediff.sav", dir.file("nodediff.bak").c_str()), 0);
    RunResult r = keepWithFault(dir, kAfter, "", refuseLink);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(readFile(dir.file("nodediff.sav")).find("COM4:"), std::string::npos);
    EXPECT_EQ(readFile(dir.file("nodediff.bak")), state);
    struct stat st;
    ASSERT_EQ(lstat(dir.file("nodediff.bak").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(keepNames(dir), (std::set<std::string>{"nodediff.bak", "nodediff.sav"}));
  }
}

// A keep ended by a signal while its new file is open: the report is
// larger than a pipe holds and nobody reads it, so that the run waits in a
// write with the new file there.
TEST(SafeReplaceSignals, KeepEndedBySignalRemovesItsNewFileAndEndsByThatSignal) {
  Files nodes = {{"N1/PCBOARD.DAT", ""}, {"N2/PCBOARD.DAT", ""}};
  for (int line = 0; line < 4000; ++line) {
    nodes[0].second += "one " + std::to_string(line) + "\r\n";
    nodes[1].second += "two " + std::to_string(line) + "\r\n";
  }
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    ASSERT_EQ(runCase({"", {"-k"}, kTwoNodes, kData, kBefore, "", "", 0}, dir).status, 0);
    const std::string state = readFile(dir.file("nodediff.sav"));
    for (const auto& [name, bytes] : nodes) writeFile(dir.file(name), bytes);
    TempDir capture;
    // The new file is the owner's alone from its first byte.
    mode_t savedMask = umask(0);
    Started started = startProgram(dir.file("nodediff"), {"-k"}, dir.path, {.out = Launch::Out::kPipe}, capture);
    ASSERT_GT(started.pid, 0);
    const std::string newName = "nodediff.sav." + std::to_string(started.pid) + ".new";
    // Waits (the suite's timeout bounds it) for the run to sleep in its
    // write with the new file made.
    umask(savedMask);
    while (!std::filesystem::exists(dir.file(newName)) || processState(started.pid) != 'S') usleep(1000);
    EXPECT_EQ(modeOf(dir.file(newName)), 0600u);
    ASSERT_EQ(kill(started.pid, sig), 0);
    int ended = 0;
    EXPECT_EQ(waitForExit(started.pid, &ended), -1);
    EXPECT_EQ(ended, sig);
    close(started.readEnd);
    EXPECT_EQ(readFile(dir.file("nodediff.sav")), state);
    EXPECT_EQ(keepNames(dir), (std::set<std::string>{"nodediff.sav"}));
  }
}

// A keep started ignoring SIGHUP (nohup, a job of a shell that goes) is
// not ended by it: it goes on, and keeps its state as any other run.
TEST(SafeReplaceSignals, KeepStartedIgnoringHangupsGoesOnThroughOne) {
  Files nodes = {{"N1/PCBOARD.DAT", ""}, {"N2/PCBOARD.DAT", ""}};
  for (int line = 0; line < 4000; ++line) {
    nodes[0].second += "one " + std::to_string(line) + "\r\n";
    nodes[1].second += "two " + std::to_string(line) + "\r\n";
  }
  TempDir dir;
  ASSERT_EQ(runCase({"", {"-k"}, kTwoNodes, kData, kBefore, "", "", 0}, dir).status, 0);
  const std::string state = readFile(dir.file("nodediff.sav"));
  for (const auto& [name, bytes] : nodes) writeFile(dir.file(name), bytes);
  std::string program = dir.file("nodediff");
  Launch how{.out = Launch::Out::kPipe};
  how.exec = [&] {
    signal(SIGHUP, SIG_IGN);
    char* argv[] = {program.data(), const_cast<char*>("-k"), nullptr};
    execv(argv[0], argv);
    _exit(102);
  };
  TempDir capture;
  Started started = startProgram(program, {"-k"}, dir.path, how, capture);
  ASSERT_GT(started.pid, 0);
  const std::string newName = "nodediff.sav." + std::to_string(started.pid) + ".new";
  // Waits (the suite's timeout bounds it) for the run to sleep in its
  // write with the new file made.
  while (!std::filesystem::exists(dir.file(newName)) || processState(started.pid) != 'S') usleep(1000);
  ASSERT_EQ(kill(started.pid, SIGHUP), 0);
  std::string out;
  char buf[65536];
  for (ssize_t n; (n = read(started.readEnd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(started.readEnd);
  RunResult r = finishProgram(started);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(out.find("Known-good state kept"), std::string::npos);
  EXPECT_NE(readFile(dir.file("nodediff.sav")).find("two 3999"), std::string::npos);
  EXPECT_EQ(readFile(dir.file("nodediff.bak")), state);
  EXPECT_EQ(keepNames(dir), (std::set<std::string>{"nodediff.bak", "nodediff.sav"}));
}

}  // namespace

namespace {

// Memory that runs out at any moment of -k: limits from too little to
// start the compare to enough to keep, over nodes of long lines that the
// new state takes as it is written.
TEST(SafeReplaceMemory, KeepThatRunsOutOfMemoryAnywhereLeavesNoNewFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limits leave";
#endif
  TempDir dir;
  ASSERT_EQ(runCase({"", {"-k"}, kTwoNodes, kData, kBefore, "", "", 0}, dir).status, 0);
  const std::string state = readFile(dir.file("nodediff.sav"));
  Files nodes = {{"N1/PCBOARD.DAT", ""}, {"N2/PCBOARD.DAT", ""}};
  for (int line = 0; line < 8; ++line) {
    nodes[0].second += std::string(256 << 10, static_cast<char>('a' + line)) + "\r\n";
    nodes[1].second += std::string(256 << 10, static_cast<char>('a' + line)) + "\r\n";
  }
  for (const auto& [name, bytes] : nodes) writeFile(dir.file(name), bytes);
  int failed = 0, kept = 0;
  for (long kib = 2048; kib <= 16384 && kept == 0; kib += 128) {
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    RunResult r = run(dir.file("nodediff"), {"-k"}, dir.path,
                      {.maxAddressSpace = static_cast<uint64_t>(kib) << 10, .unwrapped = true});
    if (r.status == 127 || r.err.find("error while loading") != std::string::npos ||
        r.err.find("cannot allocate TLS") != std::string::npos) {
      continue;
    }
    if (r.status == 0) {
      ++kept;
    } else {
      EXPECT_EQ(r.err, std::string("Fatal error - can't allocate memory\n") + kAbnormal);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(readFile(dir.file("nodediff.sav")), state);
      ++failed;
    }
    std::set<std::string> names = keepNames(dir);
    names.erase("nodediff.bak");
    EXPECT_EQ(names, (std::set<std::string>{"nodediff.sav"}));
  }
  EXPECT_GT(failed, 0);
  EXPECT_EQ(kept, 1);
}

}  // namespace
