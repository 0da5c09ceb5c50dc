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

#include "stdout_node_file_test.h"
#include "test_util_posix.h"

std::string nameTakenOtherwise(const std::string&) { return "N2/PCBOARD.DAT/../PCBOARD.DAT"; }

namespace {

const char kAbnormal[] = "***  Abnormal program end  ***\n";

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
    Launch how;
    how.out = Launch::Out::kAppend;
    how.path = dir_.file("N2/PCBOARD.DAT");
    how.maxAddressSpace = 16000 << 10;
    RunResult r = runLaunched(program_, args, dir_.path, how);
    EXPECT_EQ(r.err, std::string("Fatal error - can't allocate memory\n") + kAbnormal);
    EXPECT_EQ(r.status, args == std::vector<std::string>{"-s"} ? 2 : 1);
    EXPECT_TRUE(unchanged("N2/PCBOARD.DAT", kNode2));
  }
}

TEST_F(StdoutNodeFile, MemoryForALongNameIsReportedAsSuchWhileTheListingIsHeld) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limits leave";
#endif
  // A name of millions of characters, which the load reads, folds and then
  // copies for its row. At the lowest limit that leaves room for folding
  // it, the copy is what fails, and says so: what keeps the held listing
  // out of standard output's file must not ask for memory of its own first.
  // Large blocks come from the system each time and go back at once (a
  // fixed threshold of the C library's allocator), so that the memory a
  // step needs is the memory it holds; where the room for the copy ends
  // still depends on how the strings grow, so a few lengths are tried.
  const std::string allocation = std::string("Fatal error - can't allocate memory\n") + kAbnormal;
  const std::string forFilename = std::string("Fatal error - can't allocate memory for filename\n") + kAbnormal;
  bool named = false;
  for (size_t length : {3u << 20, 4u << 20, 5u << 20}) {
    std::string name = "N9/";
    while (name.size() < length) name += "a/";
    configure("1:N1/PCBOARD.DAT\r\n2:" + name + "P\r\n");
    // Runs the program with kib KiB of address space; true when it got
    // past folding the name.
    std::string err;
    auto runWith = [&](uint64_t kib) {
      writeFile(dir_.file("REPORT.TXT"), "");
      Launch how;
      how.out = Launch::Out::kAppend;
      how.path = dir_.file("REPORT.TXT");
      how.maxAddressSpace = kib << 10;
      char* argv[] = {program_.data(), nullptr};
      how.exec = [&] {
        setenv("GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=131072", 1);
        execv(argv[0], argv);
      };
      RunResult r = runLaunched(program_, {}, dir_.path, how);
      err = r.err;
      // Out of memory, the listing was not yet known to be safe to write.
      if (err == allocation || err == forFilename) {
        EXPECT_TRUE(unchanged("REPORT.TXT", "")) << kib << " KiB";
      }
      return r.status != 127 && err.find("error while loading") == std::string::npos && err != allocation;
    };
    // The lowest limit that gets past the folding, to the page.
    uint64_t low = 4 << 10, high = 128 << 10;
    if (!runWith(high)) continue;
    while (high - low > 4) {
      uint64_t mid = (low + high) / 2;
      (runWith(mid) ? high : low) = mid;
    }
    runWith(high);
    SCOPED_TRACE(std::to_string(length) + " characters, " + std::to_string(high) + " KiB");
    EXPECT_TRUE(err == forFilename || err.find("can't open PCBOARD.DAT file") != std::string::npos) << err.substr(0, 80);
    if (err == forFilename) {
      named = true;
      break;
    }
  }
  EXPECT_TRUE(named) << "at no limit was it \"can't allocate memory for filename\"";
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
  EXPECT_TRUE(unchanged("N2/PCBOARD.DAT", kNode2));
}

TEST_F(StdoutNodeFile, ClosedStandardOutputIsALostReportNotTheConfiguration) {
  // Closed, standard output's descriptor is the first one the run opens:
  // the configuration's. A configuration that names itself is then a
  // configuration like any other.
  for (const std::string& node : {std::string(kConfigName), std::string("N1/PCBOARD.DAT")}) {
    SCOPED_TRACE(node);
    configure("1:" + node + "\r\n");
    Launch how;
    how.out = Launch::Out::kClosed;
    RunResult r = runLaunched(program_, {"-a"}, dir_.path, how);
    EXPECT_EQ(r.err, std::string("Fatal error - can't write to standard output\n") + kAbnormal);
    EXPECT_EQ(r.status, 1);
  }
}

// The state letter of process pid in /proc/PID/stat ('S' while it sleeps).
char processState(pid_t pid) {
  std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : '?';
}

TEST_F(StdoutNodeFile, ListingReachesAPipeWhileTheLoadRuns) {
  // Only a regular file can be a node file: a pipe gets the listing as it
  // comes. The listing is far more than the pipe and the output buffer
  // hold, so once its first byte has come the load is still at an early
  // node; node 1000's file, removed then, cannot be opened by the load.
  std::string deep;
  for (int i = 0; i < 4; ++i) deep += std::string(200, static_cast<char>('a' + i)) + "/";
  writeFile(dir_.file(deep + "PCBOARD.DAT"), kNode1);
  std::string config;
  for (int i = 1; i < 1000; ++i) config += std::to_string(i) + ":" + deep + "PCBOARD.DAT\r\n";
  configure(config + "1000:N2/PCBOARD.DAT\r\n");
  TempDir capture;
  Launch how;
  how.out = Launch::Out::kPipe;
  Started started = startProgram(program_, {}, dir_.path, how, capture);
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
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      int fd = open(fifo.c_str(), O_WRONLY);  // sleeps until a reader opens
      _exit(fd >= 0 && write(fd, "x\n", 2) == 2 ? 0 : 1);
    }
    while (processState(writer) != 'S') sched_yield();
    Launch how;
    how.alarmSeconds = 10;
    RunResult r = runLaunched(program_, {}, dir_.path, how);
    if (fifoName == data) {
      EXPECT_NE(r.out.find("<< can't open data file >>"), std::string::npos) << r.out;
      EXPECT_EQ(r.status, 0);
    } else {
      EXPECT_EQ(r.err, "Fatal error - can't open configuration file - '" + fifo + "'\n" + kAbnormal);
      EXPECT_EQ(r.status, 1);
    }
    // Released, the writer would be running or gone by now.
    EXPECT_EQ(processState(writer), 'S');
    kill(writer, SIGKILL);
    waitForExit(writer);
    std::filesystem::remove(fifo);
  }
}

}  // namespace
