// The built program run as a user runs it: copied into an installation
// directory with its configuration, data and node files, its standard
// output, standard error and exit status compared byte for byte. The
// expectations are written once, for both systems, and turned into the
// Windows form (CR LF, backslashes) by systemForm.
#ifdef _WIN32
#include "test_util_win32.h"
#else
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

struct EndToEndCase {
  const char* name;
  std::vector<std::string> args;
  std::optional<std::string> config;  // nodediff.cfg; none when empty; see configText
  std::optional<std::string> data;    // nodediff.dat; none when empty
  Files files;
  std::string out;  // after the banner; <dir> stands for the installation
  std::string err;
  int status;
  bool normalModeOnly = false;
};

void PrintTo(const EndToEndCase& c, std::ostream* os) { *os << c.name; }

std::string replaced(std::string text, std::string_view what, const std::string& with) {
  for (size_t at; (at = text.find(what)) != std::string::npos;) text.replace(at, what.size(), with);
  return text;
}

// The configuration with "<dir>" as the installation directory; on Windows
// "<drive>" is its drive in lower case ("c:") and "<rooted>" the directory
// without its drive ("\users\...").
std::string configText(const std::string& config, const std::string& dir) {
  std::string text = replaced(config, "<dir>", dir);
  if (dir.size() > 2 && dir[1] == ':') {
    text = replaced(text, "<drive>", std::string(1, static_cast<char>(std::tolower(dir[0]))) + ":");
    text = replaced(text, "<rooted>", dir.substr(2));
  }
  return text;
}

const char kUsage[] =
    "Usage:  NODEDIFF [-a] [-f] [-s]\n"
    "          -a = requests that all lines from the PCBOARD.DAT files be\n"
    "               included in the output (even if they match)\n"
    "          -f = requests that NODEDIFF run in 'fast mode'\n"
    "               (not available when more than 10 nodes are being compared)\n"
    "          -s = requests a summary: nodes grouped by their values, only\n"
    "               unexpected differences shown, exit status 1 if any\n";
const char kAbnormal[] = "***  Abnormal program end  ***\n";
const char kCompleted[] = "***  Compare completed  ***\n";

const char kData[] = "Format banner\r\nSysop name\r\nSysop password\r\nUse real name\r\n";

const char kFourNodes[] = "1:N1/PCBOARD.DAT\r\n2:N2/PCBOARD.DAT\r\n3:N3/PCBOARD.DAT\r\n4:N4/PCBOARD.DAT\r\n";
const char kFourListed[] =
    "    1 => <dir>/N1/PCBOARD.DAT\n    2 => <dir>/N2/PCBOARD.DAT\n"
    "    3 => <dir>/N3/PCBOARD.DAT\n    4 => <dir>/N4/PCBOARD.DAT\n\n";
const char kSeven[] = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n";
const char kSevenOther[] = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\nCOM2:\r\n";

const char kTwoNodes[] = "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n";
const char kTwoListed[] = "    1 => <dir>/N1/PCBOARD.DAT\n    2 => <dir>/N2/PCBOARD.DAT\n\n";
const Files kTwoEqual = {{"N1/PCBOARD.DAT", "SYSOP\r\n\r\n"}, {"N2/PCBOARD.DAT", "SYSOP\r\n\r\n"}};

std::string config(int nodes) {
  std::string c;
  for (int i = 1; i <= nodes; ++i) c += std::to_string(i) + ":N1/PCBOARD.DAT\r\n";
  return c;
}

const EndToEndCase kCases[] = {
    {"UnknownArgumentShowsUsage", {"-?"}, kTwoNodes, kData, kTwoEqual, "", kUsage, 0},
    {"UpperCaseSwitchShowsUsage", {"-A"}, kTwoNodes, kData, kTwoEqual, "", kUsage, 0},
    {"SlashSwitchShowsUsage", {"/a"}, kTwoNodes, kData, kTwoEqual, "", kUsage, 0},
    {"CombinedSwitchesShowUsage", {"-af"}, kTwoNodes, kData, kTwoEqual, "", kUsage, 0},
    {"UsageBeforeAnyCompare", {"-a", "x"}, std::nullopt, kData, {}, "", kUsage, 0},
    {"MissingConfiguration", {}, std::nullopt, kData, {}, "",
     std::string("Fatal error - can't open configuration file - '<dir>/<nodediff.cfg>'\n") + kAbnormal, 1},
    {"EmptyConfiguration", {}, "", kData, {}, std::string("\n") + kCompleted, "", 0},
    {"IdenticalFilesGiveNoBlock", {}, kTwoNodes, kData, kTwoEqual, std::string(kTwoListed) + kCompleted, "", 0},
    {"IdenticalFilesWithAllLines", {"-a", "-f", "-a"}, kTwoNodes, kData, kTwoEqual,
     std::string(kTwoListed) +
         "Line matches  - line 1\n                Format banner\n    1 => 'SYSOP'\n    2 => 'SYSOP'\n\n"
         "Line matches  - line 2\n                Sysop name\n    1 => ''\n    2 => ''\n\n" +
         kCompleted,
     "", 0},
    {"MismatchAtLineSevenOfFourNodes", {}, kFourNodes, "d1\nd2\nd3\nd4\nd5\nd6\nSerial port used by this node\n",
     {{"N1/PCBOARD.DAT", kSeven}, {"N2/PCBOARD.DAT", kSevenOther}, {"N3/PCBOARD.DAT", kSeven}, {"N4/PCBOARD.DAT", kSeven}},
     std::string(kFourListed) +
         "Line mismatch - line 7\n                Serial port used by this node\n"
         "    1 => '7'\n    2 => 'COM2:'\n    3 => '7'\n    4 => '7'\n\n" +
         kCompleted,
     "", 0},
    {"ShorterFileGivesEndBlocks", {}, kFourNodes, kData,
     {{"N1/PCBOARD.DAT", "a\nb\nc\n"}, {"N2/PCBOARD.DAT", "a\n"}, {"N3/PCBOARD.DAT", "a\nb\nc\n"}, {"N4/PCBOARD.DAT", "a\nb\nC\n"}},
     std::string(kFourListed) +
         "Unexpected EOF encountered - line 2 - last lines read:\n"
         "    1 => 'b'\n    2 => ***   E O F   E N C O U N T E R E D   ***\n    3 => 'b'\n    4 => 'b'\n\n"
         "Unexpected EOF encountered - line 3 - last lines read:\n"
         "    1 => 'c'\n    2 => ***   E O F   E N C O U N T E R E D   ***\n    3 => 'c'\n    4 => 'C'\n\n" +
         kCompleted,
     "", 0},
    {"NoDataFile", {}, kTwoNodes, std::nullopt, {{"N1/PCBOARD.DAT", "x\n"}, {"N2/PCBOARD.DAT", "y\n"}},
     std::string(kTwoListed) + "Line mismatch - line 1\n                << can't open data file >>\n    1 => 'x'\n    2 => 'y'\n\n" +
         kCompleted,
     "", 0},
    {"LineBeyondTheDataFile", {}, kTwoNodes, "only line\n",
     {{"N1/PCBOARD.DAT", "same\n x\n"}, {"N2/PCBOARD.DAT", "same\nx \n"}},
     std::string(kTwoListed) + "Line mismatch - line 2\n                << line not documented >>\n    1 => ' x'\n    2 => 'x '\n\n" +
         kCompleted,
     "", 0},
    {"LargeNodeNumbersPrintUnsigned", {}, "40000:N1/PCBOARD.DAT\n65535:N2/PCBOARD.DAT\n", kData,
     {{"N1/PCBOARD.DAT", "x\n"}, {"N2/PCBOARD.DAT", "y\n"}},
     std::string("40000 => <dir>/N1/PCBOARD.DAT\n65535 => <dir>/N2/PCBOARD.DAT\n\n") +
         "Line mismatch - line 1\n                Format banner\n40000 => 'x'\n65535 => 'y'\n\n" + kCompleted,
     "", 0},
    {"HighBytesPrintedAsTheyAre", {}, kTwoNodes, kData,
     {{"N1/PCBOARD.DAT", "\xae\xae PCBoard \xaf\xaf\r\n"}, {"N2/PCBOARD.DAT", "\xae\xae PCBOARD \xaf\xaf\r\n"}},
     std::string(kTwoListed) +
         "Line mismatch - line 1\n                Format banner\n    1 => '\xae\xae PCBoard \xaf\xaf'\n"
         "    2 => '\xae\xae PCBOARD \xaf\xaf'\n\n" + kCompleted,
     "", 0},
    {"DataFileWithCrLfAndCtrlZ", {}, kTwoNodes, "one\r\ntwo\r\n\x1a" "three\r\n",
     {{"N1/PCBOARD.DAT", "a\nb\nc\n"}, {"N2/PCBOARD.DAT", "A\nB\nC\n"}},
     std::string(kTwoListed) + "Line mismatch - line 1\n                one\n    1 => 'a'\n    2 => 'A'\n\n"
         "Line mismatch - line 2\n                two\n    1 => 'b'\n    2 => 'B'\n\n"
         "Line mismatch - line 3\n                << line not documented >>\n    1 => 'c'\n    2 => 'C'\n\n" + kCompleted,
     "", 0},
    {"InvalidConfigurationLine", {}, "1:N1/PCBOARD.DAT\n2 :N2/PCBOARD.DAT\n", kData, kTwoEqual,
     "    1 => <dir>/N1/PCBOARD.DAT\n", std::string("Fatal error - invalid line in configuration file\n") + kAbnormal, 1},
    {"MissingNodeFile", {}, "1:N1/PCBOARD.DAT\n2:N9/../N2/PCBOARD.DAT\n", kData, {{"N1/PCBOARD.DAT", ""}},
     "    1 => <dir>/N1/PCBOARD.DAT\n",
     std::string("Fatal error - can't open PCBOARD.DAT file - '<dir>/N2/PCBOARD.DAT'\n") + kAbnormal, 1},
    {"NodeFileIsADirectory", {"-f"}, "1:N1\n", kData, {{"N1/PCBOARD.DAT", ""}}, "",
     std::string("Fatal error - can't open PCBOARD.DAT file - '<dir>/N1'\n") + kAbnormal, 1},
    {"FastModeRefusesTheEleventhNode", {"-f"}, config(11), kData, {{"N1/PCBOARD.DAT", "x\n"}},
     "    1 => <dir>/N1/PCBOARD.DAT\n    2 => <dir>/N1/PCBOARD.DAT\n    3 => <dir>/N1/PCBOARD.DAT\n"
     "    4 => <dir>/N1/PCBOARD.DAT\n    5 => <dir>/N1/PCBOARD.DAT\n    6 => <dir>/N1/PCBOARD.DAT\n"
     "    7 => <dir>/N1/PCBOARD.DAT\n    8 => <dir>/N1/PCBOARD.DAT\n    9 => <dir>/N1/PCBOARD.DAT\n"
     "   10 => <dir>/N1/PCBOARD.DAT\n",
     std::string("Fatal error - unable to use 'fast mode' with 10 or more nodes\n") + kAbnormal, 1},
    {"NormalModeTakesElevenNodes", {}, config(11), kData, {{"N1/PCBOARD.DAT", "x\n"}},
     "    1 => <dir>/N1/PCBOARD.DAT\n    2 => <dir>/N1/PCBOARD.DAT\n    3 => <dir>/N1/PCBOARD.DAT\n"
     "    4 => <dir>/N1/PCBOARD.DAT\n    5 => <dir>/N1/PCBOARD.DAT\n    6 => <dir>/N1/PCBOARD.DAT\n"
     "    7 => <dir>/N1/PCBOARD.DAT\n    8 => <dir>/N1/PCBOARD.DAT\n    9 => <dir>/N1/PCBOARD.DAT\n"
     "   10 => <dir>/N1/PCBOARD.DAT\n   11 => <dir>/N1/PCBOARD.DAT\n\n" + std::string(kCompleted),
     "", 0, true},
};

#ifndef _WIN32
// Devices of POSIX systems.
const EndToEndCase kPosixCases[] = {
    {"DeviceIsNoNodeFile", {}, "1:N2/PCBOARD.DAT\n2:/dev/null\n", kData, {{"N2/PCBOARD.DAT", "x\n"}},
     "    1 => <dir>/N2/PCBOARD.DAT\n", std::string("Fatal error - can't open PCBOARD.DAT file - '/dev/null'\n") + kAbnormal, 1},
    {"EndlessDeviceIsNoNodeFile", {}, "1:/dev/zero\n", kData, {}, "",
     std::string("Fatal error - can't open PCBOARD.DAT file - '/dev/zero'\n") + kAbnormal, 1},
};
#endif

#ifdef _WIN32
// A node file whose name, <dir> included, is longer than 260 characters.
std::string longName() {
  std::string name = "N1";
  for (int i = 0; i < 12; ++i) name += "/directory-of-a-long-name";
  return name + "/PCBOARD.DAT";
}

const std::string kMismatchXY = std::string("Line mismatch - line 1\n                Format banner\n") +
                                "    1 => 'x'\n    2 => 'y'\n\n" + kCompleted;

// Names as a Windows user writes them, and the devices of DOS.
const EndToEndCase kWindowsCases[] = {
    {"BackslashesAndForwardSlashes", {}, "1:N1\\PCBOARD.DAT\r\n2:N2/PCBOARD.DAT\r\n", kData, kTwoEqual,
     std::string(kTwoListed) + kCompleted, "", 0},
    {"OtherLetterCaseListedAsTheDiskSpellsIt", {}, "1:n1\\pcboard.dat\r\n2:N2\\PcBoard.Dat\r\n", kData, kTwoEqual,
     std::string(kTwoListed) + kCompleted, "", 0},
    {"DriveLetterAbsoluteAndDriveRelative", {}, "1:<dir>\\N1\\PCBOARD.DAT\r\n2:<drive>N2\\PCBOARD.DAT\r\n", kData,
     kTwoEqual, std::string(kTwoListed) + kCompleted, "", 0},
    {"RootedNameOnTheCurrentDrive", {}, "1:<rooted>\\N1\\PCBOARD.DAT\r\n2:<rooted>/N2/PCBOARD.DAT\r\n", kData, kTwoEqual,
     std::string(kTwoListed) + kCompleted, "", 0},
    {"DotAndDotDotFolded", {}, "1:.\\N1\\..\\N1\\.\\PCBOARD.DAT\r\n2:N9\\..\\.\\N2\\PCBOARD.DAT\r\n", kData,
     kTwoEqual, std::string(kTwoListed) + kCompleted, "", 0},
    {"NameOver260Characters", {}, "1:" + longName() + "\r\n2:N2\\PCBOARD.DAT\r\n", kData,
     {{longName(), "x\r\n"}, {"N2/PCBOARD.DAT", "y\r\n"}},
     "    1 => <dir>/" + longName() + "\n    2 => <dir>/N2/PCBOARD.DAT\n\n" + kMismatchXY, "", 0},
    {"NulIsNoNodeFile", {}, "1:N1\\PCBOARD.DAT\r\n2:NUL\r\n", kData, kTwoEqual, "    1 => <dir>/N1/PCBOARD.DAT\n",
     std::string("Fatal error - can't open PCBOARD.DAT file - '\\\\.\\NUL'\n") + kAbnormal, 1},
    {"ConIsNoNodeFileInFastMode", {"-f"}, "1:con\r\n", kData, {}, "",
     std::string("Fatal error - can't open PCBOARD.DAT file - '\\\\.\\con'\n") + kAbnormal, 1},
    {"SerialPortIsNoNodeFile", {}, "1:COM1\r\n", kData, {}, "",
     std::string("Fatal error - can't open PCBOARD.DAT file - '\\\\.\\COM1'\n") + kAbnormal, 1},
};
#endif

class EndToEnd : public testing::TestWithParam<EndToEndCase> {};

RunResult runCase(const EndToEndCase& c, const TempDir& dir, const std::string& stdoutPath = "") {
  std::string program = installProgram(dir.path);
  if (c.config) writeFile(dir.file("nodediff.cfg"), configText(*c.config, dir.path));
  if (c.data) writeFile(dir.file("nodediff.dat"), *c.data);
  for (const auto& [name, bytes] : c.files) writeFile(dir.file(name), bytes);
  return runNodediff(program, c.args, dir.path, stdoutPath);
}

TEST_P(EndToEnd, OutputErrorsAndStatus) {
  const EndToEndCase& c = GetParam();
  TempDir dir;
  RunResult r = runCase(c, dir);
  EXPECT_EQ(maskDate(r.out), kBanner + systemForm(c.out, dir.path));
  EXPECT_EQ(r.err, systemForm(c.err, dir.path));
  EXPECT_EQ(r.status, c.status);
}

TEST_P(EndToEnd, FastModeReportsTheSame) {
  EndToEndCase c = GetParam();
  if (c.normalModeOnly) GTEST_SKIP() << "more nodes than fast mode takes";
  // Reports, usage text and fatal messages alike do not depend on the mode.
  c.args.push_back("-f");
  TempDir dir;
  RunResult r = runCase(c, dir);
  EXPECT_EQ(maskDate(r.out), kBanner + systemForm(c.out, dir.path));
  EXPECT_EQ(r.err, systemForm(c.err, dir.path));
  EXPECT_EQ(r.status, c.status);
}

std::string caseName(const testing::TestParamInfo<EndToEndCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, testing::ValuesIn(kCases), caseName);
#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(WindowsCases, EndToEnd, testing::ValuesIn(kWindowsCases), caseName);
#else
INSTANTIATE_TEST_SUITE_P(PosixCases, EndToEnd, testing::ValuesIn(kPosixCases), caseName);
#endif

const EndToEndCase kMismatch = {"", {}, kTwoNodes, kData, {{"N1/PCBOARD.DAT", "x\n"}, {"N2/PCBOARD.DAT", "y\n"}}, "", "", 0};

TEST(EndToEndOutput, UnwritableStandardOutputFailsTheRun) {
  // A full disk and a closed stream; on Windows a closed one only.
  for (const char* target : {"/dev/full", "-"}) {
    if (kWindows && *target == '/') continue;
    // A wrapper such as valgrind opens its own files, which take a closed descriptor 1.
    const char* wrapper = std::getenv("NODEDIFF_TEST_WRAPPER");
    if (*target == '-' && wrapper != nullptr && *wrapper != '\0') continue;
    TempDir dir;
    RunResult r = runCase(kMismatch, dir, target);
    EXPECT_EQ(r.err, systemForm(std::string("Fatal error - can't write to standard output\n") + kAbnormal)) << target;
    EXPECT_EQ(r.status, 1) << target;
  }
}

TEST(EndToEndOutput, CombinedOutputKeepsTheOrderOfLines) {
  TempDir dir;
  std::string program = installProgram(dir.path);
  writeFile(dir.file("nodediff.cfg"), "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n");
  writeFile(dir.file("N1/PCBOARD.DAT"), "x\n");
  RunResult r = runProgram(program, {}, dir.path, kWithStderr);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(maskDate(r.out),
            kBanner + systemForm(std::string("    1 => <dir>/N1/PCBOARD.DAT\n"
                                             "Fatal error - can't open PCBOARD.DAT file - '<dir>/N2/PCBOARD.DAT'\n") +
                                     kAbnormal, dir.path));
}

TEST(EndToEndErrors, ConfigurationFaultsEndTheRun) {
  struct {
    const char* name;
    std::string config;
    std::string err;
  } cases[] = {
      {"rejected name", "1:" + std::string(300, 'n') + "\n",
       "Fatal error - invalid filename - '" + std::string(300, 'n') + "'\n"},
      {"too many nodes", config(1001), "Fatal error - more than 1000 nodes in configuration file\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    RunResult r = runCase({"", {}, c.config, kData, {{"N1/PCBOARD.DAT", "x\n"}}, "", "", 0}, dir);
    EXPECT_EQ(r.err, systemForm(c.err + kAbnormal)) << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
  }
}

TEST(EndToEndScale, TenMegabyteLineIsComparedInPiecesOf255) {
  std::string line(10 << 20, 'x');
  std::string other = line;
  other.back() = 'y';
  const size_t pieces = (line.size() + 254) / 255;
  const std::string last(line.size() - (pieces - 1) * 255, 'x');
  for (const char* mode : {"", "-f"}) {
    TempDir dir;
    EndToEndCase c{"", {}, kTwoNodes, kData, {{"N1/PCBOARD.DAT", line + "\r\n"}, {"N2/PCBOARD.DAT", other + "\r\n"}}, "", "", 0};
    if (*mode != '\0') c.args.push_back(mode);
    RunResult r = runCase(c, dir);
    std::string lastOther = last;
    lastOther.back() = 'y';
    EXPECT_EQ(maskDate(r.out), kBanner + systemForm(kTwoListed + ("Line mismatch - line " + std::to_string(pieces) +
                                   "\n                << line not documented >>\n    1 => '" + last + "'\n    2 => '" +
                                   lastOther + "'\n\n" + kCompleted), dir.path)) << mode;
    EXPECT_EQ(r.status, 0);
  }
}

#ifdef _WIN32
// What only Windows has: NODEDIFF.EXE, share modes, the OEM code page.

TEST(EndToEndInstall, NodediffExeReadsNodediffCfgAndARenamedCopyFilesOfItsName) {
  TempDir dir;
  std::string pcb = dir.file("PCB");
  std::filesystem::create_directories(pcb);
  std::string program = installProgram(pcb, "NODEDIFF.EXE");
  std::string renamed = installProgram(pcb, "CHECK.EXE");
  writeFile(dir.file("PCB/NODEDIFF.CFG"), "1:N1\\PCBOARD.DAT\r\n2:N2\\PCBOARD.DAT\r\n");
  writeFile(dir.file("PCB/NODEDIFF.DAT"), "From NODEDIFF.DAT\r\n");
  writeFile(dir.file("PCB/CHECK.CFG"), "1:N1\\PCBOARD.DAT\r\n3:N1\\PCBOARD.DAT\r\n");
  writeFile(dir.file("PCB/CHECK.DAT"), "From CHECK.DAT\r\n");
  writeFile(dir.file("work/N1/PCBOARD.DAT"), "x\r\n");
  writeFile(dir.file("work/N2/PCBOARD.DAT"), "y\r\n");
  // Node names resolve against the current directory, the configuration
  // lies beside the program.
  RunResult r = runNodediff(program, {}, dir.file("work"));
  EXPECT_EQ(maskDate(r.out), kBanner + systemForm("    1 => <dir>/work/N1/PCBOARD.DAT\n    2 => <dir>/work/N2/PCBOARD.DAT\n\n"
                                                  "Line mismatch - line 1\n                From NODEDIFF.DAT\n"
                                                  "    1 => 'x'\n    2 => 'y'\n\n" + std::string(kCompleted), dir.path));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  r = runNodediff(renamed, {"-a"}, dir.file("work"));
  EXPECT_EQ(maskDate(r.out), kBanner + systemForm("    1 => <dir>/work/N1/PCBOARD.DAT\n    3 => <dir>/work/N1/PCBOARD.DAT\n\n"
                                                  "Line matches  - line 1\n                From CHECK.DAT\n"
                                                  "    1 => 'x'\n    3 => 'x'\n\n" + std::string(kCompleted), dir.path));
  EXPECT_EQ(r.status, 0);
}

// Another program that has a file open without sharing it, as hold_file
// has it from start() to release().
class HeldFile {
 public:
  explicit HeldFile(const std::string& name) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE inRead, outWrite;
    if (!CreatePipe(&inRead, &input_, &sa, 0) || !CreatePipe(&output_, &outWrite, &sa, 0)) return;
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    process_ = startProcess(wide(HOLD_FILE_BINARY), L"hold_file \"" + wide(name) + L"\"", L"", inRead, outWrite, outWrite);
    CloseHandle(inRead);
    CloseHandle(outWrite);
    // The helper says when it has the file; nothing is timed.
    char said[5] = {};
    DWORD n = 0;
    held_ = process_ != nullptr && ReadFile(output_, said, sizeof said, &n, nullptr) && n == 5 &&
            std::string(said, 5) == "held\n";
  }
  ~HeldFile() {
    CloseHandle(input_);
    if (process_ != nullptr) waitForExit(process_);
    CloseHandle(output_);
  }
  bool held() const { return held_; }

 private:
  HANDLE input_ = nullptr;
  HANDLE output_ = nullptr;
  HANDLE process_ = nullptr;
  bool held_ = false;
};

TEST(EndToEndErrors, NodeFileHeldByAnotherProgramWithoutSharingCannotBeOpened) {
  for (const char* mode : {"", "-f"}) {
    TempDir dir;
    std::string program = installProgram(dir.path);
    writeFile(dir.file("nodediff.cfg"), kTwoNodes);
    writeFile(dir.file("N1/PCBOARD.DAT"), "x\r\n");
    writeFile(dir.file("N2/PCBOARD.DAT"), "x\r\n");
    std::vector<std::string> args;
    if (*mode != '\0') args.push_back(mode);
    HeldFile holder(dir.file("N2/PCBOARD.DAT"));
    ASSERT_TRUE(holder.held());
    RunResult r = runNodediff(program, args, dir.path);
    EXPECT_EQ(maskDate(r.out), kBanner + systemForm("    1 => <dir>/N1/PCBOARD.DAT\n", dir.path)) << mode;
    EXPECT_EQ(r.err, systemForm(std::string("Fatal error - can't open PCBOARD.DAT file - '<dir>/N2/PCBOARD.DAT'\n") + kAbnormal,
                                dir.path)) << mode;
    EXPECT_EQ(r.status, 1) << mode;
  }
}

TEST(EndToEndErrors, NodeFileHeldByAnotherProgramDuringTheCompareCannotBeReopened) {
  // The listing of a thousand long names is far more than standard output's
  // buffer and a pipe hold: while the test reads nothing, the program waits
  // in its load, after the first nodes are in. The file is taken then, and
  // the compare that follows finds it held. Nothing is timed.
  TempDir dir;
  std::string program = installProgram(dir.path);
  std::string deep = "N1";
  for (int i = 0; i < 8; ++i) deep += "/" + std::string(240, static_cast<char>('a' + i));
  writeFile(dir.file(deep + "/PCBOARD.DAT"), "x\r\n");
  std::string node = dir.file("N0/PCBOARD.DAT");
  writeFile(node, "x\r\n");
  std::string config = "1:N0/PCBOARD.DAT\r\n";
  for (int i = 2; i <= 1000; ++i) config += std::to_string(i) + ":" + deep + "/PCBOARD.DAT\r\n";
  writeFile(dir.file("nodediff.cfg"), config);
  std::string errPath = dir.file("err");

  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE outRead, outWrite;
  ASSERT_TRUE(CreatePipe(&outRead, &outWrite, &sa, 0));
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  HANDLE err = inheritable(wide(errPath), GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE process = startProcess(wide(program), L"nodediff.exe", wide(dir.path), in, outWrite, err);
  ASSERT_NE(process, nullptr);
  CloseHandle(outWrite);
  CloseHandle(err);
  CloseHandle(in);

  std::string out(1, '\0');
  DWORD n = 0;
  DWORD status = 99;
  bool first = ReadFile(outRead, out.data(), 1, &n, nullptr) && n == 1;
  {
    HeldFile holder(node);
    char buf[65536];
    while (ReadFile(outRead, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
    status = waitForExit(process);
    EXPECT_TRUE(holder.held());
  }
  CloseHandle(outRead);
  ASSERT_TRUE(first);
  EXPECT_NE(out.find(systemForm(" 1000 => <dir>/" + deep + "/PCBOARD.DAT\n\n", dir.path)), std::string::npos);
  EXPECT_EQ(readFile(errPath),
            systemForm("Fatal error - can't reopen PCBOARD.DAT file - '" + node + "'\n" + kAbnormal));
  EXPECT_EQ(status, 1u);
}

TEST(EndToEndNames, OemBytesOfTheConfigurationNameTheFileAndAreListedInTheDisksSpelling) {
  // Code page 437, a DOS-era configuration's: 0x81 is u with diaeresis, 0x9a its capital.
  ASSERT_EQ(GetOEMCP(), 437u) << "the suite runs with the OEM code page of a US system";
  TempDir dir;
  std::string program = installProgram(dir.path);
  std::filesystem::path kueche = std::filesystem::path(dir.path) / L"K\u00fcche";
  std::filesystem::create_directories(kueche);
  std::ofstream(kueche / L"PCBOARD.DAT", std::ios::binary) << "x\r\n";
  writeFile(dir.file("N2/PCBOARD.DAT"), "y\r\n");
  writeFile(dir.file("nodediff.cfg"), "1:K\x9a" "CHE\\PCBOARD.DAT\r\n2:N2\\PCBOARD.DAT\r\n");
  writeFile(dir.file("nodediff.dat"), kData);
  RunResult r = runNodediff(program, {}, dir.path);
  EXPECT_EQ(maskDate(r.out), kBanner + systemForm("    1 => <dir>/K\x81" "che/PCBOARD.DAT\n    2 => <dir>/N2/PCBOARD.DAT\n\n" +
                                                  kMismatchXY, dir.path));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(EndToEndInstall, ProgramWithoutExtensionInADirectoryWithADotReadsFilesBesideItself) {
  // "PCB.X\N" has no extension, though its last four characters look like
  // one: its files are N.cfg and N.dat in PCB.X, not PCB.CFG one directory up.
  TempDir dir;
  std::string pcb = dir.file("PCB.X");
  std::filesystem::create_directories(pcb);
  std::string program = installProgram(pcb, "N");
  writeFile(dir.file("PCB.X/N.cfg"), "1:N1\\PCBOARD.DAT\r\n");
  writeFile(dir.file("PCB.CFG"), "7:N1\\PCBOARD.DAT\r\n");
  writeFile(dir.file("N1/PCBOARD.DAT"), "x\r\n");
  RunResult r = runNodediff(program, {}, dir.path);
  EXPECT_EQ(maskDate(r.out), kBanner + systemForm("    1 => <dir>/N1/PCBOARD.DAT\n\n" + std::string(kCompleted), dir.path));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(EndToEndInstall, ProgramInADirectoryOutsideTheOemCodePageFindsItsConfiguration) {
  // "Łódź": Ł and ź have no byte in code page 437 (the suite's OEM code
  // page), yet NODEDIFF.EXE there must read the NODEDIFF.CFG beside it.
  ASSERT_EQ(GetOEMCP(), 437u) << "the suite runs with the OEM code page of a US system";
  TempDir dir;
  writeFile(dir.file("N1/PCBOARD.DAT"), "x\r\n");
  std::filesystem::path home = std::filesystem::path(dir.path) / L"\u0141\u00f3d\u017a";
  std::filesystem::create_directories(home);
  std::filesystem::copy_file(NODEDIFF_BINARY, home / L"NODEDIFF.EXE");
  std::ofstream(home / L"NODEDIFF.CFG", std::ios::binary) << "1:" << dir.path << "\\N1\\PCBOARD.DAT\r\n";
  std::wstring cwd = std::filesystem::path(dir.path).wstring();
  HANDLE out = inheritable(cwd + L"\\out", GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  // Started under its bare name: argv[0] tells nothing of where it is.
  HANDLE process = startProcess((home / L"NODEDIFF.EXE").wstring(), L"NODEDIFF.EXE", cwd, in, out, out);
  CloseHandle(in);
  CloseHandle(out);
  ASSERT_NE(process, nullptr);
  DWORD status = waitForExit(process);
  EXPECT_EQ(maskDate(readFile(dir.file("out"))),
            kBanner + systemForm("    1 => <dir>/N1/PCBOARD.DAT\n\n" + std::string(kCompleted), dir.path));
  EXPECT_EQ(status, 0u);
}

#else
// What only POSIX systems have: /proc, file limits, FIFOs, links.

TEST(EndToEndErrors, UnreadableConfigurationIsNotAnEmptyOne) {
  SKIP_WITHOUT_PROC_MEM();
  TempDir dir;
  std::string program = installProgram(dir.path);
  // The program's own memory at offset 0 cannot be read (EIO). The
  // configuration is named by the link's target, /proc/PID/mem.
  std::filesystem::create_symlink("/proc/self/mem", dir.file("nodediff.cfg"));
  RunResult r = runNodediff(program, {}, dir.path);
  EXPECT_EQ(maskDate(r.out), kBanner);
  const std::string before = "Fatal error - can't read configuration file - '/proc/";
  const std::string after = std::string("/mem'\n") + kAbnormal;
  EXPECT_EQ(r.err.substr(0, before.size()), before) << r.err;
  EXPECT_TRUE(r.err.ends_with(after)) << r.err;
  EXPECT_EQ(r.status, 1);
}

// Runs the program with at most maxFiles open descriptors.
RunResult runWithFileLimit(int maxFiles, const std::string& program, const std::vector<std::string>& args,
                           const std::string& cwd) {
  std::vector<std::string> shArgs = {"-c", "ulimit -n " + std::to_string(maxFiles) + " && exec \"$0\" \"$@\"", program};
  shArgs.insert(shArgs.end(), args.begin(), args.end());
  return runProgram("/bin/sh", shArgs, cwd);
}

// Writes nodes N1 to Ncount, node i's PCBOARD.DAT holding contents(i), and
// the configuration that lists them.
void installNodes(const TempDir& dir, int count, const std::function<std::string(int)>& contents) {
  std::string cfg;
  for (int i = 1; i <= count; ++i) {
    std::string name = "N" + std::to_string(i) + "/PCBOARD.DAT";
    writeFile(dir.file(name), contents(i));
    cfg += std::to_string(i) + ":" + name + "\r\n";
  }
  writeFile(dir.file("nodediff.cfg"), cfg);
}

TEST(EndToEndScale, ThousandNodesInNormalModeKeepNoFileOpen) {
  TempDir dir;
  std::string program = installProgram(dir.path);
  installNodes(dir, 1000, [](int i) { return i == 500 ? "a\r\nB\r\n" : "a\r\nb\r\n"; });
  // Standard streams, the data file and one node file at a time.
  RunResult r = runWithFileLimit(6, program, {}, dir.path);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Line mismatch - line 2\n"), std::string::npos);
  EXPECT_NE(r.out.find("  499 => 'b'\n  500 => 'B'\n  501 => 'b'\n"), std::string::npos);
  EXPECT_NE(r.out.find(" 1000 => 'b'\n\n***  Compare completed  ***\n"), std::string::npos);
}

TEST(EndToEndScale, FastModeBeyondTheFileLimitCannotOpen) {
  TempDir dir;
  std::string program = installProgram(dir.path);
  installNodes(dir, 10, [](int) { return "a\r\n"; });
  RunResult fits = runWithFileLimit(20, program, {"-f"}, dir.path);
  EXPECT_EQ(fits.status, 0) << fits.err;
  // Three standard streams and the configuration leave room for four nodes.
  RunResult r = runWithFileLimit(8, program, {"-f"}, dir.path);
  EXPECT_EQ(r.err, "Fatal error - can't open PCBOARD.DAT file - '" + dir.file("N5/PCBOARD.DAT") + "'\n" + kAbnormal);
  EXPECT_EQ(r.status, 1);
}

TEST(EndToEndErrors, FifoOrSocketIsNoNodeFileAndNeverWaitedOn) {
  const std::pair<const char*, std::function<bool(const std::string&)>> kinds[] = {
      {"fifo", [](const std::string& name) { return mkfifo(name.c_str(), 0600) == 0; }},
      {"socket", [](const std::string& name) {
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         if (name.size() >= sizeof addr.sun_path) return false;
         name.copy(addr.sun_path, name.size());
         int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
         if (fd >= 0) close(fd);
         return bound;
       }},
  };
  for (const auto& [kind, make] : kinds) {
    for (const char* mode : {"", "-f"}) {
      TempDir dir;
      std::string program = installProgram(dir.path);
      writeFile(dir.file("nodediff.cfg"), "1:node\n");
      ASSERT_TRUE(make(dir.file("node"))) << kind;
      std::vector<std::string> args;
      if (*mode != '\0') args.push_back(mode);
      RunResult r = runNodediff(program, args, dir.path);
      EXPECT_EQ(r.err, "Fatal error - can't open PCBOARD.DAT file - '" + dir.file("node") + "'\n" + kAbnormal) << kind << mode;
      EXPECT_EQ(r.status, 1) << kind << mode;
    }
  }
}

TEST(EndToEndErrors, DataFileThatIsADeviceIsNotRead) {
  TempDir dir;
  std::filesystem::create_symlink("/dev/zero", dir.file("nodediff.dat"));
  EndToEndCase c = {"", {}, kTwoNodes, std::nullopt, {{"N1/PCBOARD.DAT", "x\n"}, {"N2/PCBOARD.DAT", "y\n"}}, "", "", 0};
  RunResult r = runCase(c, dir);
  EXPECT_EQ(maskDate(r.out), kBanner + systemForm(kTwoListed, dir.path) +
                                 "Line mismatch - line 1\n                << can't open data file >>\n"
                                 "    1 => 'x'\n    2 => 'y'\n\n" + kCompleted);
  EXPECT_EQ(r.status, 0);
}

TEST(EndToEndInstall, FilesAreFoundBesideTheRealProgramUnderItsOwnName) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("bin"));
  std::filesystem::create_directories(dir.file("work"));
  std::string program = installProgram(dir.path, "NODEDIFF.EXE");
  std::filesystem::create_symlink(program, dir.file("bin/nd"));
  writeFile(dir.file("NODEDIFF.CFG"), "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n");
  writeFile(dir.file("NODEDIFF.DAT"), "From the data file\n");
  writeFile(dir.file("work/N1/PCBOARD.DAT"), "x\n");
  writeFile(dir.file("work/N2/PCBOARD.DAT"), "y\n");
  // Started through a link from another directory: node names resolve
  // against the current directory, the configuration lies beside the binary.
  RunResult r = runNodediff(dir.file("bin/nd"), {}, dir.file("work"));
  EXPECT_EQ(maskDate(r.out), kBanner + systemForm("    1 => <dir>/work/N1/PCBOARD.DAT\n    2 => <dir>/work/N2/PCBOARD.DAT\n\n"
                                               "Line mismatch - line 1\n                From the data file\n"
                                               "    1 => 'x'\n    2 => 'y'\n\n", dir.path) + kCompleted);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

void installMismatch(const TempDir& dir, const std::string& program) {
  writeFile(program + ".cfg", "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n");
  writeFile(program + ".dat", "From the data file\n");
  writeFile(dir.file("N1/PCBOARD.DAT"), "x\n");
  writeFile(dir.file("N2/PCBOARD.DAT"), "y\n");
}

const char kMismatchReport[] =
    "    1 => <dir>/N1/PCBOARD.DAT\n    2 => <dir>/N2/PCBOARD.DAT\n\n"
    "Line mismatch - line 1\n                From the data file\n    1 => 'x'\n    2 => 'y'\n\n"
    "***  Compare completed  ***\n";

// Runs the program with at most the given address space (in KiB), as a
// machine short of memory would.
RunResult runWithMemoryLimit(long kib, const std::string& program, const std::string& cwd) {
  return runProgram("/bin/sh", {"-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\"", program}, cwd);
}

TEST(EndToEndErrors, RunningOutOfMemoryEndsTheRunInOrder) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
  const long kLimit = 16 * 1024;
  TempDir dir;
  std::string program = installProgram(dir.path);
  writeFile(dir.file("N1/PCBOARD.DAT"), "x\n");
  // The same limit leaves room for an ordinary run...
  writeFile(dir.file("nodediff.cfg"), "1:N1/PCBOARD.DAT\n");
  RunResult small = runWithMemoryLimit(kLimit, program, dir.path);
  EXPECT_EQ(small.err, "");
  EXPECT_EQ(small.status, 0);
  // ...but not for a name of 24 MiB.
  writeFile(dir.file("nodediff.cfg"), "1:N1/" + std::string(24 << 20, 'n') + "\n");
  RunResult r = runWithMemoryLimit(kLimit, program, dir.path);
  EXPECT_EQ(maskDate(r.out), kBanner);
  EXPECT_EQ(r.err, std::string("Fatal error - can't allocate memory\n") + kAbnormal);
  EXPECT_EQ(r.status, 1);
}

TEST(EndToEndErrors, TightMemoryAtStartNeverEndsInTerminate) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limits leave";
#endif
  // Just above what the loader needs, the first allocation of the run fails
  // too; every limit at which the program starts must end in order.
  TempDir dir;
  std::string program = installProgram(dir.path);
  installMismatch(dir, program);
  int started = 0;
  for (long kib = 1024; kib <= 8192; kib += 16) {
    RunResult r = runWithMemoryLimit(kib, program, dir.path);
    // Too little for the dynamic loader: the program never ran.
    if (r.status == 127 || r.err.find("error while loading") != std::string::npos ||
        r.err.find("cannot allocate TLS") != std::string::npos) {
      continue;
    }
    ++started;
    ASSERT_TRUE(r.status == 0 || r.status == 1) << kib << " KiB: status " << r.status << ", " << r.err;
    if (r.status == 0) break;
    EXPECT_EQ(maskDate(r.out), kBanner) << kib << " KiB";
    EXPECT_EQ(r.err, std::string("Fatal error - can't allocate memory\n") + kAbnormal) << kib << " KiB";
  }
  EXPECT_GT(started, 0);
}

// The state letter of process pid in /proc/PID/stat ('S' while it sleeps).
char processState(pid_t pid) {
  std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : '?';
}

TEST(EndToEndErrors, RefusedFifoIsNeverOpened) {
  if (!std::filesystem::exists("/proc/self/stat")) GTEST_SKIP() << "needs Linux's /proc";
  // Opening a FIFO releases a writer that waits for a reader, and closing it
  // then leaves the writer a broken pipe; the same open and close of a
  // serial port named by mistake would toggle its modem lines.
  TempDir dir;
  std::string program = installProgram(dir.path);
  writeFile(dir.file("nodediff.cfg"), "1:node\n");
  std::string fifo = dir.file("node");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    int fd = open(fifo.c_str(), O_WRONLY);  // sleeps until a reader opens
    _exit(fd >= 0 && write(fd, "x\n", 2) == 2 ? 0 : 1);
  }
  while (processState(writer) != 'S') sched_yield();
  RunResult r = runNodediff(program, {}, dir.path);
  EXPECT_EQ(r.err, "Fatal error - can't open PCBOARD.DAT file - '" + fifo + "'\n" + kAbnormal);
  // Released, the writer would be running or gone by now.
  EXPECT_EQ(processState(writer), 'S');
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
}

TEST(EndToEndOutput, FileSizeLimitOnStandardOutputIsAWriteError) {
  TempDir dir;
  std::string program = installProgram(dir.path);
  installNodes(dir, 2, [](int) { return std::string(2000, 'a') + "\r\n"; });
  // 4 KiB of output, then the limit: the run is not killed by SIGXFSZ.
  RunResult r = runProgram("/bin/sh", {"-c", "ulimit -f 8 && exec \"$0\" -a", program}, dir.path);
  EXPECT_EQ(r.err, std::string("Fatal error - can't write to standard output\n") + kAbnormal);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.size(), 8u * 512);
}

TEST(EndToEndOutput, ReaderThatGoesAwayEndsTheRunQuietlyBySigpipe) {
  // As for cat and diff: "nodediff | head" leaves no message behind.
  TempDir dir;
  std::string program = installProgram(dir.path);
  installNodes(dir, 2, [](int) {
    std::string lines;
    for (int i = 0; i < 5000; ++i) lines += "same\r\n";
    return lines;
  });
  std::string err = dir.file("err");
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (e < 0 || dup2(pipeFds[1], 1) < 0 || dup2(e, 2) < 0 || chdir(dir.path.c_str()) != 0) _exit(126);
    close(pipeFds[0]);
    signal(SIGPIPE, SIG_DFL);
    execl(program.c_str(), program.c_str(), "-a", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The report is far larger than a pipe holds: the program writes into a
  // pipe whose reader has gone, now or once the pipe is full.
  close(pipeFds[0]);
  close(pipeFds[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
  EXPECT_EQ(readFile(err), "");
}

TEST(EndToEndOutput, LostStandardOutputIsReportedBesideALaterError) {
  TempDir dir;
  EndToEndCase c = {"", {}, "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n", kData, {{"N1/PCBOARD.DAT", "x\n"}}, "", "", 0};
  RunResult r = runCase(c, dir, "/dev/full");
  EXPECT_EQ(r.err, systemForm("Fatal error - can't open PCBOARD.DAT file - '<dir>/N2/PCBOARD.DAT'\n"
                           "Fatal error - can't write to standard output\n", dir.path) + kAbnormal);
  EXPECT_EQ(r.status, 1);
}

// Starts the program in cwd by calling exec in a child process, with
// standard output and standard error captured.
RunResult runForked(const std::string& cwd, const std::function<void()>& exec) {
  TempDir capture;
  std::string out = capture.file("out"), err = capture.file("err");
  pid_t pid = fork();
  if (pid == 0) {
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    exec();
    _exit(127);
  }
  RunResult r;
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) {
    ADD_FAILURE() << "cannot run the program";
    return r;
  }
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = readFile(out);
  r.err = readFile(err);
  return r;
}

TEST(EndToEndInstall, OwnPathComesFromTheSystemNotFromArgv0) {
  TempDir dir;
  std::string program = installProgram(dir.path);
  installMismatch(dir, program);
  // A decoy beside the directory that a misleading argv[0] names.
  writeFile(dir.file("decoy/nodediff.cfg"), "1:nowhere\n");
  for (const std::string& argv0 : std::vector<std::string>{"nodediff", dir.file("decoy/nodediff"), "x"}) {
    RunResult r = runForked(dir.path, [&] {
      // The search for "nodediff" uses the PATH of the caller.
      setenv("PATH", (dir.path + ":/usr/bin:/bin").c_str(), 1);
      char* argv[] = {const_cast<char*>(argv0.c_str()), nullptr};
      execvp("nodediff", argv);
    });
    EXPECT_EQ(maskDate(r.out), kBanner + systemForm(kMismatchReport, dir.path)) << argv0;
    EXPECT_EQ(r.err, "") << argv0;
    EXPECT_EQ(r.status, 0) << argv0;
  }
}

TEST(EndToEndInstall, WithoutProcTheProgramIsFoundOnPath) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reads /proc itself";
#endif
  // An empty /proc in a mount namespace of its own, as in a chroot without it.
  const std::string unshare = "/usr/bin/unshare";
  const std::string hideProc = "mount -t tmpfs none /proc";
  if (!std::filesystem::exists(unshare) || runProgram(unshare, {"-m", "/bin/sh", "-c", hideProc}, "/").status != 0) {
    GTEST_SKIP() << "cannot make a mount namespace here (needs root and unshare)";
  }
  TempDir dir;
  std::filesystem::create_directory(dir.file("bin"));
  std::string program = installProgram(dir.file("bin"));
  installMismatch(dir, program);
  // A configuration in the current directory is no decoy for a bare name.
  writeFile(dir.file("nodediff.cfg"), "1:nowhere\n");
  RunResult r = runProgram(unshare, {"-m", "/bin/sh", "-c", hideProc + " && PATH=\"$1:$PATH\" exec nodediff", "sh",
                                     dir.file("bin")}, dir.path);
  EXPECT_EQ(maskDate(r.out), kBanner + systemForm(kMismatchReport, dir.path));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(EndToEndInstall, ProgramRemovedOrReplacedWhileRunningStillFindsItsFiles) {
  if (!std::filesystem::exists("/proc/self/exe")) GTEST_SKIP() << "needs Linux's /proc";
  const std::pair<const char*, std::function<void(const std::string&)>> changes[] = {
      {"removed", [](const std::string& p) { std::filesystem::remove(p); }},
      {"replaced", [](const std::string& p) {
         std::filesystem::copy_file(p, p + ".new");
         std::filesystem::rename(p + ".new", p);
       }},
      {"kept", [](const std::string&) {}},
  };
  for (const auto& [what, change] : changes) {
    for (const char* name : {"nodediff", "nodediff (deleted)"}) {
      TempDir dir;
      std::string program = installProgram(dir.path, name);
      installMismatch(dir, program);
      // The running program is the file as it was when it started.
      int fd = open(program.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      change(program);
      RunResult r = runForked(dir.path, [&] {
        char* argv[] = {const_cast<char*>(name), nullptr};
        fexecve(fd, argv, environ);
      });
      close(fd);
      EXPECT_EQ(maskDate(r.out), kBanner + systemForm(kMismatchReport, dir.path)) << what << " " << name;
      EXPECT_EQ(r.err, "") << what << " " << name;
      EXPECT_EQ(r.status, 0) << what << " " << name;
    }
  }
}

#endif  // _WIN32

}  // namespace
