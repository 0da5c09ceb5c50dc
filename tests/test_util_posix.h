// What only the POSIX tests need beside test_util.h.
#ifndef NODEDIFF_TESTS_TEST_UTIL_POSIX_H_
#define NODEDIFF_TESTS_TEST_UTIL_POSIX_H_

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

// Skips a test that reads Linux's /proc/self/mem, whose first page fails to
// read with EIO: the one read error every Linux machine can produce.
#define SKIP_WITHOUT_PROC_MEM()                                                \
  if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "needs Linux's /proc/self/mem"

// A program started by startProgram: its process id (-1 when it could not
// be started), the read end of its standard output for Out::kPipe, and the
// file that standard error (and for kCapture standard output) goes to.
struct Started {
  pid_t pid = -1;
  int readEnd = -1;
  std::string outPath;
  std::string errPath;
};

// Starts program with args in the directory cwd as how says (run's wrapper
// and limits included), standard error into a file in capture (and
// standard output too, for kCapture and kWithStderr). Fails the test when
// it cannot be started.
Started startProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                     const Launch& how, const TempDir& capture);

// Runs program with args in the directory cwd as run does, as a user who
// is not root (root may read any file and write any directory): as nobody
// when the tests run as root.
RunResult runAsUser(const std::string& program, const std::vector<std::string>& args, const std::string& cwd);

// Waits for the started program to end and collects what it wrote to the
// capture files (the read end of a pipe is the caller's).
RunResult finishProgram(const Started& started);

// Standard output on fd for the object's life, the one before again after.
struct StdoutOn {
  explicit StdoutOn(int fd);
  ~StdoutOn();
  StdoutOn(const StdoutOn&) = delete;
  StdoutOn& operator=(const StdoutOn&) = delete;
  int saved;
};

// A new pseudo-terminal that passes every byte as written (no CR added),
// both ends open until the object goes (close-on-exec). When it cannot be
// made the test fails and master and slave are -1.
struct RawTerminal {
  RawTerminal();
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
  // Once nobody else holds the slave end, a read of master ends after all
  // that was written.
  void closeSlave();
  int master = -1;
  int slave = -1;
};

// Waits for the process pid to end, retrying a wait that a signal
// interrupted: its exit status, or -1 when a signal ended it (*signal is
// then that signal, when signal is not null).
int waitForExit(pid_t pid, int* signal = nullptr);

// The state letter of process pid in /proc/PID/stat ('S' while it sleeps,
// '?' when it cannot be read).
char processState(pid_t pid);

// Makes a FIFO at path and starts a writer that waits in its open for a
// reader, as a program that feeds it would: returns the writer's process
// id once it sleeps there, or -1 after failing the test. An open of the
// FIFO for reading releases it.
pid_t startWaitingFifoWriter(const std::string& path);

// True when the writer of startWaitingFifoWriter still waits, that is, no
// one has opened the FIFO for reading; ends the writer either way.
bool fifoWriterStillWaits(pid_t writer);

// Two chains of symbolic links inside dir, which Linux follows one at a time
// but refuses together (it follows at most 40 links in one name):
//   d1/m1 -> m2 -> ... -> m20 -> ../n1/P   a chain of 20 links to n1/P
//   l1 -> l2 -> ... -> l21 -> d1           a chain of 21 to the directory d1
// so that l1/m1 is a name through 41 links. n1/P itself is the caller's.
void makeLinkChains(const TempDir& dir);

// For the object's life, every program a test starts has the preload shim
// of tests/fail_read_preload.cc: its reads of the file at path fail with EIO
// from byte after on, so that the program's own handling of a failed read
// runs. The preload comes ahead of AddressSanitizer's runtime, which is told
// not to refuse to start behind it.
struct FailingReads {
  FailingReads(const std::string& path, uint64_t after);
  ScopedEnvironment path;
  ScopedEnvironment after;
  ScopedEnvironment asanOptions;
  ScopedEnvironment preload;
};

// For the object's life, every program a test starts has the same shim, which
// copies the file with over the file at path, in place, once path is read
// from its start a second time, before the first read of it from byte at
// on: a file rewritten while it is read again.
struct RewriteOnSecondRead {
  RewriteOnSecondRead(const std::string& path, const std::string& with, uint64_t at);
  ScopedEnvironment path;
  ScopedEnvironment with;
  ScopedEnvironment at;
  ScopedEnvironment asanOptions;
  ScopedEnvironment preload;
};

// For the object's life, every program a test starts has the shim of
// tests/fail_keep_preload.cc with fault, as its
// NODEDIFF_FAIL_KEEP takes it ("rename .new 5": a rename from the new file
// fails with EIO, having changed nothing).
struct FailingKeep {
  explicit FailingKeep(const std::string& fault);
  ScopedEnvironment fault;
  ScopedEnvironment asanOptions;
  ScopedEnvironment preload;
};

#endif  // NODEDIFF_TESTS_TEST_UTIL_POSIX_H_
