// Standard output on a terminal (a pseudo-terminal here): a line is on the
// screen at its line end, not when a buffer fills or the run ends.
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "end_to_end_test.h"
#include "test_util.h"

namespace {

TEST(EndToEndTerminal, FirstLineIsOnTheScreenBeforeTheConfigurationIsRead) {
  // The program runs in the background of a terminal that stops a
  // background job at its first write (TOSTOP). Its configuration is
  // written only then: a program that held its first lines back would look
  // for it too early.
  TempDir dir;
  std::string program = installProgram(dir.path);
  writeFile(dir.file("nodediff.dat"), "From the data file\n");
  writeFile(dir.file("N1/PCBOARD.DAT"), "x\n");
  writeFile(dir.file("N2/PCBOARD.DAT"), "y\n");
  const std::string config = dir.file("nodediff.cfg");
  const std::string err = dir.file("err");

  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  pid_t session = fork();
  ASSERT_GE(session, 0);
  if (session == 0) {
    // A shell's part: the leader of a session, in the foreground of its
    // terminal, with the program as a job of its own.
    close(master);
    if (setsid() < 0) _exit(120);
    int tty = open(slave.c_str(), O_RDWR);
    termios modes;
    if (tty < 0 || tcgetattr(tty, &modes) != 0) _exit(121);
    cfmakeraw(&modes);  // the bytes as written, no CR added
    modes.c_lflag |= TOSTOP;
    if (tcsetattr(tty, TCSANOW, &modes) != 0) _exit(121);
    pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      signal(SIGTTOU, SIG_DFL);
      sigset_t ttou;
      sigemptyset(&ttou);
      sigaddset(&ttou, SIGTTOU);
      sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (e < 0 || dup2(tty, 1) < 0 || dup2(e, 2) < 0 || chdir(dir.path.c_str()) != 0) _exit(126);
      close(tty);
      close(e);
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(job, job);
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) != job || !WIFSTOPPED(status) || WSTOPSIG(status) != SIGTTOU) _exit(122);
    const std::string entries = "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n";
    int c = open(config.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (c < 0 || write(c, entries.data(), entries.size()) != static_cast<ssize_t>(entries.size())) _exit(123);
    close(c);
    if (tcsetpgrp(tty, job) != 0 || kill(job, SIGCONT) != 0) _exit(124);
    if (waitpid(job, &status, 0) != job) _exit(125);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
  }
  int status = 0;
  ASSERT_EQ(waitpid(session, &status, 0), session);
  // The whole output is far less than the terminal holds: read it now.
  std::string out;
  fcntl(master, F_SETFL, O_NONBLOCK);
  char buf[4096];
  for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(maskDate(out), kBanner + systemForm("    1 => <dir>/N1/PCBOARD.DAT\n    2 => <dir>/N2/PCBOARD.DAT\n\n"
                                                "Line mismatch - line 1\n                From the data file\n"
                                                "    1 => 'x'\n    2 => 'y'\n\n" + std::string(kCompleted), dir.path));
  EXPECT_EQ(readFile(err), "");
}

}  // namespace
