// Directories and programs of the tests on POSIX systems.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "output/output.h"
#include "test_util_posix.h"

extern char** environ;

const bool kWindows = false;
const char kSeparator = '/';
const std::string_view kLineEnd = "\n";
const char kConfigName[] = "nodediff.cfg";
const char kProgramName[] = "nodediff";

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
    if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0700);
  }
  chmod(path.c_str(), 0700);
  std::filesystem::remove_all(path, ec);
}

pid_t spawnIn(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
              posix_spawn_file_actions_t* actions) {
  std::vector<std::string> argvStrings{program};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  // posix_spawn has no portable chdir action: change directory around it.
  std::filesystem::path oldCwd = std::filesystem::current_path();
  std::filesystem::current_path(cwd);
  pid_t pid;
  int rc = posix_spawn(&pid, program.c_str(), actions, nullptr, argv.data(), environ);
  std::filesystem::current_path(oldCwd);
  posix_spawn_file_actions_destroy(actions);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << program;
    return -1;
  }
  return pid;
}

pid_t startIntoPipe(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                    const std::string& errPath, bool ignoreSigpipe, int* readEnd) {
  std::vector<std::string> argvStrings{program};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "no pipe";
    return -1;
  }
  pid_t pid = fork();
  if (pid == 0) {
    int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (e < 0 || dup2(fds[1], 1) < 0 || dup2(e, 2) < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    close(fds[0]);
    signal(SIGPIPE, ignoreSigpipe ? SIG_IGN : SIG_DFL);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    ADD_FAILURE() << "cannot start " << program;
    return -1;
  }
  *readEnd = fds[0];
  return pid;
}

int waitForExit(pid_t pid) {
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0) {
  }
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd, const std::string& stdoutPath) {
  RunResult result;
  TempDir capture;
  bool withStderr = stdoutPath == kWithStderr;
  std::string outPath = stdoutPath.empty() || withStderr ? capture.file("out") : stdoutPath;
  std::string errPath = capture.file("err");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (stdoutPath == "-") {
    posix_spawn_file_actions_addclose(&actions, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  if (withStderr) {
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  // Whatever the test runner left open is not the program's business.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  pid_t pid = spawnIn(program, args, cwd, &actions);
  if (pid < 0) return result;
  result.status = waitForExit(pid);
  if (stdoutPath.empty() || withStderr) result.out = readFile(outPath);
  if (!withStderr) result.err = readFile(errPath);
  return result;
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
  ssize_t n = pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
  close(fd);
  ASSERT_EQ(n, static_cast<ssize_t>(bytes.size())) << path;
}

bool holesAreFree(const std::string& dir) {
  std::string probe = dir + "/probe";
  int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  struct stat st {};
  bool sparse = fd >= 0 && pwrite(fd, "x", 1, 64 << 20) == 1 && fstat(fd, &st) == 0 && st.st_blocks * 512 < (1 << 20);
  if (fd >= 0) close(fd);
  unlink(probe.c_str());
  return sparse;
}

void setEnvironment(const char* name, const char* value) {
  if (value != nullptr) setenv(name, value, 1);
  else unsetenv(name);
}

Captured captureOutput(const std::function<void()>& fn) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  outInit();
  fn();
  outFlush();
  Captured c;
  c.err = testing::internal::GetCapturedStderr();
  c.out = testing::internal::GetCapturedStdout();
  return c;
}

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
