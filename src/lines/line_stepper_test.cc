#include "lines/line_stepper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nodes/node_table.h"
#include "test_util.h"

namespace {

using namespace std::string_literals;

// One letter per step: M match, X mismatch, S some ended, A all ended, F failed.
char letter(StepResult r) {
  switch (r) {
    case StepResult::kMatch: return 'M';
    case StepResult::kMismatch: return 'X';
    case StepResult::kAllEnded: return 'A';
    case StepResult::kSomeEnded: return 'S';
    case StepResult::kFailed: return 'F';
  }
  return '?';
}

class LineStepper : public testing::Test {
 protected:
  void TearDown() override { resetNodeTable(); }

  // Installs one PCBOARD.DAT per element of files and loads them.
  void install(const std::vector<std::string>& files, bool fastMode) {
    resetNodeTable();
    std::string config;
    for (size_t i = 0; i < files.size(); ++i) {
      std::string name = dir_.file("NODE" + std::to_string(i + 1) + "/PCBOARD.DAT");
      writeFile(name, files[i]);
      config += std::to_string(i + 1) + ":" + name + "\r\n";
    }
    writeFile(dir_.file("nodediff.cfg"), config);
    std::string cfg = dir_.file("nodediff.cfg");
    int status = 1;
    captureOutput([&] { status = loadNodeConfig(cfg.c_str(), fastMode); });
    ASSERT_EQ(status, 0);
  }

  // Steps to the end; returns the letters and, per step, every row's line
  // ("EOF" for a row that has ended).
  std::string run(bool fastMode, std::vector<std::string>* lines = nullptr) {
    std::string letters;
    captureOutput([&] {
      for (;;) {
        StepResult r = readNextLines(fastMode);
        letters += letter(r);
        if (r == StepResult::kAllEnded || r == StepResult::kFailed || letters.size() > 100) break;
        if (lines == nullptr) continue;
        std::string step;
        for (int i = 0; i < nodeTable.count; ++i) {
          const NodeEntry& row = nodeTable.rows[i];
          step += row.atEnd ? "EOF" : std::string(row.lineBuf, row.lineLen);
          step += "|";
        }
        lines->push_back(step);
      }
    });
    return letters;
  }

  // Steps once, makes the change, and steps on to the end.
  std::string stepAround(bool fastMode, const std::function<void()>& change, Captured* output) {
    std::string letters;
    *output = captureOutput([&] {
      letters += letter(readNextLines(fastMode));
      change();
      for (int i = 0; i < 5; ++i) {
        StepResult r = readNextLines(fastMode);
        letters += letter(r);
        if (r == StepResult::kAllEnded || r == StepResult::kFailed) break;
      }
    });
    return letters;
  }

  TempDir dir_;
};

struct StepCase {
  const char* name;
  std::vector<std::string> files;
  const char* letters;
};

const StepCase kStepCases[] = {
    {"IdenticalFiles", {"a\r\nb\r\n", "a\r\nb\r\n", "a\r\nb\r\n"}, "MMA"},
    {"LetterCaseDiffers", {"a\r\nSysop\r\n", "a\r\nSYSOP\r\n"}, "MXA"},
    {"TrailingBlankDiffers", {"C:\\PCB\\\r\n", "C:\\PCB\\ \r\n"}, "XA"},
    {"OneFileShorter", {"a\nb\nc\n", "a\nb\n", "a\nb\nc\n"}, "MMSA"},
    {"ShorterFileKeepsEndingAfterALaterLine", {"a\n", "a\nb\nc\n"}, "MSSA"},
    {"AllFilesEmpty", {"", "", ""}, "A"},
    {"OneEmptyFile", {"a\n", "", "a\n"}, "SA"},
    {"NoNodes", {}, "A"},
    {"SingleNodeAlwaysMatches", {"a\nb\n"}, "MMA"},
    {"LongLineComparedInPieces", {std::string(300, 'x') + "\n", std::string(255, 'x') + std::string(45, 'y') + "\n"}, "MXA"},
    {"CrLfMatchesLf", {"a\r\nb\r\n", "a\nb\n"}, "MMA"},
    {"CtrlZEndsAFile", {"a\nb\n\x1a" "c\n", "a\nb\nc\n"}, "MMSA"},
    {"NulBytesCompareInFull", {"a\0b\n"s, "a\0c\n"s}, "XA"},
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class LineStepperCases : public LineStepper, public testing::WithParamInterface<StepCase> {};

TEST_P(LineStepperCases, BothModesGiveTheSameSteps) {
  const StepCase& c = GetParam();
  std::vector<std::string> normalLines, fastLines;
  install(c.files, false);
  EXPECT_EQ(run(false, &normalLines), c.letters);
  install(c.files, true);
  EXPECT_EQ(run(true, &fastLines), c.letters);
  EXPECT_EQ(normalLines, fastLines);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineStepperCases, testing::ValuesIn(kStepCases),
                         [](const testing::TestParamInfo<StepCase>& info) { return info.param.name; });

TEST_F(LineStepper, EndedRowKeepsItsLastLine) {
  install({"a\nlast\n", "a\nb\nc\n"}, false);
  std::vector<std::string> lines;
  EXPECT_EQ(run(false, &lines), "MXSA");
  EXPECT_EQ(std::string(nodeTable.rows[0].lineBuf, nodeTable.rows[0].lineLen), "last");
  EXPECT_EQ(lines[2], "EOF|c|");
}

TEST_F(LineStepper, FileRemovedBetweenStepsCannotBeReopened) {
  install({"a\nb\n", "a\nb\n"}, false);
  Captured out;
  EXPECT_EQ(stepAround(false, [&] { std::filesystem::remove(dir_.file("NODE2/PCBOARD.DAT")); }, &out), "MF");
  EXPECT_EQ(out.err, "Fatal error - can't reopen PCBOARD.DAT file - '" + dir_.file("NODE2/PCBOARD.DAT") + "'\n");
  // The row visited before the failure kept its step.
  EXPECT_EQ(std::string(nodeTable.rows[0].lineBuf, nodeTable.rows[0].lineLen), "b");
}

TEST_F(LineStepper, FileReplacedByWhatIsNoFileCannotBeReopened) {
  // /dev/zero would never end and a FIFO never deliver: neither is read.
  const std::pair<const char*, std::function<void(const std::string&)>> replacements[] = {
      {"directory", [](const std::string& n) { std::filesystem::create_directory(n); }},
      {"device", [](const std::string& n) { std::filesystem::create_symlink("/dev/zero", n); }},
      {"fifo", [](const std::string& n) { ASSERT_EQ(mkfifo(n.c_str(), 0600), 0); }},
  };
  for (const auto& [what, replace] : replacements) {
    install({"a\nb\n", "a\nb\n"}, false);
    Captured out;
    std::string name = dir_.file("NODE1/PCBOARD.DAT");
    EXPECT_EQ(stepAround(false, [&] {
                std::filesystem::remove(name);
                replace(name);
              }, &out), "MF") << what;
    EXPECT_EQ(out.err, "Fatal error - can't reopen PCBOARD.DAT file - '" + name + "'\n") << what;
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

TEST_F(LineStepper, FileTruncatedBetweenStepsEnds) {
  // Normal mode reads afresh at every step; fast mode has read ahead.
  install({"a\nb\nc\n", "a\nb\nc\n"}, false);
  Captured out;
  EXPECT_EQ(stepAround(false, [&] { std::filesystem::resize_file(dir_.file("NODE2/PCBOARD.DAT"), 1); }, &out), "MSSA");
  EXPECT_EQ(out.err, "");
}

TEST_F(LineStepper, ReadErrorStopsTheCompareInBothModes) {
  SKIP_WITHOUT_PROC_MEM();
  for (bool fastMode : {false, true}) {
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

// True when the file system under dir stores a hole without writing it.
bool holesAreFree(const std::string& dir) {
  std::string probe = dir + "/probe";
  int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  struct stat st {};
  bool sparse = fd >= 0 && pwrite(fd, "x", 1, 64 << 20) == 1 && fstat(fd, &st) == 0 &&
                st.st_blocks * 512 < (1 << 20);
  if (fd >= 0) close(fd);
  unlink(probe.c_str());
  return sparse;
}

TEST_F(LineStepper, PositionsBeyondFourGigabytesResume) {
  if (!holesAreFree(dir_.path)) GTEST_SKIP() << "needs a file system with sparse files";
  install({"a\n"}, false);
  const int64_t far = (int64_t{1} << 32) + 100;
  {
    int fd = open(nodeTable.rows[0].fileName, O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "far\r\naway\r\n", 11, far), 11);
    close(fd);
  }
  nodeTable.rows[0].savedPos = far;
  std::vector<std::string> lines;
  EXPECT_EQ(run(false, &lines), "MMA");
  EXPECT_EQ(lines, (std::vector<std::string>{"far|", "away|"}));
  EXPECT_EQ(nodeTable.rows[0].savedPos, far + 11);
}

}  // namespace
