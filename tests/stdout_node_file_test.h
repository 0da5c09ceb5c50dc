// The built program with its report appended to a file, as
// "nodediff -a >> NODE1/PCBOARD.DAT" runs it: nothing of the run reaches a
// file that the run reads. The fixture of the shared and the system files.
#ifndef NODEDIFF_TESTS_STDOUT_NODE_FILE_TEST_H_
#define NODEDIFF_TESTS_STDOUT_NODE_FILE_TEST_H_

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_util.h"

// Far more than any report of these tests: a run that reads its report back
// is stopped there.
constexpr uint64_t kMaxReportFile = 4 << 20;

inline const char kNode1Dat[] = "SYSOP\r\nCOM1:\r\n";
inline const char kNode2Dat[] = "SYSOP\r\nCOM2:\r\n";

// Runs the program with standard error appended to errPath, as
// "nodediff 2>> errPath" runs it, and standard output captured, or the null
// device when nullOut. Each system's own (stdout_node_file_posix_test.cc,
// end_to_end_win32_test.cc).
RunResult runWithStderrInto(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                            const std::string& errPath, bool nullOut = false);

class StdoutNodeFile : public testing::Test {
 protected:
  void SetUp() override {
    program_ = installProgram(dir_.path);
    writeFile(dir_.file("N1/PCBOARD.DAT"), kNode1Dat);
    writeFile(dir_.file("N2/PCBOARD.DAT"), kNode2Dat);
  }
  void configure(const std::string& config) { writeFile(dir_.file(kConfigName), config); }
  RunResult run(const std::vector<std::string>& args, const std::string& stdoutPath) {
    return ::run(program_, args, dir_.path,
                 {.out = Launch::Out::kAppend, .path = stdoutPath, .maxFileSize = kMaxReportFile});
  }
  std::string refused(const std::string& node) const {
    return systemForm("Fatal error - standard output is the PCBOARD.DAT file - '<dir>/" + node +
                          "'\n" + kAbnormal,
                      dir_.path);
  }
  // The file holds bytes, and nothing more: a report that went into it is
  // told by its size, not shown.
  testing::AssertionResult unchanged(const std::string& name, const std::string& bytes) const {
    std::string now = readFile(dir_.file(name));
    if (now == bytes) return testing::AssertionSuccess();
    return testing::AssertionFailure() << name << " holds " << now.size() << " bytes instead of " << bytes.size();
  }
  TempDir dir_;
  std::string program_;
};

#endif  // NODEDIFF_TESTS_STDOUT_NODE_FILE_TEST_H_
