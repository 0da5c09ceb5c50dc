// The built program run as a user runs it, on what only Windows has:
// NODEDIFF.EXE, names as Windows users write them, DOS devices, share
// modes, the OEM code page.
#include "test_util_win32.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "end_to_end_test.h"
#include "fatal_record.h"
#include "stdout_node_file_test.h"
#include "test_util.h"

namespace {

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
    {"NulIsNoNodeFile", {}, "1:N1\\PCBOARD.DAT\r\n2:NUL\r\n", kData, kTwoEqual, kNothing,
     std::string("Fatal error - can't open PCBOARD.DAT file - '\\\\.\\NUL'\n") + kAbnormal, 1},
    {"ConIsNoNodeFileInFastMode", {"-f"}, "1:con\r\n", kData, {}, kNothing,
     std::string("Fatal error - can't open PCBOARD.DAT file - '\\\\.\\con'\n") + kAbnormal, 1},
    {"SerialPortIsNoNodeFile", {}, "1:COM1\r\n", kData, {}, kNothing,
     std::string("Fatal error - can't open PCBOARD.DAT file - '\\\\.\\COM1'\n") + kAbnormal, 1},
};

INSTANTIATE_TEST_SUITE_P(WindowsCases, EndToEnd, testing::ValuesIn(kWindowsCases), caseName);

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
  RunResult r = run(program, {}, dir.file("work"));
  EXPECT_EQ(maskDate(r.out), kBanner + systemForm("    1 => <dir>/work/N1/PCBOARD.DAT\n    2 => <dir>/work/N2/PCBOARD.DAT\n\n"
                                                  "Line mismatch - line 1\n                From NODEDIFF.DAT\n"
                                                  "    1 => 'x'\n    2 => 'y'\n\n" + std::string(kCompleted), dir.path));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  r = run(renamed, {"-a"}, dir.file("work"));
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
    SCOPED_TRACE(std::string("mode '") + mode + "'");
    TempDir dir;
    std::string program = installProgram(dir.path);
    writeFile(dir.file("nodediff.cfg"), kTwoNodes);
    writeFile(dir.file("N1/PCBOARD.DAT"), "x\r\n");
    writeFile(dir.file("N2/PCBOARD.DAT"), "x\r\n");
    std::vector<std::string> args;
    if (*mode != '\0') args.push_back(mode);
    HeldFile holder(dir.file("N2/PCBOARD.DAT"));
    ASSERT_TRUE(holder.held());
    RunResult r = run(program, args, dir.path);
    // A load that fails leaves a file on standard output as it was.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, systemForm(std::string("Fatal error - can't open PCBOARD.DAT file - '<dir>/N2/PCBOARD.DAT'\n") + kAbnormal,
                                dir.path));
    EXPECT_EQ(r.status, 1);
  }
}

TEST(EndToEndErrors, ListingReachesAPipeWhileTheLoadRunsSoALateNodeTakenThenCannotBeOpened) {
  // Only a disk file can be a node file: a pipe gets the listing as it
  // comes. The listing of a thousand long names is far more than standard
  // output's buffer and a pipe hold: while the test reads nothing, the
  // program waits in its load at an early node. Node 1000's file is taken
  // then, and the load that reaches it finds it held. A listing held back
  // on a pipe would let the load end first, and the compare find the file
  // held instead. Nothing is timed.
  TempDir dir;
  std::string program = installProgram(dir.path);
  std::string deep = "N1";
  for (int i = 0; i < 8; ++i) deep += "/" + std::string(240, static_cast<char>('a' + i));
  writeFile(dir.file(deep + "/PCBOARD.DAT"), "x\r\n");
  std::string node = dir.file("N0/PCBOARD.DAT");
  writeFile(node, "x\r\n");
  std::string config;
  for (int i = 1; i < 1000; ++i) config += std::to_string(i) + ":" + deep + "/PCBOARD.DAT\r\n";
  writeFile(dir.file("nodediff.cfg"), config + "1000:N0/PCBOARD.DAT\r\n");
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
  EXPECT_NE(out.find(systemForm("  999 => <dir>/" + deep + "/PCBOARD.DAT\n", dir.path)), std::string::npos);
  EXPECT_EQ(readFile(errPath),
            systemForm("Fatal error - can't open PCBOARD.DAT file - '" + node + "'\n" + kAbnormal));
  EXPECT_EQ(status, 1u);
}

TEST(EndToEndOutput, ReaderThatGoesAwayEndsTheRunQuietlyWithTheStatusOfAFailedWrite) {
  // "nodediff | more" left early: the report is far larger than the pipe
  // holds, and its reader has gone before the first write.
  for (const char* mode : {"-a", "-s"}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    std::string program = installProgram(dir.path);
    std::string same;
    for (int i = 0; i < 5000; ++i) same += "same\r\n";
    writeFile(dir.file("nodediff.cfg"), kTwoNodes);
    writeFile(dir.file("nodediff.dat"), "");
    writeFile(dir.file("N1/PCBOARD.DAT"), same);
    writeFile(dir.file("N2/PCBOARD.DAT"), same);
    std::string errPath = dir.file("err");
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE outRead, outWrite;
    ASSERT_TRUE(CreatePipe(&outRead, &outWrite, &sa, 0));
    CloseHandle(outRead);
    HANDLE err = inheritable(wide(errPath), GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    std::string args = std::string("nodediff.exe -a ") + mode;
    HANDLE process = startProcess(wide(program), wide(args), wide(dir.path), in, outWrite, err);
    ASSERT_NE(process, nullptr);
    CloseHandle(outWrite);
    CloseHandle(err);
    CloseHandle(in);
    DWORD status = waitForExit(process);
    EXPECT_EQ(readFile(errPath), "");
    EXPECT_EQ(status, std::string(mode) == "-s" ? 2u : 1u);
  }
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
  RunResult r = run(program, {}, dir.path);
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
  RunResult r = run(program, {}, dir.path);
  EXPECT_EQ(maskDate(r.out), kBanner + systemForm("    1 => <dir>/N1/PCBOARD.DAT\n\n" + std::string(kCompleted), dir.path));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// Installs NODEDIFF.EXE in home, with a NODEDIFF.CFG that names dir's
// N1\PCBOARD.DAT, and runs it from dir under its bare name, so that argv[0]
// tells nothing of where it is. Returns its output and status.
RunResult runInstalledIn(const std::filesystem::path& home, const TempDir& dir) {
  writeFile(dir.file("N1/PCBOARD.DAT"), "x\r\n");
  std::filesystem::create_directories(home);
  std::filesystem::copy_file(NODEDIFF_BINARY, home / L"NODEDIFF.EXE");
  std::ofstream(home / L"NODEDIFF.CFG", std::ios::binary) << "1:" << dir.path << "\\N1\\PCBOARD.DAT\r\n";
  std::wstring cwd = std::filesystem::path(dir.path).wstring();
  RunResult r;
  HANDLE out = inheritable(cwd + L"\\out", GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  if (out == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot open the program's standard output";
    return r;
  }
  HANDLE process = startProcess((home / L"NODEDIFF.EXE").wstring(), L"NODEDIFF.EXE", cwd, in, out, out);
  CloseHandle(in);
  CloseHandle(out);
  if (process == nullptr) {
    ADD_FAILURE() << "cannot start the program";
    return r;
  }
  r.status = static_cast<int>(waitForExit(process));
  r.out = readFile(dir.file("out"));
  return r;
}

TEST(EndToEndInstall, ProgramInADirectoryOutsideTheOemCodePageFindsItsConfiguration) {
  // "Łódź": Ł and ź have no byte in code page 437 (the suite's OEM code
  // page), yet NODEDIFF.EXE there must read the NODEDIFF.CFG beside it.
  ASSERT_EQ(GetOEMCP(), 437u) << "the suite runs with the OEM code page of a US system";
  TempDir dir;
  RunResult r = runInstalledIn(std::filesystem::path(dir.path) / L"\u0141\u00f3d\u017a", dir);
  EXPECT_EQ(maskDate(r.out), kBanner + systemForm("    1 => <dir>/N1/PCBOARD.DAT\n\n" + std::string(kCompleted), dir.path));
  EXPECT_EQ(r.status, 0);
}

TEST(EndToEndInstall, ProgramWhoseShortNameIsLongerThanItsNameFindsItsConfiguration) {
  // The short name of a folder outside the OEM code page is often longer
  // than its name ("Ā" is "_~~~~22O" under wine, "ĀBBS" "_BBS~B0F"; a
  // two-character CJK folder is "6F2A~1" on Windows): here the program's
  // own short name is longer than its name.
  ASSERT_EQ(GetOEMCP(), 437u) << "the suite runs with the OEM code page of a US system";
  TempDir dir;
  std::filesystem::path home = std::filesystem::path(dir.path) / L"\u0100" / L"\u0100BBS" / L"\u0100" / L"\u0100BBS";
  std::filesystem::create_directories(home);
  // The size asked for holds the NUL.
  ASSERT_GT(GetShortPathNameW(home.c_str(), nullptr, 0), home.wstring().size() + 1) << "the short name is no longer";
  RunResult r = runInstalledIn(home, dir);
  EXPECT_EQ(maskDate(r.out), kBanner + systemForm("    1 => <dir>/N1/PCBOARD.DAT\n\n" + std::string(kCompleted), dir.path));
  EXPECT_EQ(r.status, 0);
}

}  // namespace

RunResult runWithStderrInto(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                            const std::string& errPath, bool nullOut) {
  RunResult r;
  for (int attempt = 0; attempt < 2; ++attempt) {
    TempDir capture;
    std::string outPath = capture.file("out");
    HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE out = nullOut ? inheritable(L"NUL", GENERIC_WRITE, OPEN_EXISTING)
                         : inheritable(wide(outPath), GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = inheritable(wide(errPath), FILE_APPEND_DATA, OPEN_EXISTING);
    std::wstring commandLine = L"nodediff.exe";
    for (const std::string& a : args) commandLine += L" " + wide(a);
    HANDLE process = startProcess(wide(program), commandLine, wide(cwd), in, out, err);
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    r = RunResult{};
    if (process != nullptr) r.status = static_cast<int>(waitForExit(process));
    r.out = readFile(outPath);
    if (!wineFailedToStart(r, !nullOut)) break;
  }
  return r;
}
