#include "test_util.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "output/output.h"

extern char** environ;

const char kBanner[] =
    "\nNODEDIFF - Version 15.21a   (supports PCBoard 15.21 and earlier)\n"
    "Copyright (C) 2026 the nodediff developers.  Free to use, copy and change.\n\n"
    "Use -? to view the help screen\n\n"
    "Date/time of compare run = <date>\n\n\n";

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/nodediff-test-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    std::perror(("cannot make a temporary directory " + tmpl).c_str());
    std::abort();
  }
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

std::string TempDir::file(const std::string& name) const { return path + "/" + name; }

void writeFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(f.good()) << "cannot write " << path;
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd, const std::string& stdoutPath) {
  RunResult result;
  TempDir capture;
  std::string outPath = stdoutPath.empty() ? capture.file("out") : stdoutPath;
  std::string errPath = capture.file("err");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (stdoutPath == "-") {
    posix_spawn_file_actions_addclose(&actions, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Whatever the test runner left open is not the program's business.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  std::vector<std::string> argvStrings;
  argvStrings.push_back(program);
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvStrings) argv.push_back(a.data());
  argv.push_back(nullptr);

  // posix_spawn has no portable chdir action: change directory around it.
  std::string oldCwd = std::filesystem::current_path().string();
  std::filesystem::current_path(cwd);
  pid_t pid;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  std::filesystem::current_path(oldCwd);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << program;
    return result;
  }
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0) {
  }
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  if (stdoutPath.empty()) result.out = readFile(outPath);
  result.err = readFile(errPath);
  return result;
}

RunResult runNodediff(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd, const std::string& stdoutPath) {
  const char* wrapper = std::getenv("NODEDIFF_TEST_WRAPPER");
  if (wrapper == nullptr || *wrapper == '\0') return runProgram(program, args, cwd, stdoutPath);
  std::vector<std::string> words;
  std::istringstream in(wrapper);
  for (std::string w; in >> w;) words.push_back(w);
  std::vector<std::string> all(words.begin() + 1, words.end());
  all.push_back(program);
  all.insert(all.end(), args.begin(), args.end());
  std::string tool = words[0];
  if (tool.find('/') == std::string::npos) tool = "/usr/bin/" + tool;
  return runProgram(tool, all, cwd, stdoutPath);
}

std::string installProgram(const std::string& dir, const std::string& name) {
  std::string target = dir + "/" + name;
  std::filesystem::copy_file(NODEDIFF_BINARY, target, std::filesystem::copy_options::overwrite_existing);
  chmod(target.c_str(), 0755);
  return target;
}

std::string maskDate(const std::string& out) {
  static const std::regex date(
      "Date/time of compare run = (Sun|Mon|Tue|Wed|Thu|Fri|Sat) "
      "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-3][0-9] "
      "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\n");
  return std::regex_replace(out, date, "Date/time of compare run = <date>\n",
                            std::regex_constants::format_first_only);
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
