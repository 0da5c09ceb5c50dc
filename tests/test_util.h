// Helpers shared by the tests: scratch directories, files, and running the
// built program as a user would.
#ifndef NODEDIFF_TESTS_TEST_UTIL_H_
#define NODEDIFF_TESTS_TEST_UTIL_H_

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A fresh directory under TMPDIR (or /tmp), removed with everything in it
// when the object goes. When none can be made the test program stops: a test
// must never go on with an empty path and write its files under "/".
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // path/name
  std::string file(const std::string& name) const;
  std::string path;
};

// Writes bytes to path, making the directories on the way. Fails the test on error.
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when killed by a signal
};

// Runs program with args in directory cwd. stdoutPath, when not empty, is
// opened as standard output instead of a capture file ("-" leaves it closed).
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd, const std::string& stdoutPath = "");

// Runs an installed nodediff like runProgram, under the command named by the
// environment variable NODEDIFF_TEST_WRAPPER when it is set (for example
// "valgrind -q --error-exitcode=99").
RunResult runNodediff(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd, const std::string& stdoutPath = "");

// Copies the built nodediff into dir under name, executable.
std::string installProgram(const std::string& dir, const std::string& name = "nodediff");

// Replaces the date line's time stamp with "<date>" once it has the right shape.
std::string maskDate(const std::string& out);

// The banner every run writes first, with the date masked.
extern const char kBanner[];

// What the library wrote to standard output and standard error while fn ran.
struct Captured {
  std::string out;
  std::string err;
};
Captured captureOutput(const std::function<void()>& fn);

// Skips a test that reads Linux's /proc/self/mem, whose first page fails to
// read with EIO: the one read error every Linux machine can produce.
#define SKIP_WITHOUT_PROC_MEM()                                                \
  if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "needs Linux's /proc/self/mem"

#endif  // NODEDIFF_TESTS_TEST_UTIL_H_
