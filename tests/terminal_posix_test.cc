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

// How the session's shell part ends when a step of its own fails, told
// apart from the program's exit status, which it passes on.
enum SessionExit {
  kNoSession = 120,        // setsid
  kNoRawTerminal = 121,    // opening the terminal or setting its modes
  kJobNotStopped = 122,    // the job did not stop at its first write
  kNoConfiguration = 123,  // writing the configuration
  kJobNotResumed = 124,    // giving the job the terminal and continuing it
  kJobLost = 125,          // waiting for the job, or the job killed
  kJobNotSetUp = 126,      // the job's standard streams or directory
  kJobNotStarted = 127,    // exec
};

// The session's wait status in words.
std::string sessionOutcome(int status) {
  if (!WIFEXITED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  switch (WEXITSTATUS(status)) {
    case kNoSession: return "no session";
    case kNoRawTerminal: return "no raw terminal";
    case kJobNotStopped: return "the job did not stop at its first write";
    case kNoConfiguration: return "the configuration was not written";
    case kJobNotResumed: return "the job was not resumed";
    case kJobLost: return "the job was lost or killed";
    case kJobNotSetUp: return "the job's streams or directory were not set up";
    case kJobNotStarted: return "the program did not start";
  }
  return "the program ended with status " + std::to_string(WEXITSTATUS(status));
}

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
    if (setsid() < 0) _exit(kNoSession);
    int tty = open(slave.c_str(), O_RDWR);
    termios modes;
    if (tty < 0 || tcgetattr(tty, &modes) != 0) _exit(kNoRawTerminal);
    cfmakeraw(&modes);  // the bytes as written, no CR added
    modes.c_lflag |= TOSTOP;
    if (tcsetattr(tty, TCSANOW, &modes) != 0) _exit(kNoRawTerminal);
    pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      signal(SIGTTOU, SIG_DFL);
      sigset_t ttou;
      sigemptyset(&ttou);
      sigaddset(&ttou, SIGTTOU);
      sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (e < 0 || dup2(tty, 1) < 0 || dup2(e, 2) < 0 || chdir(dir.path.c_str()) != 0) _exit(kJobNotSetUp);
      close(tty);
      close(e);
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(kJobNotStarted);
    }
    setpgid(job, job);
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) != job || !WIFSTOPPED(status) || WSTOPSIG(status) != SIGTTOU) _exit(kJobNotStopped);
    const std::string entries = "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n";
    int c = open(config.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (c < 0 || write(c, entries.data(), entries.size()) != static_cast<ssize_t>(entries.size())) _exit(kNoConfiguration);
    close(c);
    if (tcsetpgrp(tty, job) != 0 || kill(job, SIGCONT) != 0) _exit(kJobNotResumed);
    if (waitpid(job, &status, 0) != job) _exit(kJobLost);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : kJobLost);
  }
  int status = 0;
  ASSERT_EQ(waitpid(session, &status, 0), session);
  // The whole output is far less than the terminal holds: read it now.
  std::string out;
  fcntl(master, F_SETFL, O_NONBLOCK);
  char buf[4096];
  for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(master);
  EXPECT_EQ(sessionOutcome(status), "the program ended with status 0");
  EXPECT_EQ(maskDate(out), kBanner + systemForm("    1 => <dir>/N1/PCBOARD.DAT\n    2 => <dir>/N2/PCBOARD.DAT\n\n"
                                                "Line mismatch - line 1\n                From the data file\n"
                                                "    1 => 'x'\n    2 => 'y'\n\n" + std::string(kCompleted), dir.path));
  EXPECT_EQ(readFile(err), "");
}

}  // namespace
