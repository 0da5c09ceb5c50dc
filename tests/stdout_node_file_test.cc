// The built program with its report appended to a file, as
// "nodediff -a >> NODE1/PCBOARD.DAT" runs it: never into a node file.
#ifdef _WIN32
#include "test_util_win32.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_util.h"

#ifndef _WIN32
#include "test_util_posix.h"
#endif

namespace {

const char kNullDevice[] = "<null>";
// Far more than any report of these tests.
constexpr uint64_t kMaxReportFile = 4 << 20;

#ifdef _WIN32
RunResult runOnce(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                  const std::string& stdoutPath) {
  RunResult result;
  TempDir capture;
  std::string errPath = capture.file("err");
  HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = stdoutPath == kNullDevice ? inheritable(L"NUL", GENERIC_WRITE, OPEN_EXISTING)
                                         : inheritable(wide(stdoutPath), FILE_APPEND_DATA, OPEN_EXISTING);
  HANDLE err = inheritable(wide(errPath), GENERIC_WRITE, CREATE_ALWAYS);
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot open the standard streams for " << program;
    return result;
  }
  std::wstring commandLine = L"\"" + wide(program) + L"\"";
  for (const std::string& a : args) commandLine += L" " + wide(a);
  HANDLE process = startProcess(wide(program), commandLine, wide(cwd), in, out, err);
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  if (process == nullptr) {
    ADD_FAILURE() << "cannot start " << program;
    return result;
  }
  // Should the program write into the file without end, as it did into a
  // node file it read back, it is stopped before the disk is full.
  while (WaitForSingleObject(process, 20) == WAIT_TIMEOUT) {
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (stdoutPath != kNullDevice &&
        GetFileAttributesExW(wide(stdoutPath).c_str(), GetFileExInfoStandard, &attributes) &&
        ((static_cast<uint64_t>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow) > kMaxReportFile) {
      TerminateProcess(process, 99);
    }
  }
  result.status = static_cast<int>(waitForExit(process));
  result.err = readFile(errPath);
  return result;
}
#else
RunResult runOnce(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                  const std::string& stdoutPath) {
  RunResult result;
  TempDir capture;
  std::string errPath = capture.file("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (stdoutPath == kNullDevice) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_APPEND, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Should the program write into the file without end, as it did into a
  // node file it read back, the limit stops it before the disk is full.
  struct rlimit oldLimit;
  getrlimit(RLIMIT_FSIZE, &oldLimit);
  struct rlimit limit = oldLimit;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kMaxReportFile) limit.rlim_cur = kMaxReportFile;
  setrlimit(RLIMIT_FSIZE, &limit);
  pid_t pid = spawnIn(program, args, cwd, &actions);
  setrlimit(RLIMIT_FSIZE, &oldLimit);
  if (pid < 0) return result;
  result.status = waitForExit(pid);
  result.err = readFile(errPath);
  return result;
}
#endif

// Runs the program with its standard output appended to stdoutPath (or on
// the null device), its standard error captured. Every run here writes to
// standard error or ends with 0, so a run that wrote nothing at all may be
// wine's failure to start it.
RunResult runAppending(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                       const std::string& stdoutPath) {
  RunResult r = runOnce(program, args, cwd, stdoutPath);
  if (wineFailedToStart(r, true)) r = runOnce(program, args, cwd, stdoutPath);
  return r;
}

const char kNode1[] = "SYSOP\r\nCOM1:\r\n";
const char kNode2[] = "SYSOP\r\nCOM2:\r\n";

class StdoutNodeFile : public testing::Test {
 protected:
  void SetUp() override {
    program_ = installProgram(dir_.path);
    writeFile(dir_.file("N1/PCBOARD.DAT"), kNode1);
    writeFile(dir_.file("N2/PCBOARD.DAT"), kNode2);
  }
  void configure(const std::string& config) { writeFile(dir_.file(kConfigName), config); }
  RunResult run(const std::vector<std::string>& args, const std::string& stdoutPath) {
    return runAppending(program_, args, dir_.path, stdoutPath);
  }
  std::string refused(const std::string& node) const {
    return systemForm("Fatal error - standard output is the PCBOARD.DAT file - '<dir>/" + node +
                          "'\n***  Abnormal program end  ***\n",
                      dir_.path);
  }
  // The node file holds bytes, and nothing more: a report that went into
  // it is told by its size, not shown.
  testing::AssertionResult unchanged(const std::string& node, const std::string& bytes) const {
    std::string now = readFile(dir_.file(node));
    if (now == bytes) return testing::AssertionSuccess();
    return testing::AssertionFailure() << node << " holds " << now.size() << " bytes instead of " << bytes.size();
  }
  TempDir dir_;
  std::string program_;
};

TEST_F(StdoutNodeFile, ReportAppendedToANodeFileIsRefusedAndTheFileKept) {
  // Node 2 spelled otherwise than its canonical name: the file is known by
  // what it is.
  configure("1:N1/PCBOARD.DAT\r\n2:./N1/../N2/PCBOARD.DAT\r\n");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-a"}, std::vector<std::string>{"-a", "-f"}}) {
    RunResult second = run(args, dir_.file("N2/PCBOARD.DAT"));
    EXPECT_EQ(second.status, 1) << args.size();
    EXPECT_EQ(second.err, refused("N2/PCBOARD.DAT")) << args.size();
    RunResult first = run(args, dir_.file("N1/PCBOARD.DAT"));
    EXPECT_EQ(first.status, 1) << args.size();
    EXPECT_EQ(first.err, refused("N1/PCBOARD.DAT")) << args.size();
    EXPECT_TRUE(unchanged("N1/PCBOARD.DAT", kNode1));
    EXPECT_TRUE(unchanged("N2/PCBOARD.DAT", kNode2));
  }
}

TEST_F(StdoutNodeFile, NothingOfALongListingReachesTheNodeFile) {
  // More listing than one buffer of output before the node that is the
  // report's file.
  const std::string deep = "N1/" + std::string(150, 'd');
  writeFile(dir_.file(deep + "/PCBOARD.DAT"), kNode1);
  std::string config;
  for (int i = 1; i < 1000; ++i) config += std::to_string(i) + ":" + deep + "/PCBOARD.DAT\r\n";
  configure(config + "1000:N2/PCBOARD.DAT\r\n");
  RunResult r = run({"-a"}, dir_.file("N2/PCBOARD.DAT"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, refused("N2/PCBOARD.DAT"));
  EXPECT_TRUE(unchanged("N2/PCBOARD.DAT", kNode2));
}

TEST_F(StdoutNodeFile, ALoadThatFailsBeforeReachingTheNodeFileWritesNothingIntoIt) {
  // The listing held so far is written out before a fatal message; a node
  // file the load never reached is a node file all the same.
  std::string elevenNodes, thousandNodes;
  for (int i = 1; i <= 11; ++i) elevenNodes += std::to_string(i) + ":N1/PCBOARD.DAT\r\n";
  for (int i = 1; i <= 1000; ++i) thousandNodes += std::to_string(i) + ":N1/PCBOARD.DAT\r\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string config;
    std::string err;
  };
  const Case cases[] = {
      {"missing node", {"-a"}, "1:N1/PCBOARD.DAT\r\n2:N9/PCBOARD.DAT\r\n3:N2/PCBOARD.DAT\r\n",
       "Fatal error - can't open PCBOARD.DAT file - '<dir>/N9/PCBOARD.DAT'\n"},
      {"invalid line", {"-a"}, "1:N1/PCBOARD.DAT\r\n2 :N9/PCBOARD.DAT\r\n3:N2/PCBOARD.DAT\r\n",
       "Fatal error - invalid line in configuration file\n"},
      {"fast-mode limit", {"-f"}, elevenNodes + "12:N2/PCBOARD.DAT\r\n",
       "Fatal error - unable to use 'fast mode' with 10 or more nodes\n"},
      {"full table", {"-a"}, thousandNodes + "1001:N2/PCBOARD.DAT\r\n",
       "Fatal error - more than 1000 nodes in configuration file\n"},
      // A name that opens nothing, listed under the name of the file that
      // is standard output.
#ifdef _WIN32
      {"name the system takes otherwise", {"-a"}, "1:N1/PCBOARD.DAT\r\n2:\\\\?\\" + dir_.path + "\\N2.\\PCBOARD.DAT\r\n",
       "Fatal error - can't open PCBOARD.DAT file - '<dir>/N2/PCBOARD.DAT'\n"},
#else
      {"name the system takes otherwise", {"-a"}, "1:N1/PCBOARD.DAT\r\n2:N2/PCBOARD.DAT/../PCBOARD.DAT\r\n",
       "Fatal error - can't open PCBOARD.DAT file - '<dir>/N2/PCBOARD.DAT'\n"},
#endif
  };
  for (const Case& c : cases) {
    configure(c.config);
    writeFile(dir_.file("N2/PCBOARD.DAT"), kNode2);
    RunResult r = run(c.args, dir_.file("N2/PCBOARD.DAT"));
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, systemForm(c.err + "***  Abnormal program end  ***\n", dir_.path)) << c.what;
    EXPECT_TRUE(unchanged("N2/PCBOARD.DAT", kNode2)) << c.what;
  }
  // Into any other file the listing of the nodes loaded still goes.
  configure(cases[0].config);
  writeFile(dir_.file("N1/REPORT.TXT"), "");
  RunResult other = run({}, dir_.file("N1/REPORT.TXT"));
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(maskDate(readFile(dir_.file("N1/REPORT.TXT"))),
            kBanner + systemForm("    1 => <dir>/N1/PCBOARD.DAT\n", dir_.path));
}

TEST_F(StdoutNodeFile, ReportAppendedToAnotherFileOrTheNullDeviceIsUnchanged) {
  configure("1:N1/PCBOARD.DAT\r\n2:N2/PCBOARD.DAT\r\n");
  writeFile(dir_.file("N1/REPORT.TXT"), "earlier\r\n");
  RunResult r = run({}, dir_.file("N1/REPORT.TXT"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::string report = readFile(dir_.file("N1/REPORT.TXT"));
  ASSERT_EQ(report.substr(0, 9), "earlier\r\n");
  EXPECT_EQ(maskDate(report.substr(9)),
            kBanner + systemForm("    1 => <dir>/N1/PCBOARD.DAT\n    2 => <dir>/N2/PCBOARD.DAT\n\n"
                                 "Line mismatch - line 2\n                << can't open data file >>\n"
                                 "    1 => 'COM1:'\n    2 => 'COM2:'\n\n***  Compare completed  ***\n",
                                 dir_.path));

  RunResult toNull = run({}, kNullDevice);
  EXPECT_EQ(toNull.status, 0);
  EXPECT_EQ(toNull.err, "");
  EXPECT_TRUE(unchanged("N1/PCBOARD.DAT", kNode1));
}

}  // namespace
