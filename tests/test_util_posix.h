// What only the POSIX tests need beside test_util.h.
#ifndef NODEDIFF_TESTS_TEST_UTIL_POSIX_H_
#define NODEDIFF_TESTS_TEST_UTIL_POSIX_H_

#include <spawn.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

// Skips a test that reads Linux's /proc/self/mem, whose first page fails to
// read with EIO: the one read error every Linux machine can produce.
#define SKIP_WITHOUT_PROC_MEM()                                                \
  if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "needs Linux's /proc/self/mem"

// Starts program with args in the directory cwd, its descriptors as actions
// sets them (actions is destroyed). Returns its process id, or -1 after
// failing the test.
pid_t spawnIn(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
              posix_spawn_file_actions_t* actions);

// Starts program with args in the directory cwd, its standard output the
// write end of a new pipe, its standard error the file errPath, and SIGPIPE
// ignored or at its default as ignoreSigpipe says. Puts the pipe's read end
// in *readEnd (the write end is not kept open here). Returns the process id,
// or -1 after failing the test.
pid_t startIntoPipe(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                    const std::string& errPath, bool ignoreSigpipe, int* readEnd);

// Waits for the process pid to end: its exit status, or -1 when a signal
// ended it.
int waitForExit(pid_t pid);

// Two chains of symbolic links inside dir, which Linux follows one at a time
// but refuses together (it follows at most 40 links in one name):
//   d1/m1 -> m2 -> ... -> m20 -> ../n1/P   a chain of 20 links to n1/P
//   l1 -> l2 -> ... -> l21 -> d1           a chain of 21 to the directory d1
// so that l1/m1 is a name through 41 links. n1/P itself is the caller's.
void makeLinkChains(const TempDir& dir);

#endif  // NODEDIFF_TESTS_TEST_UTIL_POSIX_H_
