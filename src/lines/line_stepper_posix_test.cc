// The line stepper and what only POSIX systems have: links to devices,
// FIFOs, file modes, users, /proc.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lines/line_stepper_test.h"
#include "nodes/node_table.h"
#include "output/output.h"
#include "test_util.h"
#include "test_util_posix.h"

namespace {

TEST_F(LineStepper, FileReplacedByWhatIsNoFileCannotBeReopened) {
  // /dev/zero would never end and a FIFO never deliver: neither is read.
  const std::pair<const char*, std::function<void(const std::string&)>> replacements[] = {
      {"directory", [](const std::string& n) { std::filesystem::create_directory(n); }},
      {"device", [](const std::string& n) { std::filesystem::create_symlink("/dev/zero", n); }},
      {"fifo", [](const std::string& n) { ASSERT_EQ(mkfifo(n.c_str(), 0600), 0); }},
  };
  for (const auto& [what, replace] : replacements) {
    SCOPED_TRACE(what);
    install({"a\nb\n", "a\nb\n"}, false);
    Captured out;
    std::string name = dir_.file("NODE1/PCBOARD.DAT");
    EXPECT_EQ(stepAround(false, [&] {
                std::filesystem::remove(name);
                replace(name);
              }, &out), "MF");
    EXPECT_EQ(out.err, "Fatal error - can't reopen PCBOARD.DAT file - '" + name + "'\n");
    std::filesystem::remove(name);
  }
}

// Runs fn as an unprivileged user when the test runs as root, who could read
// the file whatever its mode. Returns what fn returns, or kNoOtherUser.
constexpr int kNoOtherUser = 100;
int asUnprivilegedUser(const std::function<int()>& fn) {
  if (geteuid() != 0) return fn();
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(kNoOtherUser);
    _exit(fn());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

TEST_F(LineStepper, FileMadeUnreadableBetweenStepsCannotBeReopened) {
  TempDir shared;
  chmod(shared.path.c_str(), 0777);
  std::string name = shared.file("PCBOARD.DAT");
  std::string cfg = shared.file("nodediff.cfg");
  int result = asUnprivilegedUser([&] {
    writeFile(name, "a\nb\n");
    writeFile(cfg, "1:" + name + "\n2:" + name + "\n");
    if (captureOutput([&] { loadNodeConfig(cfg.c_str(), false); }).err != "") return 1;
    std::string letters;
    Captured out = captureOutput([&] {
      letters += letter(readNextLines(false));
      chmod(name.c_str(), 0);
      letters += letter(readNextLines(false));
    });
    if (letters != "MF") return 2;
    if (out.err != "Fatal error - can't reopen PCBOARD.DAT file - '" + name + "'\n") return 3;
    return 0;
  });
  if (result == kNoOtherUser) GTEST_SKIP() << "root cannot become another user here";
  EXPECT_EQ(result, 0);
}

TEST_F(LineStepper, ReadErrorStopsTheCompareInBothModes) {
  SKIP_WITHOUT_PROC_MEM();
  for (bool fastMode : {false, true}) {
    SCOPED_TRACE(fastMode ? "fast mode" : "normal mode");
    resetNodeTable();
    writeFile(dir_.file("nodediff.cfg"), "1:/proc/self/mem\n");
    std::string cfg = dir_.file("nodediff.cfg");
    captureOutput([&] { ASSERT_EQ(loadNodeConfig(cfg.c_str(), fastMode), 0); });
    std::string letters;
    Captured out = captureOutput([&] { letters += letter(readNextLines(fastMode)); });
    EXPECT_EQ(letters, "F");
    EXPECT_EQ(out.err, "Fatal error - can't read PCBOARD.DAT file - '/proc/" + std::to_string(getpid()) + "/mem'\n");
  }
}

TEST_F(LineStepper, NodeFileReplacedByStandardOutputCannotBeReopened) {
  // "ln -f REPORT NODE2/PCBOARD.DAT" during a run into REPORT: node 2 would
  // read the report back, and it would grow without end.
  for (bool fastMode : {false, true}) {
    install({"a\nb\nc\n", "a\nb\nc\n"}, fastMode);
    std::string name = dir_.file("NODE2/PCBOARD.DAT");
    std::string written;
    Captured out;
    std::string letters = stepAround(fastMode, [&] {
      // Standard output is the file the test captures it in.
      std::string report = std::filesystem::read_symlink("/proc/self/fd/1").string();
      std::filesystem::remove(name);
      std::filesystem::create_hard_link(report, name);
      outText("written after the change\n");
    }, &out);
    if (fastMode) {
      // The file opened by the load is read to its end, whatever its name.
      EXPECT_EQ(letters, "MMMA");
      EXPECT_EQ(out.err, "");
    } else {
      EXPECT_EQ(letters, "MF");
      EXPECT_EQ(out.err, "Fatal error - can't reopen PCBOARD.DAT file - '" + name + "'\n");
      EXPECT_EQ(out.out, "");
    }
  }
}

}  // namespace
