// Directories and programs of the tests on POSIX systems.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "output/output.h"
#include "test_util_posix.h"

// Gives the tests their POSIX helpers: temporary directories, child processes with chosen streams
// and limits, and fixtures around descriptors, terminals, links and FIFOs. run makes a capture
// directory, startProgram forks and sets up the child in it, and finishProgram waits and then
// reads the files, so the capture directory must outlive the child. The preload fixtures act only
// through environment variables, which a child gets when it is started, so they must be alive by
// then. Code called within the test process is captured by captureOutput instead.
const bool kWindows = false;
const char kSeparator = '/';
const std::string_view kLineEnd = "\n";

std::string noPathReason() { return "No such file or directory"; }
std::string noFileReason() { return "No such file or directory"; }
std::string closedOutputReason() { return "Bad file descriptor"; }
const char kConfigName[] = "nodediff.cfg";
const char kDataName[] = "nodediff.dat";
const char kProgramName[] = "nodediff";

// An empty TMPDIR counts as unset. mkdtemp writes the chosen name over the X's, hence the
// writable, null-terminated copy of the template.
TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/nodediff-test-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory from " + tmpl);
  // Resolve links (macOS-like /tmp) so expected canonical names are exact.
  path = std::filesystem::canonical(buf.data()).string();
}

TempDir::~TempDir() {
  if (path.empty()) return;
  std::error_code ec;
  // Give back permissions a test took away, so everything can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // chmod follows symbolic links, so they are left out: the target may lie outside the
    // directory. The mode is set while the iterator stands on the directory, before the increment
    // that goes down into it.
    if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0700);
  }
  chmod(path.c_str(), 0700);
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path, ec);
}

namespace {

// In the started process: standard output as how says. Returns 0 or -1.
int openStandardOutput(const Launch& how, const std::string& outPath, int pipeEnd) {
  int fd = -1;
  switch (how.out) {
    case Launch::Out::kCapture:
    case Launch::Out::kWithStderr:
      fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      break;
    case Launch::Out::kFile:
      fd = open(how.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      break;
    case Launch::Out::kAppend:
      // Without O_CREAT a missing file is an error here, and the child ends with 126 before the
      // program runs.
      fd = open(how.path.c_str(), O_WRONLY | O_APPEND);
      break;
    case Launch::Out::kNull:
      fd = open("/dev/null", O_WRONLY);
      break;
    case Launch::Out::kClosed:
      // A descriptor 1 that was closed already counts as success, as the wanted state is reached.
      return close(1) == 0 || errno == EBADF ? 0 : -1;
    case Launch::Out::kPipe:
      fd = pipeEnd;
      break;
  }
  return fd >= 0 && dup2(fd, 1) == 1 ? 0 : -1;
}

// In the started process: one limit. Returns 0 or -1.
int limit(int resource, uint64_t value) {
  // 0 asks for no limit and leaves the inherited one in force.
  if (value == 0) return 0;
  struct rlimit l;
  if (getrlimit(resource, &l) != 0) return -1;
  l.rlim_cur = static_cast<rlim_t>(value);
  // setrlimit refuses a soft limit above the hard one. With a hard limit of 1024, a value of 4096
  // becomes 1024.
  if (l.rlim_max != RLIM_INFINITY && l.rlim_cur > l.rlim_max) l.rlim_cur = l.rlim_max;
  return setrlimit(resource, &l);
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// GCC defines a macro for AddressSanitizer, Clang answers through __has_feature. That test needs
// an #if of its own, since a compiler without __has_feature could not parse the call.
const bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool kSanitized = true;
#else
const bool kSanitized = false;
#endif
#else
const bool kSanitized = false;
#endif

// AddressSanitizer reserves far more address space than it uses, so startProgram sets no default
// limit in such a build, and a test of the limit must ask this first.
const bool kMemoryLimitHolds = !kSanitized;

Started startProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                     const Launch& how, const TempDir& capture) {
  Started started;
  started.outPath = capture.file("out");
  started.errPath = capture.file("err");
  std::vector<std::string> argvStrings;
  const char* wrapper = std::getenv("NODEDIFF_TEST_WRAPPER");
  // A wrapper is put in front of argv, so it has no part in a run where how.exec does the
  // executing itself.
  bool wrapped = wrapper != nullptr && *wrapper != '\0' && !how.unwrapped && !how.exec && how.out != Launch::Out::kClosed;
  if (wrapped) {
    // The limits are set before execv and would bind the wrapper as well as the program. The
    // Started returned here still has pid -1, which finishProgram answers with a default result.
    if (how.maxAddressSpace != 0 || how.maxOpenFiles != 0) {
      ADD_FAILURE() << "a run with a limit of its address space or open files is to be unwrapped";
      return started;
    }
    std::istringstream words(wrapper);
    for (std::string w; words >> w;) argvStrings.push_back(w);
    // The wrapper is found as the shell would find it in /usr/bin.
    if (argvStrings[0].find('/') == std::string::npos) argvStrings[0] = "/usr/bin/" + argvStrings[0];
  }
  argvStrings.push_back(program);
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into argvStrings, which must not grow from here on: a reallocation would
  // leave them dangling.
  for (std::string& a : argvStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  uint64_t addressSpace = how.maxAddressSpace;
  if (addressSpace == 0 && !wrapped && !kSanitized) addressSpace = kMemoryLimit;
  int fds[2] = {-1, -1};
  // Close-on-exec keeps the original ends out of the program even where how.exec skips closefrom.
  // The copy that dup2 makes as descriptor 1 does not inherit the flag and stays open.
  if (how.out == Launch::Out::kPipe && pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return started;
  }
  // Everything the child needs is made before the fork: it only opens,
  // duplicates, sets and executes.
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    bool withStderr = how.out == Launch::Out::kWithStderr;
    int err = withStderr ? -1 : open(started.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The order counts: descriptor 2 can copy 1 only after standard output is in place, a relative
    // how.path is opened before chdir changes what it means, and the limits come last so that they
    // do not hinder the setup.
    if (in < 0 || dup2(in, 0) != 0 || (!withStderr && (err < 0 || dup2(err, 2) != 2)) ||
        openStandardOutput(how, started.outPath, fds[1]) != 0 || (withStderr && dup2(1, 2) != 2) ||
        chdir(cwd.c_str()) != 0 || limit(RLIMIT_FSIZE, how.maxFileSize) != 0 ||
        limit(RLIMIT_AS, addressSpace) != 0 || limit(RLIMIT_NOFILE, static_cast<uint64_t>(how.maxOpenFiles)) != 0) {
      // _exit skips the exit handlers and stdio buffers copied from the test runner, which would
      // otherwise be run or written a second time. 126 stands for a failed setup, 127 below for a
      // failed exec.
      _exit(126);
    }
    // Whatever the test runner left open is not the program's business;
    // an exec of the caller's own may need a descriptor it has opened.
    if (!how.exec) closefrom(3);
    // An ignored signal stays ignored across an exec, so the disposition is set either way rather
    // than left as the runner had it.
    signal(SIGPIPE, how.ignoreSigpipe ? SIG_IGN : SIG_DFL);
    // A pending alarm survives execv, so SIGALRM ends a program that hangs, unless it handles the
    // signal.
    if (how.alarmSeconds != 0) alarm(how.alarmSeconds);
    if (how.exec) {
      how.exec();
    } else {
      execv(argv[0], argv.data());
    }
    _exit(127);
  }
  // While the parent held the write end, a reader of readEnd would never see the end of the file.
  if (fds[1] >= 0) close(fds[1]);
  if (pid < 0) {
    if (fds[0] >= 0) close(fds[0]);
    ADD_FAILURE() << "cannot start " << program;
    return started;
  }
  started.pid = pid;
  started.readEnd = fds[0];
  return started;
}

RunResult finishProgram(const Started& started) {
  RunResult result;
  // waitpid takes -1 as any child, so a failed start must not get that far.
  if (started.pid < 0) return result;
  result.status = waitForExit(started.pid);
  result.out = readFile(started.outPath);
  result.err = readFile(started.errPath);
  return result;
}

RunResult run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
              const Launch& how) {
  // run returns only after the program has ended, so nobody could empty the pipe meanwhile.
  if (how.out == Launch::Out::kPipe) {
    ADD_FAILURE() << "a pipe's read end is the caller's: startProgram";
    return {};
  }
  TempDir capture;
  RunResult r = finishProgram(startProgram(program, args, cwd, how, capture));
  // Only a capture is read back.
  if (how.out != Launch::Out::kCapture && how.out != Launch::Out::kWithStderr) r.out.clear();
  return r;
}

int waitForExit(pid_t pid, int* signal) {
  int wstatus = 0;
  pid_t got;
  do {
    got = waitpid(pid, &wstatus, 0);
  } while (got < 0 && errno == EINTR);
  if (got != pid) {
    ADD_FAILURE() << "cannot wait for process " << pid;
    return -1;
  }
  // An exit with 3 returns 3 and sets *signal to 0; a death by SIGKILL returns -1 and sets it to
  // 9.
  if (signal != nullptr) *signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

// This moves the descriptor, not stdio's buffer: text still held in stdout goes wherever
// descriptor 1 points when it is flushed.
StdoutOn::StdoutOn(int fd) : saved(dup(1)) {
  EXPECT_GE(saved, 0);
  EXPECT_EQ(dup2(fd, 1), 1);
}

StdoutOn::~StdoutOn() {
  dup2(saved, 1);
  close(saved);
}

RawTerminal::RawTerminal() {
  master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // The slave end can be opened only after grantpt and unlockpt. O_NOCTTY keeps it from becoming
  // the runner's controlling terminal.
  if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) {
    slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  termios modes;
  // cfmakeraw returns nothing, hence the comma: it changes modes, then tcsetattr puts them in
  // force.
  if (slave < 0 || tcgetattr(slave, &modes) != 0 || (cfmakeraw(&modes), tcsetattr(slave, TCSANOW, &modes)) != 0) {
    ADD_FAILURE() << "no raw pseudo-terminal";
    closeSlave();
    if (master >= 0) close(master);
    master = -1;
  }
}

RawTerminal::~RawTerminal() {
  closeSlave();
  if (master >= 0) close(master);
}

void RawTerminal::closeSlave() {
  if (slave >= 0) close(slave);
  // The -1 makes a second call harmless, such as the destructor's after a test has closed the
  // slave itself; the number may belong to another file by then.
  slave = -1;
}

std::string installProgram(const std::string& dir, const std::string& name) {
  std::string target = dir + "/" + name;
  std::filesystem::copy_file(NODEDIFF_BINARY, target, std::filesystem::copy_options::overwrite_existing);
  chmod(target.c_str(), 0755);
  return target;
}

void writeAt(const std::string& path, int64_t offset, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << path;
  // An offset beyond the end extends the file and leaves a gap that reads as zeros. A short write
  // fails the test below, after the descriptor is closed.
  ssize_t n = pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
  close(fd);
  ASSERT_EQ(n, static_cast<ssize_t>(bytes.size())) << path;
}

bool holesAreFree(const std::string& dir) {
  std::string probe = dir + "/probe";
  int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  struct stat st {};
  // One byte is written at 64 MiB. st_blocks counts units of 512 bytes, so a gap stored in full
  // would show about 131072 of them, while a hole stays below the 1 MiB allowed.
  bool sparse = fd >= 0 && pwrite(fd, "x", 1, 64 << 20) == 1 && fstat(fd, &st) == 0 && st.st_blocks * 512 < (1 << 20);
  if (fd >= 0) close(fd);
  unlink(probe.c_str());
  return sparse;
}

void setEnvironment(const char* name, const char* value) {
  // Only null removes the variable; an empty string is set as an empty value.
  if (value != nullptr) setenv(name, value, 1);
  else unsetenv(name);
}

Captured captureOutput(const std::function<void()>& fn) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  outInit();
  fn();
  // The flush comes before the captures end, so that what it writes still lands in them.
  outFlush();
  Captured c;
  c.err = testing::internal::GetCapturedStderr();
  c.out = testing::internal::GetCapturedStdout();
  return c;
}

// A relative target is taken from the directory holding the link, so ../n1/P in d1 means n1/P
// under dir. A link's target need not exist yet, so each chain can be made from its front.
void makeLinkChains(const TempDir& dir) {
  std::filesystem::create_directory(dir.file("d1"));
  for (int i = 1; i < 20; ++i) {
    std::filesystem::create_symlink("m" + std::to_string(i + 1), dir.file("d1/m" + std::to_string(i)));
  }
  std::filesystem::create_symlink("../n1/P", dir.file("d1/m20"));
  for (int i = 1; i < 21; ++i) {
    std::filesystem::create_symlink("l" + std::to_string(i + 1), dir.file("l" + std::to_string(i)));
  }
  std::filesystem::create_directory_symlink("d1", dir.file("l21"));
}

char processState(pid_t pid) {
  std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  // The program's name stands in parentheses and may itself hold spaces or a ')', so the last one
  // is sought: "12 (a) b) S 1" gives 'S', two places after it.
  size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : '?';
}

pid_t startWaitingFifoWriter(const std::string& path) {
  if (mkfifo(path.c_str(), 0600) != 0) {
    ADD_FAILURE() << "cannot make the FIFO " << path;
    return -1;
  }
  pid_t writer = fork();
  if (writer < 0) {
    ADD_FAILURE() << "cannot start a writer for " << path;
    return -1;
  }
  if (writer == 0) {
    int fd = open(path.c_str(), O_WRONLY);  // sleeps until a reader opens
    _exit(fd >= 0 && write(fd, "x\n", 2) == 2 ? 0 : 1);
  }
  while (processState(writer) != 'S') sched_yield();
  return writer;
}

bool fifoWriterStillWaits(pid_t writer) {
  // Released, the writer would be running or gone by now.
  bool waits = processState(writer) == 'S';
  // SIGKILL also ends a writer asleep in its open, and the wait afterwards reaps it, so no zombie
  // is left.
  kill(writer, SIGKILL);
  waitForExit(writer);
  return waits;
}

namespace {

std::string asanOptionsBehindAPreload() {
  const char* options = std::getenv("ASAN_OPTIONS");
  // Options already set are kept in front: "a=1" becomes "a=1:verify_asan_link_order=0".
  return (options != nullptr && *options != '\0' ? std::string(options) + ":" : "") + "verify_asan_link_order=0";
}

}  // namespace

// The dynamic linker reads LD_PRELOAD when a program starts, so the test process itself goes on
// without the shim. Members are set in the order of their declaration and undone in reverse, so
// preload is the last on and the first off.
FailingReads::FailingReads(const std::string& file, uint64_t from)
    : path("NODEDIFF_FAIL_READ_PATH", file.c_str()),
      after("NODEDIFF_FAIL_READ_AFTER", std::to_string(from).c_str()),
      asanOptions("ASAN_OPTIONS", asanOptionsBehindAPreload().c_str()),
      preload("LD_PRELOAD", NODEDIFF_FAIL_READ_PRELOAD) {}

FailingKeep::FailingKeep(const std::string& fault)
    : fault("NODEDIFF_FAIL_KEEP", fault.c_str()),
      asanOptions("ASAN_OPTIONS", asanOptionsBehindAPreload().c_str()),
      preload("LD_PRELOAD", NODEDIFF_FAIL_KEEP_PRELOAD) {}

RewriteOnSecondRead::RewriteOnSecondRead(const std::string& file, const std::string& copy, uint64_t offset)
    : path("NODEDIFF_REWRITE_PATH", file.c_str()),
      with("NODEDIFF_REWRITE_WITH", copy.c_str()),
      at("NODEDIFF_REWRITE_AT", std::to_string(offset).c_str()),
      asanOptions("ASAN_OPTIONS", asanOptionsBehindAPreload().c_str()),
      preload("LD_PRELOAD", NODEDIFF_FAIL_READ_PRELOAD) {}

RunResult runAsUser(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  Launch how;
  // Capturing the locals by reference holds because run returns only after the child is done with
  // them. With exec set there is no wrapper, but the default memory limit still applies.
  how.exec = [&] {
    // The group goes first, since after setuid the process may no longer change it. 100 tells a
    // failure here from startProgram's 126 and 127.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    execv(argv[0], argv.data());
  };
  return run(program, args, cwd, how);
}
