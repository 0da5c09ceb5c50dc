// The summary report (-s) where only POSIX systems behave differently: a
// reader of standard output that goes away.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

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
  std::string err = dir.file("err");
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (e < 0 || dup2(pipeFds[1], 1) < 0 || dup2(e, 2) < 0 || chdir(dir.path.c_str()) != 0) _exit(126);
    close(pipeFds[0]);
    signal(SIGPIPE, SIG_DFL);
    execl(program.c_str(), program.c_str(), "-a", "-s", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The report of 5000 matching lines is far larger than a pipe holds: the
  // program writes into a pipe whose reader has gone, now or once it is full.
  close(pipeFds[0]);
  close(pipeFds[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  EXPECT_EQ(readFile(err), "Fatal error - can't write to standard output\n***  Abnormal program end  ***\n");
}

}  // namespace
