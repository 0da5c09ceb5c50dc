// The built program run as a user runs it, on what only POSIX systems
// have: devices, /proc, file and memory limits, FIFOs, links, signals.
#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "end_to_end_test.h"
#include "test_util_posix.h"

namespace {

// "./" 3000 times and N2/PCBOARD.DAT: 6,014 bytes.
const std::string kDotted6014 = replaced(std::string(3000, '#'), "#", "./") + "N2/PCBOARD.DAT";

// Devices of POSIX systems, and their limits of names.
const EndToEndCase kPosixCases[] = {
    {"DeviceIsNoNodeFile", {}, "1:N2/PCBOARD.DAT\n2:/dev/null\n", kData, {{"N2/PCBOARD.DAT", "x\n"}},
     kNothing, std::string("Fatal error - can't open PCBOARD.DAT file - '/dev/null'\n") + kAbnormal, 1},
    {"EndlessDeviceIsNoNodeFile", {}, "1:/dev/zero\n", kData, {}, kNothing,
     std::string("Fatal error - can't open PCBOARD.DAT file - '/dev/zero'\n") + kAbnormal, 1},
    // More than PATH_MAX bytes, though it folds into a short name.
    {"NameOfPathMaxBytesOrMoreIsAnInvalidFilename", {}, "1:N1/PCBOARD.DAT\n2:" + kDotted6014 + "\n", kData, kTwoEqual,
     kNothing, "Fatal error - invalid filename - '" + kDotted6014 + "'\n" + kAbnormal, 1},
};

INSTANTIATE_TEST_SUITE_P(PosixCases, EndToEnd, testing::ValuesIn(kPosixCases), caseName);

TEST(EndToEndOutput, FullDiskOnStandardOutputFailsTheRun) {
  TempDir dir;
  RunResult r = runCase({"", {}, kTwoNodes, kData, {{"N1/PCBOARD.DAT", "x\n"}, {"N2/PCBOARD.DAT", "y\n"}}, "", "", 0},
                        dir, {.out = Launch::Out::kFile, .path = "/dev/full"});
  EXPECT_EQ(r.err, std::string("Fatal error - can't write to standard output\n") + kAbnormal);
  EXPECT_EQ(r.status, 1);
}

TEST(EndToEndErrors, UnreadableConfigurationIsNotAnEmptyOne) {
  SKIP_WITHOUT_PROC_MEM();
  TempDir dir;
  std::string program = installProgram(dir.path);
  // The program's own memory at offset 0 cannot be read (EIO). The
  // configuration is named by the link's target, /proc/PID/mem.
  std::filesystem::create_symlink("/proc/self/mem", dir.file("nodediff.cfg"));
  // -s says why, as the system words it.
  for (const char* mode : {"", "-s"}) {
    SCOPED_TRACE(mode);
    std::vector<std::string> args;
    if (*mode != '\0') args.push_back(mode);
    RunResult r = run(program, args, dir.path);
    // The rest of the configuration is unknown, and may name the file that
    // standard output is: nothing held is written.
    EXPECT_EQ(r.out, "");
    const std::string before = "Fatal error - can't read configuration file - '/proc/";
    const std::string after = std::string(*mode != '\0' ? "/mem' - Input/output error\n" : "/mem'\n") + kAbnormal;
    EXPECT_EQ(r.err.substr(0, before.size()), before) << r.err;
    EXPECT_TRUE(r.err.ends_with(after)) << r.err;
    EXPECT_EQ(r.status, *mode != '\0' ? 2 : 1);
  }
}

TEST(EndToEndErrors, ReadErrorAfterAFullTableIsAnUnreadableConfigurationNotTooManyNodes) {
  // 1000 entries, the most a table holds, and more after them: the read
  // that looks for more fails (EIO) where the 1000th entry ends. What
  // follows is unknown, so the run cannot say there are too many nodes, nor
  // that the table is whole.
  TempDir dir;
  std::string program = installProgram(dir.path);
  writeFile(dir.file("N1/PCBOARD.DAT"), "SYSOP\r\n");
  std::string config;
  for (int i = 1; i <= 1000; ++i) config += std::to_string(i) + ":N1/PCBOARD.DAT\r\n";
  const size_t full = config.size();
  config += "1001:N1/PCBOARD.DAT\r\n";
  writeFile(dir.file("nodediff.cfg"), config);
  RunResult whole = run(program, {}, dir.path);
  EXPECT_EQ(whole.err, "Fatal error - more than 1000 nodes in configuration file\n" + std::string(kAbnormal));
  for (size_t after : {full, full - 2}) {
    SCOPED_TRACE(after);
    RunResult r;
    {
      FailingReads failing(dir.file("nodediff.cfg"), after);
      r = run(program, {}, dir.path);
    }
    // The listing is held back: it might name standard output's file.
    EXPECT_TRUE(r.out.empty()) << r.out.size() << " bytes written";
    EXPECT_EQ(r.err, withDir("Fatal error - can't read configuration file - '<dir>/nodediff.cfg'\n", dir.path) + kAbnormal);
    EXPECT_EQ(r.status, 1);
  }
}

// Runs the program with at most maxFiles open descriptors.
RunResult runWithFileLimit(int maxFiles, const std::string& program, const std::vector<std::string>& args,
                           const std::string& cwd) {
  return run(program, args, cwd, {.maxOpenFiles = maxFiles, .unwrapped = true});
}

// Writes nodes N1 to Ncount, node i's PCBOARD.DAT holding contents(i), and
// the configuration that lists them.
void installNodes(const TempDir& dir, int count, const std::function<std::string(int)>& contents) {
  std::string cfg;
  for (int i = 1; i <= count; ++i) {
    std::string name = "N" + std::to_string(i) + "/PCBOARD.DAT";
    writeFile(dir.file(name), contents(i));
    cfg += std::to_string(i) + ":" + name + "\r\n";
  }
  writeFile(dir.file("nodediff.cfg"), cfg);
}

TEST(EndToEndScale, ThousandNodesInNormalModeKeepNoFileOpen) {
  TempDir dir;
  std::string program = installProgram(dir.path);
  installNodes(dir, 1000, [](int i) { return i == 500 ? "a\r\nB\r\n" : "a\r\nb\r\n"; });
  // Standard streams, the data file and one node file at a time.
  RunResult r = runWithFileLimit(6, program, {}, dir.path);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Line mismatch - line 2\n"), std::string::npos);
  EXPECT_NE(r.out.find("  499 => 'b'\n  500 => 'B'\n  501 => 'b'\n"), std::string::npos);
  EXPECT_NE(r.out.find(" 1000 => 'b'\n\n***  Compare completed  ***\n"), std::string::npos);
}

TEST(EndToEndScale, FastModeBeyondTheFileLimitCannotOpen) {
  TempDir dir;
  std::string program = installProgram(dir.path);
  installNodes(dir, 10, [](int) { return "a\r\n"; });
  RunResult fits = runWithFileLimit(20, program, {"-f"}, dir.path);
  EXPECT_EQ(fits.status, 0) << fits.err;
  // Three standard streams and the configuration leave room for four nodes.
  RunResult r = runWithFileLimit(8, program, {"-f"}, dir.path);
  EXPECT_EQ(r.err, "Fatal error - can't open PCBOARD.DAT file - '" + dir.file("N5/PCBOARD.DAT") + "'\n" + kAbnormal);
  EXPECT_EQ(r.status, 1);
}

TEST(EndToEndScale, ConfigurationAndDataFileAreClosedOnceRead) {
  // With exactly the descriptors a run holds at once, a configuration kept
  // open after the load, or a data file kept open after a description,
  // leaves the compare one short: a block without its description, or a
  // node file that cannot be reopened.
  const std::string expected =
      "    1 => <dir>/N1/PCBOARD.DAT\n    2 => <dir>/N2/PCBOARD.DAT\n\n"
      "Line matches  - line 1\n                one\n    1 => 'a'\n    2 => 'a'\n\n"
      "Line matches  - line 2\n                two\n    1 => 'b'\n    2 => 'b'\n\n"
      "Line mismatch - line 3\n                three\n    1 => '1'\n    2 => '2'\n\n"
      "***  Compare completed  ***\n";
  for (bool fastMode : {false, true}) {
    SCOPED_TRACE(fastMode ? "fast mode" : "normal mode");
    TempDir dir;
    std::string program = installProgram(dir.path);
    writeFile(dir.file("nodediff.dat"), "one\r\ntwo\r\nthree\r\n");
    installNodes(dir, 2, [](int i) { return "a\r\nb\r\n" + std::to_string(i) + "\r\n"; });
    // The standard streams, and during the load the configuration beside
    // one node file (normal mode) or every node file so far (fast mode).
    const int need = 3 + 1 + (fastMode ? 2 : 1);
    std::vector<std::string> args = {"-a"};
    if (fastMode) args.push_back("-f");
    RunResult r = runWithFileLimit(need, program, args, dir.path);
    EXPECT_EQ(maskDate(r.out), kBanner + systemForm(expected, dir.path));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The limit leaves nothing to spare.
    EXPECT_EQ(runWithFileLimit(need - 1, program, args, dir.path).status, 1);
  }
}

TEST(EndToEndErrors, FifoOrSocketIsNoNodeFileAndNeverWaitedOn) {
  const std::pair<const char*, std::function<bool(const std::string&)>> kinds[] = {
      {"fifo", [](const std::string& name) { return mkfifo(name.c_str(), 0600) == 0; }},
      {"socket", [](const std::string& name) {
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         if (name.size() >= sizeof addr.sun_path) return false;
         name.copy(addr.sun_path, name.size());
         int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
         if (fd >= 0) close(fd);
         return bound;
       }},
  };
  for (const auto& [kind, make] : kinds) {
    for (const char* mode : {"", "-f"}) {
      SCOPED_TRACE(std::string(kind) + " " + mode);
      TempDir dir;
      std::string program = installProgram(dir.path);
      writeFile(dir.file("nodediff.cfg"), "1:node\n");
      ASSERT_TRUE(make(dir.file("node")));
      std::vector<std::string> args;
      if (*mode != '\0') args.push_back(mode);
      RunResult r = run(program, args, dir.path);
      EXPECT_EQ(r.err, "Fatal error - can't open PCBOARD.DAT file - '" + dir.file("node") + "'\n" + kAbnormal);
      EXPECT_EQ(r.status, 1);
    }
  }
}

TEST(EndToEndErrors, ConfigurationLinkToANameNoSystemLooksUpIsNamedByTheLink) {
  // The target has a part longer than the system allows: it names no file
  // the sysop could make, and the message names the link itself.
  TempDir dir;
  std::string program = installProgram(dir.path);
  std::filesystem::create_symlink("missing/" + std::string(300, 'x') + "/nodediff.cfg", dir.file("nodediff.cfg"));
  RunResult r = run(program, {}, dir.path);
  EXPECT_EQ(r.err, "Fatal error - can't open configuration file - '" + dir.file("nodediff.cfg") +
                       "'\n" + kAbnormal);
  EXPECT_EQ(r.status, 1);
}

TEST(EndToEndErrors, LinkWhoseTargetRunsThroughAFileIsANameThatCannotBeOpened) {
  // The system says ENOTDIR for the target: a name it looks up and finds
  // nothing at, which the sysop can mend, not one it refuses to look up.
  TempDir dir;
  writeFile(dir.file("f"), "a file\n");
  std::filesystem::create_symlink("f/x", dir.file("bad"));
  EndToEndCase c = {"", {}, "1:bad\n2:N2/PCBOARD.DAT\n", kData, {{"N2/PCBOARD.DAT", "x\n"}}, "", "", 0};
  RunResult r = runCase(c, dir);
  // A load that fails leaves a file on standard output as it was.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Fatal error - can't open PCBOARD.DAT file - '" + dir.file("bad") + "'\n" + kAbnormal);
  EXPECT_EQ(r.status, 1);
}

TEST(EndToEndErrors, DataFileThatIsADeviceIsNotRead) {
  TempDir dir;
  std::filesystem::create_symlink("/dev/zero", dir.file("nodediff.dat"));
  EndToEndCase c = {"", {}, kTwoNodes, std::nullopt, {{"N1/PCBOARD.DAT", "x\n"}, {"N2/PCBOARD.DAT", "y\n"}}, "", "", 0};
  RunResult r = runCase(c, dir);
  EXPECT_EQ(maskDate(r.out), kBanner + systemForm(kTwoListed, dir.path) +
                                 "Line mismatch - line 1\n                << can't open data file >>\n"
                                 "    1 => 'x'\n    2 => 'y'\n\n" + kCompleted);
  EXPECT_EQ(r.status, 0);
}

TEST(EndToEndInstall, FilesAreFoundBesideTheRealProgramUnderItsOwnName) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("bin"));
  std::filesystem::create_directories(dir.file("work"));
  std::string program = installProgram(dir.path, "NODEDIFF.EXE");
  std::filesystem::create_symlink(program, dir.file("bin/nd"));
  writeFile(dir.file("NODEDIFF.CFG"), "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n");
  writeFile(dir.file("NODEDIFF.DAT"), "From the data file\n");
  writeFile(dir.file("work/N1/PCBOARD.DAT"), "x\n");
  writeFile(dir.file("work/N2/PCBOARD.DAT"), "y\n");
  // Started through a link from another directory: node names resolve
  // against the current directory, the configuration lies beside the binary.
  RunResult r = run(dir.file("bin/nd"), {}, dir.file("work"));
  EXPECT_EQ(maskDate(r.out), kBanner + systemForm("    1 => <dir>/work/N1/PCBOARD.DAT\n    2 => <dir>/work/N2/PCBOARD.DAT\n\n"
                                               "Line mismatch - line 1\n                From the data file\n"
                                               "    1 => 'x'\n    2 => 'y'\n\n", dir.path) + kCompleted);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

void installMismatch(const TempDir& dir, const std::string& program) {
  writeFile(program + ".cfg", "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n");
  writeFile(program + ".dat", "From the data file\n");
  writeFile(dir.file("N1/PCBOARD.DAT"), "x\n");
  writeFile(dir.file("N2/PCBOARD.DAT"), "y\n");
}

const char kMismatchReport[] =
    "    1 => <dir>/N1/PCBOARD.DAT\n    2 => <dir>/N2/PCBOARD.DAT\n\n"
    "Line mismatch - line 1\n                From the data file\n    1 => 'x'\n    2 => 'y'\n\n"
    "***  Compare completed  ***\n";

// Runs the program with at most the given address space (in KiB), as a
// machine short of memory would.
RunResult runWithMemoryLimit(long kib, const std::string& program, const std::string& cwd) {
  return run(program, {}, cwd, {.maxAddressSpace = static_cast<uint64_t>(kib) << 10, .unwrapped = true});
}

TEST(EndToEndErrors, RunningOutOfMemoryEndsTheRunInOrder) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
  const long kLimit = 16 * 1024;
  TempDir dir;
  std::string program = installProgram(dir.path);
  writeFile(dir.file("N1/PCBOARD.DAT"), "x\n");
  // The same limit leaves room for an ordinary run...
  writeFile(dir.file("nodediff.cfg"), "1:N1/PCBOARD.DAT\n");
  RunResult small = runWithMemoryLimit(kLimit, program, dir.path);
  EXPECT_EQ(small.err, "");
  EXPECT_EQ(small.status, 0);
  // ...but not for a name of 24 MiB.
  writeFile(dir.file("nodediff.cfg"), "1:N1/" + std::string(24 << 20, 'n') + "\n");
  RunResult r = runWithMemoryLimit(kLimit, program, dir.path);
  // Standard output, a file, was not yet known not to be a node file.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, std::string("Fatal error - can't allocate memory\n") + kAbnormal);
  EXPECT_EQ(r.status, 1);
}

TEST(EndToEndErrors, TightMemoryAtStartNeverEndsInTerminate) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limits leave";
#endif
  // Just above what the loader needs, the first allocation of the run fails
  // too; every limit at which the program starts must end in order.
  TempDir dir;
  std::string program = installProgram(dir.path);
  installMismatch(dir, program);
  int started = 0;
  for (long kib = 1024; kib <= 8192; kib += 16) {
    RunResult r = runWithMemoryLimit(kib, program, dir.path);
    // Too little for the dynamic loader: the program never ran.
    if (r.status == 127 || r.err.find("error while loading") != std::string::npos ||
        r.err.find("cannot allocate TLS") != std::string::npos) {
      continue;
    }
    ++started;
    ASSERT_TRUE(r.status == 0 || r.status == 1) << kib << " KiB: status " << r.status << ", " << r.err;
    if (r.status == 0) break;
    EXPECT_EQ(maskDate(r.out), kBanner) << kib << " KiB";
    EXPECT_EQ(r.err, std::string("Fatal error - can't allocate memory\n") + kAbnormal) << kib << " KiB";
  }
  EXPECT_GT(started, 0);
}

TEST(EndToEndErrors, RefusedFifoIsNeverOpened) {
  if (!std::filesystem::exists("/proc/self/stat")) GTEST_SKIP() << "needs Linux's /proc";
  // Opening a FIFO releases a writer that waits for a reader, and closing it
  // then leaves the writer a broken pipe; the same open and close of a
  // serial port named by mistake would toggle its modem lines.
  TempDir dir;
  std::string program = installProgram(dir.path);
  writeFile(dir.file("nodediff.cfg"), "1:node\n");
  std::string fifo = dir.file("node");
  pid_t writer = startWaitingFifoWriter(fifo);
  ASSERT_GE(writer, 0);
  RunResult r = run(program, {}, dir.path);
  EXPECT_EQ(r.err, "Fatal error - can't open PCBOARD.DAT file - '" + fifo + "'\n" + kAbnormal);
  EXPECT_TRUE(fifoWriterStillWaits(writer));
}

TEST(EndToEndOutput, ListingThatCannotBeWrittenEndsTheRunBeforeTheCompare) {
  SKIP_WITHOUT_PROC_MEM();
  // The first node's file loads but cannot be read: a compare, once
  // started, would say so. The listing of a thousand long names is more
  // than standard output holds before its first write, which fails.
  TempDir dir;
  std::string program = installProgram(dir.path);
  const std::string deep = std::string(200, 'd') + "/PCBOARD.DAT";
  writeFile(dir.file(deep), "x\r\n");
  std::string config = "1:/proc/self/mem\r\n";
  for (int i = 2; i <= 1000; ++i) config += std::to_string(i) + ":" + deep + "\r\n";
  writeFile(dir.file("nodediff.cfg"), config);
  RunResult r = run(program, {}, dir.path, {.out = Launch::Out::kFile, .path = "/dev/full"});
  EXPECT_EQ(r.err, std::string("Fatal error - can't write to standard output\n") + kAbnormal);
  EXPECT_EQ(r.status, 1);
}

TEST(EndToEndOutput, CompareStopsAtTheFirstWriteThatFails) {
  if (!std::filesystem::exists("/proc/self/stat")) GTEST_SKIP() << "needs Linux's /proc";
  // The program is held in a write to a full pipe while node 2's file goes
  // away, and then the pipe's reader: the write fails (SIGPIPE ignored). A
  // compare that went on would find the file gone.
  TempDir dir;
  std::string program = installProgram(dir.path);
  installNodes(dir, 2, [](int i) {
    std::string lines;
    for (int k = 0; k < 300000; ++k) lines += i == 1 ? "x\r\n" : "y\r\n";
    return lines;
  });
  TempDir capture;
  Started started =
      startProgram(program, {}, dir.path, {.out = Launch::Out::kPipe, .ignoreSigpipe = true}, capture);
  ASSERT_GE(started.pid, 0);
  pid_t pid = started.pid;
  int reader = started.readEnd;
  // Output in the pipe, and the program asleep: nothing but a write to the
  // full pipe makes it wait.
  for (;;) {
    int queued = 0;
    ASSERT_EQ(ioctl(reader, FIONREAD, &queued), 0);
    char state = processState(pid);
    ASSERT_NE(state, 'Z') << "the program ended before its report did";
    if (queued > 0 && state == 'S') break;
    sched_yield();
  }
  std::filesystem::remove(dir.file("N2/PCBOARD.DAT"));
  close(reader);
  RunResult r = finishProgram(started);
  // The reader has gone: the run ends quietly, and a step after the failed
  // write would have said that node 2's file is gone.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
}

TEST(EndToEndOutput, FileSizeLimitOnStandardOutputIsAWriteError) {
  TempDir dir;
  std::string program = installProgram(dir.path);
  installNodes(dir, 2, [](int) { return std::string(2000, 'a') + "\r\n"; });
  // 4 KiB of output, then the limit: the run is not killed by SIGXFSZ.
  RunResult r = run(program, {"-a"}, dir.path, {.maxFileSize = 8 * 512});
  EXPECT_EQ(r.err, std::string("Fatal error - can't write to standard output\n") + kAbnormal);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.size(), 8u * 512);
}

TEST(EndToEndOutput, ReaderThatGoesAwayEndsTheRunQuietlyWithStatus1NotBySigpipe) {
  // As for cat and diff: "nodediff | head" leaves no message behind; and
  // the status of a failed write, which a script can test, not a signal.
  TempDir dir;
  std::string program = installProgram(dir.path);
  installNodes(dir, 2, [](int) {
    std::string lines;
    for (int i = 0; i < 5000; ++i) lines += "same\r\n";
    return lines;
  });
  TempDir capture;
  Started started = startProgram(program, {"-a"}, dir.path, {.out = Launch::Out::kPipe}, capture);
  ASSERT_GE(started.pid, 0);
  // The report is far larger than a pipe holds: the program writes into a
  // pipe whose reader has gone, now or once the pipe is full.
  close(started.readEnd);
  int signal = 0;
  EXPECT_EQ(waitForExit(started.pid, &signal), 1);
  EXPECT_EQ(signal, 0);
  EXPECT_EQ(readFile(started.errPath), "");
}

TEST(EndToEndOutput, FatalErrorAfterTheReaderHasGoneStillWritesItsMessage) {
  // Standard output a pipe whose reader is gone before the program starts:
  // its listing is lost, quietly, and the load's failure at node 2 still
  // says what went wrong, with and without -s.
  struct Case {
    std::vector<std::string> args;
    std::string reason;
    int status;
  } cases[] = {{{}, "", 1}, {{"-s"}, " - No such file or directory", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "without -s" : "-s");
    TempDir dir;
    std::string program = installProgram(dir.path);
    writeFile(dir.file("nodediff.cfg"), "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n");
    writeFile(dir.file("N1/PCBOARD.DAT"), "x\r\n");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    std::vector<std::string> all = {program};
    all.insert(all.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    Launch how;
    how.exec = [&] {
      if (dup2(fds[1], 1) != 1) _exit(126);
      close(fds[1]);
      execv(argv[0], argv.data());
    };
    RunResult r = run(program, c.args, dir.path, how);
    close(fds[1]);
    EXPECT_EQ(r.err, "Fatal error - can't open PCBOARD.DAT file - '" + dir.file("N2/PCBOARD.DAT") + "'" + c.reason +
                         "\n" + kAbnormal);
    EXPECT_EQ(r.status, c.status);
  }
}

TEST(EndToEndOutput, LostStandardOutputIsReportedBesideALaterError) {
  TempDir dir;
  EndToEndCase c = {"", {}, "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n", kData, {{"N1/PCBOARD.DAT", "x\n"}}, "", "", 0};
  RunResult r = runCase(c, dir, {.out = Launch::Out::kFile, .path = "/dev/full"});
  EXPECT_EQ(r.err, systemForm("Fatal error - can't open PCBOARD.DAT file - '<dir>/N2/PCBOARD.DAT'\n"
                           "Fatal error - can't write to standard output\n", dir.path) + kAbnormal);
  EXPECT_EQ(r.status, 1);
}

// Starts the program in cwd by calling exec in a child process, with
// standard output and standard error captured.
RunResult runForked(const std::string& cwd, const std::function<void()>& exec) {
  return run("", {}, cwd, {.exec = exec});
}

TEST(EndToEndInstall, OwnPathComesFromTheSystemNotFromArgv0) {
  TempDir dir;
  std::string program = installProgram(dir.path);
  installMismatch(dir, program);
  // A decoy beside the directory that a misleading argv[0] names.
  writeFile(dir.file("decoy/nodediff.cfg"), "1:nowhere\n");
  for (const std::string& argv0 : std::vector<std::string>{"nodediff", dir.file("decoy/nodediff"), "x"}) {
    SCOPED_TRACE(argv0);
    RunResult r = runForked(dir.path, [&] {
      // The search for "nodediff" uses the PATH of the caller.
      setenv("PATH", (dir.path + ":/usr/bin:/bin").c_str(), 1);
      char* argv[] = {const_cast<char*>(argv0.c_str()), nullptr};
      execvp("nodediff", argv);
    });
    EXPECT_EQ(maskDate(r.out), kBanner + systemForm(kMismatchReport, dir.path));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

// True when a mount namespace with an empty /proc of its own can be made
// here (it needs root and unshare), as in a chroot without /proc.
[[maybe_unused]] bool procCanBeHidden() {
  return std::filesystem::exists("/usr/bin/unshare") &&
         run("/usr/bin/unshare", {"-m", "/bin/sh", "-c", "mount -t tmpfs none /proc"}, "/", {.unwrapped = true})
             .status == 0;
}

// Runs shell -c script, its $1... the args, in cwd without /proc.
// Skips a test of a system without /proc where none can be made here, or
// where the sanitizer's own start needs /proc.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNLESS_PROC_CAN_BE_HIDDEN() GTEST_SKIP() << "AddressSanitizer reads /proc itself"
#else
#define SKIP_UNLESS_PROC_CAN_BE_HIDDEN() \
  if (!procCanBeHidden()) GTEST_SKIP() << "cannot make a mount namespace here (needs root and unshare)"
#endif

RunResult runWithoutProc(const std::string& shell, const std::string& script, const std::vector<std::string>& args,
                         const std::string& cwd) {
  std::vector<std::string> all = {"-m", shell, "-c", "mount -t tmpfs none /proc && " + script, "sh"};
  all.insert(all.end(), args.begin(), args.end());
  return run("/usr/bin/unshare", all, cwd, {.unwrapped = true});
}

TEST(EndToEndInstall, WithoutProcTheProgramIsFoundOnPath) {
  SKIP_UNLESS_PROC_CAN_BE_HIDDEN();
  TempDir dir;
  std::filesystem::create_directory(dir.file("bin"));
  std::string program = installProgram(dir.file("bin"));
  installMismatch(dir, program);
  // A configuration in the current directory is no decoy for a bare name.
  writeFile(dir.file("nodediff.cfg"), "1:nowhere\n");
  RunResult r = runWithoutProc("/bin/sh", "PATH=\"$1:$PATH\" exec nodediff", {dir.file("bin")}, dir.path);
  EXPECT_EQ(maskDate(r.out), kBanner + systemForm(kMismatchReport, dir.path));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(EndToEndInstall, WithoutProcAnEmptyEntryOfPathIsTheCurrentDirectory) {
  SKIP_UNLESS_PROC_CAN_BE_HIDDEN();
  // As execvp reads PATH: an empty entry first, between two others, or last.
  for (const char* path : {":/nonexistent", "/nonexistent::/nonexistent-too", "/nonexistent:"}) {
    SCOPED_TRACE(path);
    TempDir dir;
    std::string program = installProgram(dir.path);
    installMismatch(dir, program);
    RunResult r = runWithoutProc("/bin/sh", "PATH=\"$1\" exec nodediff", {path}, dir.path);
    EXPECT_EQ(maskDate(r.out), kBanner + systemForm(kMismatchReport, dir.path));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(EndToEndInstall, WithoutProcThePathSearchSkipsWhatCannotBeExecuted) {
  SKIP_UNLESS_PROC_CAN_BE_HIDDEN();
  // Earlier on PATH than the program, each beside a configuration of its
  // own: a file of its name that may not be executed (by root neither: it
  // has no execute bit), and a directory of its name.
  TempDir dir;
  std::filesystem::create_directory(dir.file("bin"));
  std::string program = installProgram(dir.file("bin"));
  installMismatch(dir, program);
  writeFile(dir.file("plain/nodediff"), "#!/bin/sh\n");
  ASSERT_EQ(chmod(dir.file("plain/nodediff").c_str(), 0644), 0);
  std::filesystem::create_directories(dir.file("directory/nodediff"));
  for (const char* decoy : {"plain", "directory"}) writeFile(dir.file(std::string(decoy) + "/nodediff.cfg"), "1:nowhere\n");
  RunResult r = runWithoutProc("/bin/sh", "PATH=\"$1:$2:$3:$PATH\" exec nodediff",
                               {dir.file("plain"), dir.file("directory"), dir.file("bin")}, dir.path);
  EXPECT_EQ(maskDate(r.out), kBanner + systemForm(kMismatchReport, dir.path));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(EndToEndInstall, WithoutProcAProgramNotOnPathCannotFindItsFiles) {
  SKIP_UNLESS_PROC_CAN_BE_HIDDEN();
  TempDir dir;
  std::string program = installProgram(dir.path);
  installMismatch(dir, program);
  // Started by its full name under a bare argv[0] that PATH does not find.
  RunResult r = runWithoutProc("/bin/bash", "export PATH=/nonexistent; exec -a nodediff \"$1\"", {program}, dir.path);
  EXPECT_EQ(maskDate(r.out), kBanner);
  EXPECT_EQ(r.err, std::string("Fatal error - can't find the program's own path\n") + kAbnormal);
  EXPECT_EQ(r.status, 1);
}

TEST(EndToEndInstall, ProgramRemovedOrReplacedWhileRunningStillFindsItsFiles) {
  if (!std::filesystem::exists("/proc/self/exe")) GTEST_SKIP() << "needs Linux's /proc";
  const std::pair<const char*, std::function<void(const std::string&)>> changes[] = {
      {"removed", [](const std::string& p) { std::filesystem::remove(p); }},
      {"replaced", [](const std::string& p) {
         std::filesystem::copy_file(p, p + ".new");
         std::filesystem::rename(p + ".new", p);
       }},
      {"kept", [](const std::string&) {}},
      // Another file has taken the name that the system gives the removed
      // program: it is not the running program, and is not taken for it.
      {"removed beside a file of its deleted name", [](const std::string& p) {
         std::filesystem::remove(p);
         writeFile(p + " (deleted)", "another program\n");
         writeFile(p + " (deleted).cfg", "1:nowhere\n");
       }},
  };
  for (const auto& [what, change] : changes) {
    for (const char* name : {"nodediff", "nodediff (deleted)"}) {
      SCOPED_TRACE(std::string(what) + " " + name);
      TempDir dir;
      std::string program = installProgram(dir.path, name);
      installMismatch(dir, program);
      // The running program is the file as it was when it started.
      int fd = open(program.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      change(program);
      RunResult r = runForked(dir.path, [&] {
        char* argv[] = {const_cast<char*>(name), nullptr};
        fexecve(fd, argv, environ);
      });
      close(fd);
      EXPECT_EQ(maskDate(r.out), kBanner + systemForm(kMismatchReport, dir.path));
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
    }
  }
}

}  // namespace

namespace {

TEST(EndToEndInstall, OwnPathThatCannotBeFoundIsStatus2UnderSummary) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reads the program's own path itself, and says so when it cannot";
#endif
  // A program deeper than any name of the system reaches (PATH_MAX): the
  // system cannot give its path, nor can the current directory complete
  // the relative name it was started under. The switches are read first,
  // so that -s gives its own status to this error too.
  TempDir dir;
  const std::string part(200, 'd');
  std::vector<int> levels{open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  while (levels.size() * (part.size() + 1) < 6000) {
    ASSERT_EQ(mkdirat(levels.back(), part.c_str(), 0700), 0);
    levels.push_back(openat(levels.back(), part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(levels.back(), 0);
  }
  int deepest = levels.back();
  {
    std::string bytes = readFile(NODEDIFF_BINARY);
    int fd = openat(deepest, "nodediff", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"-s"}}) {
    SCOPED_TRACE(args.empty() ? "without -s" : "-s");
    std::vector<std::string> argvStrings{"./nodediff"};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    RunResult r = run("./nodediff", {}, dir.path, {.exec = [&] {
                        if (fchdir(deepest) == 0) execv(argv[0], argv.data());
                      }});
    EXPECT_EQ(r.err, std::string("Fatal error - can't find the program's own path\n") + kAbnormal);
    EXPECT_EQ(r.status, args.empty() ? 1 : 2);
  }
  // What the directory's own removal cannot reach, by names that it can.
  unlinkat(deepest, "nodediff", 0);
  for (size_t i = levels.size() - 1; i > 0; --i) {
    close(levels[i]);
    unlinkat(levels[i - 1], part.c_str(), AT_REMOVEDIR);
  }
  close(levels[0]);
}

}  // namespace
