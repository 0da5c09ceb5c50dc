// What only the POSIX tests need beside test_util.h.
#ifndef NODEDIFF_TESTS_TEST_UTIL_POSIX_H_
#define NODEDIFF_TESTS_TEST_UTIL_POSIX_H_

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_util.h"

// Skips a test that reads Linux's /proc/self/mem, whose first page fails to
// read with EIO: the one read error every Linux machine can produce.
#define SKIP_WITHOUT_PROC_MEM()                                                \
  if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "needs Linux's /proc/self/mem"

// How a test starts a program: where its standard output goes, and the
// limits it runs under. Standard input is the null device, and nothing the
// test runner has open is inherited.
struct Launch {
  enum class Out {
    kCapture,     // a file of the runner's own, read back into RunResult::out
    kWithStderr,  // the same file for standard error too, in the order written
    kFile,        // the file path, created or emptied
    kAppend,      // the existing file path, appended to, as ">>" opens it
    kNull,        // the null device
    kClosed,      // no standard output at all
    kPipe,        // the write end of a pipe whose read end the caller gets
  };
  Out out = Out::kCapture;
  std::string path;              // for kFile and kAppend
  uint64_t maxFileSize = 0;      // RLIMIT_FSIZE in bytes, unless 0
  uint64_t maxAddressSpace = 0;  // RLIMIT_AS in bytes, unless 0
  int maxOpenFiles = 0;          // RLIMIT_NOFILE, unless 0
  // A limit of its own for a run that could hang: SIGALRM ends it after
  // this many seconds, unless 0.
  unsigned alarmSeconds = 0;
  bool ignoreSigpipe = false;
  // When set, called in the started process in place of executing program
  // with args (for another argv[0], or a program run by its descriptor);
  // the descriptors of the test runner then stay open for it.
  std::function<void()> exec;
};

// A program started by startProgram: its process id (-1 when it could not
// be started), the read end of its standard output for Out::kPipe, and the
// file that standard error (and for kCapture standard output) goes to.
struct Started {
  pid_t pid = -1;
  int readEnd = -1;
  std::string outPath;
  std::string errPath;
};

// Starts program with args in the directory cwd as how says, standard error
// into a file in capture (and standard output too, for kCapture and
// kWithStderr). Fails the test when it cannot be started.
Started startProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                     const Launch& how, const TempDir& capture);

// Waits for the started program to end and collects what it wrote to the
// capture files (the read end of a pipe is the caller's).
RunResult finishProgram(const Started& started);

// startProgram and finishProgram in one.
RunResult runLaunched(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                      const Launch& how);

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

#endif  // NODEDIFF_TESTS_TEST_UTIL_POSIX_H_
