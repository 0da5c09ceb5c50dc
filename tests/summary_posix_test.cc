// The summary report (-s) where POSIX shows what the shared tests cannot: it
// reads in the mode it was asked for (in fast mode the node files opened by
// the load are read to their end, in normal mode every line is read from a
// file opened anew by its name), it stops when its output is lost, and a
// reader of standard output that goes away ends it with status 2.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "end_to_end_test.h"
#include "test_util_posix.h"

namespace {

struct PipedRun {
  std::string out;
  std::string err;
  int status = -1;
};

// Runs the program with standard output on a pipe. The pipe and standard
// output's own buffer hold far less than the report, so once the first byte
// has come the program is still in its compare, and can go no further than
// the pipe lets it until the rest is read: midway is called there.
template <typename Midway>
PipedRun runPiped(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                  Midway midway) {
  PipedRun result;
  TempDir capture;
  Started started = startProgram(program, args, cwd, {.out = Launch::Out::kPipe}, capture);
  if (started.pid < 0) return result;
  char buf[65536];
  ssize_t n = read(started.readEnd, buf, 1);
  if (n == 1) {
    result.out.append(buf, 1);
    midway();
  }
  while ((n = read(started.readEnd, buf, sizeof buf)) > 0) result.out.append(buf, static_cast<size_t>(n));
  close(started.readEnd);
  RunResult finished = finishProgram(started);
  result.status = finished.status;
  result.err = finished.err;
  return result;
}

TEST(SummaryModes, FastModeReadsTheFilesItOpenedNormalModeReopensThem) {
  // Some 5 MB of report: every line differs, with an empty data file.
  std::string one, two;
  for (int line = 1; line <= 10000; ++line) {
    one += std::string(200, 'a') + "\r\n";
    two += std::string(200, 'b') + "\r\n";
  }
  for (bool fastMode : {false, true}) {
    TempDir dir;
    std::string program = installProgram(dir.path);
    writeFile(dir.file("nodediff.cfg"), "1:N1/PCBOARD.DAT\r\n2:N2/PCBOARD.DAT\r\n");
    writeFile(dir.file("nodediff.dat"), "");
    writeFile(dir.file("N1/PCBOARD.DAT"), one);
    writeFile(dir.file("N2/PCBOARD.DAT"), two);
    std::vector<std::string> args{"-s"};
    if (fastMode) args.push_back("-f");
    std::string removed = dir.file("N2/PCBOARD.DAT");
    PipedRun r = runPiped(program, args, dir.path, [&] { ASSERT_EQ(unlink(removed.c_str()), 0); });
    if (fastMode) {
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.out.find("Summary - unexpected differences: 10000, expected per-node differences: 0, early ends: 0, "
                               "per-node conflicts: 0, configuration problems: 0, drift: not checked\n"),
                std::string::npos);
    } else {
      EXPECT_EQ(r.err, "Fatal error - can't reopen PCBOARD.DAT file - '" + removed + "' - No such file or directory\n" +
                           kAbnormal);
      EXPECT_EQ(r.status, 2);
    }
  }
}

TEST(SummaryStatuses, RunningOutOfMemoryIsStatus2) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
  TempDir dir;
  std::string program = installProgram(dir.path);
  writeFile(dir.file("N1/PCBOARD.DAT"), "x\n");
  // A name of 24 MiB in 16 MiB of address space.
  writeFile(dir.file("nodediff.cfg"), "1:N1/" + std::string(24 << 20, 'n') + "\n");
  RunResult r = run(program, {"-s"}, dir.path, {.maxAddressSpace = 16384 << 10, .unwrapped = true});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, std::string("Fatal error - can't allocate memory\n") + kAbnormal);
  EXPECT_EQ(r.status, 2);
}

TEST(SummaryModes, LostStandardOutputStopsTheCompareAtOnce) {
  // Normal mode opens a node file once per line: the opens counted after
  // the run tell how far it read. Standard output's buffer fills, and its
  // first write fails, long before the last line. Closes are watched too,
  // because a run of identical events would be merged into one.
  const int kLines = 5000;
  std::string one, two;
  for (int line = 1; line <= kLines; ++line) {
    one += std::string(200, 'a') + "\r\n";
    two += std::string(200, 'b') + "\r\n";
  }
  TempDir dir;
  std::string program = installProgram(dir.path);
  writeFile(dir.file("nodediff.cfg"), "1:N1/PCBOARD.DAT\r\n2:N2/PCBOARD.DAT\r\n");
  writeFile(dir.file("N1/PCBOARD.DAT"), one);
  writeFile(dir.file("N2/PCBOARD.DAT"), two);
  int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.file("N2/PCBOARD.DAT").c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
  RunResult r = run(program, {"-s"}, dir.path, {.out = Launch::Out::kFile, .path = "/dev/full"});
  long opens = 0;
  bool overflow = false;
  alignas(inotify_event) char buf[65536];
  for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;) {
    for (char* p = buf; p < buf + n;) {
      auto* e = reinterpret_cast<inotify_event*>(p);
      if (e->mask & IN_Q_OVERFLOW) overflow = true;
      if (e->mask & IN_OPEN) ++opens;
      p += sizeof(inotify_event) + e->len;
    }
  }
  close(watch);
  EXPECT_EQ(r.err, std::string("Fatal error - can't write to standard output - No space left on device\n") + kAbnormal);
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(overflow);
  EXPECT_GT(opens, 0);
  EXPECT_LT(opens, kLines / 2);
}

TEST(SummaryEndToEndPosix, FullDiskIsStatus2) {
  // A report that fits standard output's buffer, whose loss shows at the
  // end of the run, and one far larger, whose loss the compare finds.
  std::string one, two;
  for (int line = 1; line <= 400; ++line) {
    one += std::string(200, 'a') + "\r\n";
    two += std::string(200, 'b') + "\r\n";
  }
  struct {
    const char* name;
    std::string first, second;
    const char* data;
  } cases[] = {
      {"small", "a\n", "b\n", "Serial port (differs per node)\n"},
      {"large", one, two, nullptr},
  };
  for (const auto& c : cases) {
    for (bool fastMode : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (fastMode ? " fast" : " normal"));
      TempDir dir;
      std::string program = installProgram(dir.path);
      writeFile(dir.file("nodediff.cfg"), "1:N1/PCBOARD.DAT\r\n2:N2/PCBOARD.DAT\r\n");
      if (c.data != nullptr) writeFile(dir.file("nodediff.dat"), c.data);
      writeFile(dir.file("N1/PCBOARD.DAT"), c.first);
      writeFile(dir.file("N2/PCBOARD.DAT"), c.second);
      std::vector<std::string> args{"-s"};
      if (fastMode) args.push_back("-f");
      RunResult r = run(program, args, dir.path, {.out = Launch::Out::kFile, .path = "/dev/full"});
      EXPECT_EQ(r.err, std::string("Fatal error - can't write to standard output - No space left on device\n") + kAbnormal);
      EXPECT_EQ(r.status, 2);
    }
  }
}

TEST(SummaryEndToEndPosix, ReaderThatGoesAwayIsStatus2NotSigpipe) {
  // A script tells "nodes differ" (1) from "nodediff failed" (2); a death by
  // SIGPIPE is neither, even where the shell that started the program lets
  // the signal end it.
  TempDir dir;
  std::string program = installProgram(dir.path);
  std::string same;
  for (int i = 0; i < 5000; ++i) same += "same\r\n";
  writeFile(dir.file("N1/PCBOARD.DAT"), same);
  writeFile(dir.file("N2/PCBOARD.DAT"), same);
  writeFile(dir.file("nodediff.cfg"), "1:N1/PCBOARD.DAT\r\n2:N2/PCBOARD.DAT\r\n");
  TempDir capture;
  Started started = startProgram(program, {"-a", "-s"}, dir.path, {.out = Launch::Out::kPipe}, capture);
  ASSERT_GE(started.pid, 0);
  // The report of 5000 matching lines is far larger than a pipe holds: the
  // program writes into a pipe whose reader has gone, now or once it is full.
  close(started.readEnd);
  RunResult r = finishProgram(started);
  EXPECT_EQ(r.status, 2);
  // Quietly: the reader has all it wanted.
  EXPECT_EQ(r.err, "");
}

TEST(SummaryUnopenedNode, EveryReasonANodeFileDoesNotOpenIsTheSystemsOrTheProgramsOwn) {
  // Node 2's file as it cannot be opened, read as a user who is not root:
  // the reason is the system's, or the program's own refusal of what is
  // no regular file; nodes 1 and 3 are compared all the same.
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> make;
    std::string file;  // node 2's, as listed
    std::string reason;
  } cases[] = {
      {"no read permission",
       [](const TempDir& dir) {
         writeFile(dir.file("N2/PCBOARD.DAT"), "a\r\n");
         ASSERT_EQ(chmod(dir.file("N2/PCBOARD.DAT").c_str(), 0200), 0);
       },
       "N2/PCBOARD.DAT", "Permission denied"},
      {"a FIFO", [](const TempDir& dir) { ASSERT_EQ(mkfifo(dir.file("N2").c_str(), 0600), 0); }, "N2",
       "not a regular file"},
      {"a name through a file", [](const TempDir& dir) { writeFile(dir.file("N2"), "a\r\n"); }, "N2/PCBOARD.DAT",
       "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    installProgram(dir.path);
    writeFile(dir.file("nodediff.cfg"), "1:N1/PCBOARD.DAT\n2:" + c.file + "\n3:N3/PCBOARD.DAT\n");
    writeFile(dir.file("nodediff.dat"), "Sysop name\n");
    writeFile(dir.file("N1/PCBOARD.DAT"), "a\r\n");
    writeFile(dir.file("N3/PCBOARD.DAT"), "b\r\n");
    c.make(dir);
    RunResult r = runAsUser(dir.file("nodediff"), {"-s"}, dir.path);
    EXPECT_NE(r.out.find("    2 => " + dir.file(c.file) + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Line mismatch - line 1\n                Sysop name\n    1 => 'a'\n    3 => 'b'\n\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("configuration problems: 1, drift: not checked\n    configuration: node 2 can't be opened - '" +
                         dir.file(c.file) +
                         "' - " + c.reason + "\n    line 1: no majority\n\n" + kCompleted),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 2);
  }
}

TEST(SummaryDataFile, ReadThatFailsPartWayLeavesNoMarkers) {
  // Line 1 and its markers lie in the bytes that can be read; the read
  // fails in line 2. The markers read before the failure must not count
  // while those after it are lost: no line is expected to differ, the
  // yes/no line included, the line that cannot be read says so, and the
  // summary says why.
  const std::string line1 = "Run as a closed board (yes/no) (differs per node)\r\n";
  EndToEndCase c{"", {"-s"}, "1:N1/PCBOARD.DAT\r\n2:N2/PCBOARD.DAT\r\n",
                 line1 + "Serial port (differs per node)\r\n",
                 {{"N1/PCBOARD.DAT", "-1\r\nCOM1\r\n"}, {"N2/PCBOARD.DAT", "0\r\nCOM2\r\n"}}, "", "", 0};
  const std::string expected =
      "    1 => <dir>/N1/PCBOARD.DAT\n    2 => <dir>/N2/PCBOARD.DAT\n\n"
      "Line mismatch - line 1\n                Run as a closed board (yes/no) (differs per node)\n"
      "    1 => '-1'\n    2 => '0'\n\n"
      "Line mismatch - line 2\n                << can't read data file >>\n"
      "    1 => 'COM1'\n    2 => 'COM2'\n\n"
      "Summary - unexpected differences: 2, expected per-node differences: 0, early ends: 0, per-node conflicts: 0, "
      "configuration problems: 1, drift: not checked\n"
      "    configuration: data file can't be read - '<dir>/nodediff.dat' - Input/output error\n"
      "    line 1: no majority\n    line 2: no majority\n\n"
      "***  Compare completed  ***\n";
  for (bool fastMode : {false, true}) {
    SCOPED_TRACE(fastMode ? "fast mode" : "normal mode");
    TempDir dir;
    EndToEndCase run = c;
    if (fastMode) run.args.push_back("-f");
    RunResult r;
    {
      FailingReads failing(dir.file("nodediff.dat"), line1.size() + 3);
      r = runCase(run, dir);
    }
    EXPECT_EQ(maskDate(r.out), kBanner + withDir(expected, dir.path));
    EXPECT_EQ(r.err, "");
    // The check ran without the rules of its markers: it is incomplete.
    EXPECT_EQ(r.status, 2);
  }
}

}  // namespace
