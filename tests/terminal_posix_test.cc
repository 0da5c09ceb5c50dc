// Standard output on a terminal (a pseudo-terminal here): a line is on the
// screen at its line end, not when a buffer fills or the run ends; and the
// summary report shows code page 437 as a UTF-8 terminal needs it.
#include <fcntl.h>
#include <iconv.h>
#include <locale.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "end_to_end_test.h"
#include "test_util.h"
#include "test_util_posix.h"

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


// Runs program with args in cwd, its standard output a new pseudo-terminal
// that passes every byte as written, its standard error a file. Returns
// what the terminal got, what standard error got, and the exit status.
RunResult runOnTerminal(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
  RunResult r;
  TempDir capture;
  RawTerminal terminal;
  if (terminal.master < 0) return r;
  const int slave = terminal.slave;
  // The terminal takes the place of standard output just before the
  // program starts.
  std::vector<std::string> argvStrings{program};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  Launch how{.out = Launch::Out::kNull, .exec = [&] {
                if (dup2(slave, 1) == 1) execv(program.c_str(), argv.data());
              }};
  Started started = startProgram(program, args, cwd, how, capture);
  // Once the program has ended nobody holds the terminal: the read then
  // ends, after what it wrote.
  terminal.closeSlave();
  char buf[4096];
  for (;;) {
    ssize_t n = read(terminal.master, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    r.out.append(buf, static_cast<size_t>(n));
  }
  RunResult finished = finishProgram(started);
  finished.out = r.out;
  return finished;
}

// The same run with standard output a pipe.
RunResult runIntoPipe(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
  TempDir capture;
  Started started = startProgram(program, args, cwd, {.out = Launch::Out::kPipe}, capture);
  std::string out;
  char buf[4096];
  for (ssize_t n; started.readEnd >= 0 && (n = read(started.readEnd, buf, sizeof buf)) > 0;) {
    out.append(buf, static_cast<size_t>(n));
  }
  if (started.readEnd >= 0) close(started.readEnd);
  RunResult r = finishProgram(started);
  r.out = out;
  return r;
}

TEST(EndToEndTerminal, EveryReportShowsCodePage437AsUtf8OnAUtf8TerminalAndNowhereElse) {
  // What the test rests on: without them every run writes the bytes as
  // they are, and the converted case must fail rather than pass unseen.
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  ASSERT_NE(utf8, static_cast<locale_t>(0)) << "the C.UTF-8 locale is missing (Debian: libc-bin)";
  freelocale(utf8);
  iconv_t cp437 = iconv_open("UTF-8", "IBM437");
  ASSERT_NE(cp437, reinterpret_cast<iconv_t>(-1)) << "the C library cannot convert IBM437 (Debian: libc6's gconv modules)";
  iconv_close(cp437);

  TempDir dir;
  std::string program = installProgram(dir.path);
  // The first node's directory has a UTF-8 name (the bytes C5 93 are two
  // other characters in code page 437): a name is written as it is.
  writeFile(dir.file("nodediff.cfg"), "1:N\xc5\x93ud1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n3:N3/PCBOARD.DAT\n");
  writeFile(dir.file("nodediff.dat"), "\xc9\xcd Name of the BBS \xb0-\xb1 \xae\xaf.\n");
  writeFile(dir.file("N\xc5\x93ud1/PCBOARD.DAT"), "The Lakeside Caf\x82 BBS \xb0\xdb\xff\x80!\r\n");
  writeFile(dir.file("N2/PCBOARD.DAT"), "The Lakeside Cafe BBS\r\n");
  writeFile(dir.file("N3/PCBOARD.DAT"), "The Lakeside Cafe BBS\r\n");
  const std::string listing = "    1 => <dir>/N\xc5\x93ud1/PCBOARD.DAT\n    2 => <dir>/N2/PCBOARD.DAT\n"
                              "    3 => <dir>/N3/PCBOARD.DAT\n\n";
  const std::string tail = "Summary - unexpected differences: 1, expected per-node differences: 0, early ends: 0, "
                           "per-node conflicts: 0, configuration problems: 0, drift: not checked\n"
                           "    line 1: odd nodes 1\n\n" + std::string(kCompleted);
  // ╔═ ░-▒ « » é ░ █, the no-break space and Ç (0x80, the first byte
  // converted), one byte between two converted ones, and a text that ends
  // in one byte after a converted one.
  const std::string converted = listing + "Line mismatch - line 1\n                \xe2\x95\x94\xe2\x95\x90 Name of the BBS "
                                "\xe2\x96\x91-\xe2\x96\x92 \xc2\xab\xc2\xbb.\n  2-3 => 'The Lakeside Cafe BBS'\n"
                                "    1 => 'The Lakeside Caf\xc3\xa9 BBS \xe2\x96\x91\xe2\x96\x88\xc2\xa0\xc3\x87!'\n\n" + tail;
  const std::string asTheyAre = listing + "Line mismatch - line 1\n                \xc9\xcd Name of the BBS \xb0-\xb1 \xae\xaf.\n"
                                "  2-3 => 'The Lakeside Cafe BBS'\n    1 => 'The Lakeside Caf\x82 BBS \xb0\xdb\xff\x80!'\n\n" + tail;
  const std::string defaultBlock = "    2 => 'The Lakeside Cafe BBS'\n    3 => 'The Lakeside Cafe BBS'\n\n";
  const std::string defaultConverted = listing + "Line mismatch - line 1\n                \xe2\x95\x94\xe2\x95\x90 Name of the BBS "
                                       "\xe2\x96\x91-\xe2\x96\x92 \xc2\xab\xc2\xbb.\n"
                                       "    1 => 'The Lakeside Caf\xc3\xa9 BBS \xe2\x96\x91\xe2\x96\x88\xc2\xa0\xc3\x87!'\n" +
                                       defaultBlock + kCompleted;
  const std::string defaultAsTheyAre = listing + "Line mismatch - line 1\n                \xc9\xcd Name of the BBS \xb0-\xb1 \xae\xaf.\n"
                                       "    1 => 'The Lakeside Caf\x82 BBS \xb0\xdb\xff\x80!'\n" + defaultBlock + kCompleted;
  struct {
    const char* name;
    const char* locale;
    bool terminal;
    std::vector<std::string> args;
    const std::string& out;
    int status;
  } cases[] = {
      {"summary on a UTF-8 terminal", "C.UTF-8", true, {"-s"}, converted, 1},
      {"fast summary on a UTF-8 terminal", "C.UTF-8", true, {"-f", "-s"}, converted, 1},
      {"summary on a terminal of the C locale", "C", true, {"-s"}, asTheyAre, 1},
      {"summary into a pipe", "C.UTF-8", false, {"-s"}, asTheyAre, 1},
      {"default report on a UTF-8 terminal", "C.UTF-8", true, {}, defaultConverted, 0},
      {"default report in fast mode on a UTF-8 terminal", "C.UTF-8", true, {"-f"}, defaultConverted, 0},
      {"default report on a terminal of the C locale", "C", true, {}, defaultAsTheyAre, 0},
      {"default report into a pipe", "C.UTF-8", false, {}, defaultAsTheyAre, 0},
  };
  for (const auto& c : cases) {
    RunResult r;
    {
      ScopedEnvironment locale("LC_ALL", c.locale);  // for the programs started meanwhile
      r = c.terminal ? runOnTerminal(program, c.args, dir.path) : runIntoPipe(program, c.args, dir.path);
    }
    EXPECT_EQ(maskDate(r.out), kBanner + withDir(c.out, dir.path)) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
  }
}

TEST(EndToEndTerminal, VersionOfAnEarlyEndIsConvertedAsTheRestOfTheDescription) {
  // The V of "(V ends here)" is description text: on a UTF-8 terminal the
  // early-end line and its summary entry show it converted.
  TempDir dir;
  std::string program = installProgram(dir.path);
  writeFile(dir.file("nodediff.cfg"), "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n3:N3/PCBOARD.DAT\n");
  writeFile(dir.file("nodediff.dat"), "Last of 15\xb1 (15\xb1 ends here)\nAdded later\n");
  writeFile(dir.file("N1/PCBOARD.DAT"), "a\r\n");
  writeFile(dir.file("N2/PCBOARD.DAT"), "a\r\nb\r\n");
  writeFile(dir.file("N3/PCBOARD.DAT"), "a\r\nb\r\n");
  RunResult r;
  {
    ScopedEnvironment locale("LC_ALL", "C.UTF-8");
    r = runOnTerminal(program, {"-s"}, dir.path);
  }
  EXPECT_EQ(maskDate(r.out),
            kBanner + withDir("    1 => <dir>/N1/PCBOARD.DAT\n    2 => <dir>/N2/PCBOARD.DAT\n    3 => <dir>/N3/PCBOARD.DAT\n\n"
                              "Unexpected EOF encountered - line 2 - ended: 1 (15\xe2\x96\x92 ends at line 1) - "
                              "still read: 2-3\n\nSummary - unexpected differences: 0, expected per-node differences: "
                              "0, early ends: 1, per-node conflicts: 0, configuration problems: 0, drift: not checked\n"
                              "    line 2: ended 1 (15\xe2\x96\x92 ends at line 1)\n\n" + std::string(kCompleted),
                              dir.path));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
}

TEST(EndToEndTerminal, MonitorLinesShowTheEntriesConvertedAndAnErrorsTextAsItIs) {
  // -m's entries are the summary's, whose versions are description text of
  // code page 437; an error's text holds what the system or the sysop gave
  // (a name, a switch), written as it is.
  TempDir dir;
  std::string program = installProgram(dir.path);
  writeFile(dir.file("nodediff.cfg"), "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n3:N3/PCBOARD.DAT\n");
  writeFile(dir.file("nodediff.dat"), "Last of 15\xb1 (15\xb1 ends here)\nAdded later\n");
  writeFile(dir.file("N1/PCBOARD.DAT"), "a\r\n");
  writeFile(dir.file("N2/PCBOARD.DAT"), "a\r\nb\r\n");
  writeFile(dir.file("N3/PCBOARD.DAT"), "a\r\nb\r\n");
  struct {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    int status;
  } cases[] = {
      {"an entry's version", {"-m"},
       "NODEDIFF CRITICAL - line 2: ended 1 (15\xe2\x96\x92 ends at line 1) | unexpected=0 expected=0 early_ends=1 "
       "conflicts=0 configuration_problems=0 drift=0\nline 2: ended 1 (15\xe2\x96\x92 ends at line 1)\n",
       2},
      // The bytes C5 93 are two other characters in code page 437.
      {"a UTF-8 switch in an error", {"-m", "-x\xc5\x93"}, "NODEDIFF UNKNOWN - Unknown switch - '-x\xc5\x93'\n", 3},
  };
  for (const auto& c : cases) {
    RunResult r;
    {
      ScopedEnvironment locale("LC_ALL", "C.UTF-8");
      r = runOnTerminal(program, c.args, dir.path);
    }
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
  }
}

TEST(EndToEndTerminal, EndBlocksAndMatchingLinesOfTheDefaultReportAreConvertedToo) {
  TempDir dir;
  std::string program = installProgram(dir.path);
  writeFile(dir.file("nodediff.cfg"), "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n");
  writeFile(dir.file("nodediff.dat"), "Caf\x82\n");
  writeFile(dir.file("N1/PCBOARD.DAT"), "\x82\r\n\xb0\r\n");
  writeFile(dir.file("N2/PCBOARD.DAT"), "\x82\r\n");
  RunResult r;
  {
    ScopedEnvironment locale("LC_ALL", "C.UTF-8");
    r = runOnTerminal(program, {"-a"}, dir.path);
  }
  EXPECT_EQ(maskDate(r.out), kBanner + withDir("    1 => <dir>/N1/PCBOARD.DAT\n    2 => <dir>/N2/PCBOARD.DAT\n\n"
                                               "Line matches  - line 1\n                Caf\xc3\xa9\n"
                                               "    1 => '\xc3\xa9'\n    2 => '\xc3\xa9'\n\n"
                                               "Unexpected EOF encountered - line 2 - last lines read:\n"
                                               "    1 => '\xe2\x96\x91'\n"
                                               "    2 => ***   E O F   E N C O U N T E R E D   ***\n\n" +
                                                   std::string(kCompleted),
                                               dir.path));
  EXPECT_EQ(r.status, 0);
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
