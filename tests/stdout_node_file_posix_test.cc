// Nothing of the run reaches a file that the run reads, by the routes that
// only POSIX systems can make: memory limits, closed descriptors, /proc,
// pipes, FIFOs.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fatal_record.h"
#include "stdout_node_file_test.h"
#include "test_util_posix.h"

RunResult runWithStderrInto(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                            const std::string& errPath, bool nullOut) {
  Launch how;
  how.out = nullOut ? Launch::Out::kNull : Launch::Out::kCapture;
  how.maxFileSize = kMaxReportFile;
  std::vector<std::string> argvStrings{program};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  how.exec = [&] {
    int fd = open(errPath.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0 || dup2(fd, 2) != 2) _exit(126);
    std::vector<char*> argv;
    for (std::string& a : argvStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
  };
  return run(program, args, cwd, how);
}

namespace {

// "nodediff >> path 2>&1".
RunResult runWithBothInto(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                          const std::string& path) {
  Launch how;
  how.maxFileSize = kMaxReportFile;
  std::vector<std::string> argvStrings{program};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  how.exec = [&] {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0 || dup2(fd, 1) != 1 || dup2(fd, 2) != 2) _exit(126);
    std::vector<char*> argv;
    for (std::string& a : argvStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
  };
  return run(program, args, cwd, how);
}

TEST_F(StdoutNodeFile, BothStreamsOnOneFileTheRunReadsGetNotAByteOfTheRun) {
  // "nodediff >> nodediff.sav 2>&1": standard output's file is found first,
  // and its refusal, which would go to standard error, is that file too: it
  // goes nowhere, or the next run would find the file damaged.
  const std::string config = kConfigName;
  const std::string data = config.substr(0, config.size() - 3) + "dat";
  const std::string state = config.substr(0, config.size() - 3) + "sav";
  writeFile(dir_.file(data), "Sysop's name\r\n");
  configure("1:N1/PCBOARD.DAT\r\n2:N2/PCBOARD.DAT\r\n");
  writeFile(dir_.file("report.txt"), "");
  ASSERT_EQ(run({"-k"}, dir_.file("report.txt")).status, 0);
  const struct {
    std::string file;
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {"N1/PCBOARD.DAT", {"-s"}, 2}, {config, {"-s"}, 2}, {data, {"-s"}, 2},  {state, {"-s"}, 2},
      {state, {"-k"}, 2},            {state, {"-j"}, 2},  {"N1/PCBOARD.DAT", {"-a"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + " " + c.args[0]);
    configure("1:N1/PCBOARD.DAT\r\n2:N2/PCBOARD.DAT\r\n");
    std::string before = readFile(dir_.file(c.file));
    RunResult r = runWithBothInto(program_, c.args, dir_.path, dir_.file(c.file));
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(unchanged(c.file, before));
  }
}

TEST_F(StdoutNodeFile, ANameThatOpensOtherwiseThanListedIsStillTheListedFile) {
  // "N2/PCBOARD.DAT/../PCBOARD.DAT" opens nothing (a file used as a
  // directory), yet the listing shows it as N2/PCBOARD.DAT, the file the
  // sysop knows as that node's: whether it fails or a later entry does,
  // nothing of the run reaches it. (Windows opens every name as it lists it.)
  const std::string otherwise = "N2/PCBOARD.DAT/../PCBOARD.DAT";
  struct {
    const char* what;
    std::string config;
    std::string err;
  } cases[] = {
      {"the entry that fails", "1:N1/PCBOARD.DAT\r\n2:" + otherwise + "\r\n",
       "Fatal error - can't open PCBOARD.DAT file - '<dir>/N2/PCBOARD.DAT'\n"},
      {"a later entry", "1:N1/PCBOARD.DAT\r\n2:N9/PCBOARD.DAT\r\n3:" + otherwise + "\r\n",
       "Fatal error - can't open PCBOARD.DAT file - '<dir>/N9/PCBOARD.DAT'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    configure(c.config);
    RunResult r = run({"-a"}, dir_.file("N2/PCBOARD.DAT"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, withDir(c.err + kAbnormal, dir_.path));
    EXPECT_TRUE(unchanged("N2/PCBOARD.DAT", kNode2Dat));
  }
}

TEST_F(StdoutNodeFile, ALaterWordIsTakenForTheFileItIsMeantFor) {
  // After an invalid token the rest of the configuration is not looked at,
  // and the listing held so far is dropped: a name too long for the system
  // to look up that means N2's file, or a name with colons of its own.
  std::string dots;
  for (int i = 0; i < 3000; ++i) dots += "./";
  writeFile(dir_.file("N2/PC:BOARD.DAT"), kNode2Dat);
  const std::pair<std::string, std::string> cases[] = {{dots + "N2/PCBOARD.DAT", "N2/PCBOARD.DAT"},
                                                       {"N2/PC:BOARD.DAT", "N2/PC:BOARD.DAT"}};
  for (const auto& [node, file] : cases) {
    SCOPED_TRACE(file);
    configure("1:N1/PCBOARD.DAT bogus 2:" + node + "\r\n");
    RunResult r = run({"-a"}, dir_.file(file));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("Fatal error - invalid line in configuration file - line 1\n") + kAbnormal);
    EXPECT_TRUE(unchanged(file, kNode2Dat));
  }
}

TEST_F(StdoutNodeFile, RunningOutOfMemoryInTheLoadWritesNothingIntoTheNodeFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
  // A name of 8 MiB in 16 MiB of address space, between two nodes, the
  // second of them standard output.
  std::string huge;
  for (int i = 0; i < (4 << 20); ++i) huge += "./";
  configure("1:N1/PCBOARD.DAT\r\n2:" + huge + "N1/PCBOARD.DAT\r\n3:N2/PCBOARD.DAT\r\n");
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-s"}, {"-f"}}) {
    SCOPED_TRACE(args.empty() ? "" : args[0]);
    RunResult r = ::run(program_, args, dir_.path,
                        {.out = Launch::Out::kAppend,
                         .path = dir_.file("N2/PCBOARD.DAT"),
                         .maxAddressSpace = 16000 << 10,
                         .unwrapped = true});
    EXPECT_EQ(r.err, std::string("Fatal error - can't allocate memory\n") + kAbnormal);
    EXPECT_EQ(r.status, args == std::vector<std::string>{"-s"} ? 2 : 1);
    EXPECT_TRUE(unchanged("N2/PCBOARD.DAT", kNode2Dat));
  }
}

TEST_F(StdoutNodeFile, UnreadableConfigurationWritesNothingIntoAFileItCouldName) {
  SKIP_WITHOUT_PROC_MEM();
  // The rest of a configuration that cannot be read is unknown: it could
  // name any file.
  std::filesystem::remove(dir_.file(kConfigName));
  std::filesystem::create_symlink("/proc/self/mem", dir_.file(kConfigName));
  RunResult r = run({}, dir_.file("N2/PCBOARD.DAT"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Fatal error - can't read configuration file - '/proc/"), std::string::npos) << r.err;
  EXPECT_TRUE(unchanged("N2/PCBOARD.DAT", kNode2Dat));
}

TEST_F(StdoutNodeFile, ClosedStandardOutputIsALostReportNotTheConfiguration) {
  // Closed, standard output's descriptor is the first one the run opens:
  // the configuration's. A configuration that names itself is then a
  // configuration like any other.
  for (const std::string& node : {std::string(kConfigName), std::string("N1/PCBOARD.DAT")}) {
    SCOPED_TRACE(node);
    configure("1:" + node + "\r\n");
    RunResult r = ::run(program_, {"-a"}, dir_.path, {.out = Launch::Out::kClosed});
    EXPECT_EQ(r.err, std::string("Fatal error - can't write to standard output\n") + kAbnormal);
    EXPECT_EQ(r.status, 1);
  }
}

TEST_F(StdoutNodeFile, ListingReachesAPipeWhileTheLoadRuns) {
  // Only a regular file can be a node file: a pipe gets the listing as it
  // comes. The listing is far more than the pipe and the output buffer
  // hold, so once its first byte has come the load is still at an early
  // node; node 1000's file, removed then, cannot be opened by the load.
  std::string deep;
  for (int i = 0; i < 4; ++i) deep += std::string(200, static_cast<char>('a' + i)) + "/";
  writeFile(dir_.file(deep + "PCBOARD.DAT"), kNode1Dat);
  std::string config;
  for (int i = 1; i < 1000; ++i) config += std::to_string(i) + ":" + deep + "PCBOARD.DAT\r\n";
  configure(config + "1000:N2/PCBOARD.DAT\r\n");
  TempDir capture;
  Started started = startProgram(program_, {}, dir_.path, {.out = Launch::Out::kPipe}, capture);
  ASSERT_GE(started.pid, 0);
  char buf[65536];
  ssize_t first = read(started.readEnd, buf, 1);
  std::filesystem::remove(dir_.file("N2/PCBOARD.DAT"));
  while (read(started.readEnd, buf, sizeof buf) > 0) {
  }
  close(started.readEnd);
  RunResult r = finishProgram(started);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(r.err, systemForm("Fatal error - can't open PCBOARD.DAT file - '<dir>/N2/PCBOARD.DAT'\n", dir_.path) +
                       kAbnormal);
  EXPECT_EQ(r.status, 1);
}

TEST_F(StdoutNodeFile, FifoAsDataFileOrConfigurationIsNeverOpened) {
  if (!std::filesystem::exists("/proc/self/stat")) GTEST_SKIP() << "needs Linux's /proc";
  // Opening a FIFO releases a writer that waits for a reader. Should the
  // program wait on one itself, its own alarm ends it.
  const std::string config = kConfigName;
  const std::string data = config.substr(0, config.size() - 3) + "dat";
  for (const std::string& fifoName : {data, config}) {
    SCOPED_TRACE(fifoName);
    std::filesystem::remove(dir_.file(data));
    configure("1:N1/PCBOARD.DAT\r\n2:N2/PCBOARD.DAT\r\n");
    std::string fifo = dir_.file(fifoName);
    std::filesystem::remove(fifo);
    pid_t writer = startWaitingFifoWriter(fifo);
    ASSERT_GE(writer, 0);
    RunResult r = ::run(program_, {}, dir_.path, {.alarmSeconds = 10});
    if (fifoName == data) {
      EXPECT_NE(r.out.find("<< can't open data file >>"), std::string::npos) << r.out;
      EXPECT_EQ(r.status, 0);
    } else {
      EXPECT_EQ(r.err, "Fatal error - can't open configuration file - '" + fifo + "'\n" + kAbnormal);
      EXPECT_EQ(r.status, 1);
    }
    EXPECT_TRUE(fifoWriterStillWaits(writer));
    std::filesystem::remove(fifo);
  }
}

}  // namespace
