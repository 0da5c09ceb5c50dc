// canonicalPath on Windows: names as GetFullPathNameW makes them, the parts
// that exist spelled as the disk spells them, and never the long form but
// for a name written in it.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "nodes/canonical_path.h"
#include "platform/platform.h"
#include "test_util.h"

namespace {

// Runs the checks from inside dir, which holds
//   PCB\NODE1\PCBOARD.DAT   a file
//   PCB\NODE2               a directory
class CanonicalPathWindows : public testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir_.file("PCB/NODE1/PCBOARD.DAT"), "x\r\n");
    std::filesystem::create_directories(dir_.file("PCB/NODE2"));
  }
  EnteredDir dir_;
};

struct NameCase {
  const char* name;
  const char* path;
  const char* canonical;  // <dir> stands for the directory of the test
};

const NameCase kNameCases[] = {
    {"Relative", "PCB\\NODE1\\PCBOARD.DAT", "<dir>\\PCB\\NODE1\\PCBOARD.DAT"},
    {"ForwardSlashes", "PCB/NODE1/PCBOARD.DAT", "<dir>\\PCB\\NODE1\\PCBOARD.DAT"},
    {"OtherLetterCaseInTheDiskSpelling", "pcb\\node1\\pcboard.dat", "<dir>\\PCB\\NODE1\\PCBOARD.DAT"},
    {"DotsFolded", ".\\PCB\\.\\NODE2\\..\\NODE1\\PCBOARD.DAT", "<dir>\\PCB\\NODE1\\PCBOARD.DAT"},
    {"DotDotAboveTheRootStaysAtTheRoot", "<dir>\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\X", "<drive-upper>\\X"},
    {"DriveLetterAbsolute", "<dir>\\PCB\\NODE1\\PCBOARD.DAT", "<dir>\\PCB\\NODE1\\PCBOARD.DAT"},
    {"DriveLetterInLowerCase", "<drive>\\<rooted-lower>\\PCB\\NODE1\\PCBOARD.DAT", "<dir>\\PCB\\NODE1\\PCBOARD.DAT"},
    {"DriveRelative", "<drive>PCB\\NODE1\\PCBOARD.DAT", "<dir>\\PCB\\NODE1\\PCBOARD.DAT"},
    {"Rooted", "<rooted>\\PCB\\NODE1\\PCBOARD.DAT", "<dir>\\PCB\\NODE1\\PCBOARD.DAT"},
    {"MissingPartsAsWritten", "pcb\\node9\\Pcboard.Dat", "<dir>\\PCB\\node9\\Pcboard.Dat"},
    {"MissingPartFoldedAsText", "pcb\\node9\\..\\node1\\pcboard.dat", "<dir>\\PCB\\NODE1\\PCBOARD.DAT"},
    {"FileUsedAsADirectoryStaysUnopenable", "pcb\\node1\\pcboard.dat\\x", "<dir>\\PCB\\NODE1\\PCBOARD.DAT\\x"},
    {"WildcardFindsNoOtherFile", "pcb\\node?\\pcboard.dat", "<dir>\\PCB\\node?\\pcboard.dat"},
    {"FinalSeparatorKept", "pcb\\node2\\", "<dir>\\PCB\\NODE2\\"},
    {"TrailingDotsAndBlanksDropped", "pcb\\node1\\pcboard.dat. .", "<dir>\\PCB\\NODE1\\PCBOARD.DAT"},
    {"UncKeptAsUnc", "\\\\server\\share\\node1\\..\\NODE2\\PCBOARD.DAT", "\\\\server\\share\\NODE2\\PCBOARD.DAT"},
    {"UncWithSlashes", "//server/share/NODE2/PCBOARD.DAT", "\\\\server\\share\\NODE2\\PCBOARD.DAT"},
    // Windows takes a name in the long form literally: it is its own
    // canonical name, letter case, dots and all.
    {"LongForm", "\\\\?\\<dir>\\PCB\\NODE1\\PCBOARD.DAT", "\\\\?\\<dir>\\PCB\\NODE1\\PCBOARD.DAT"},
    {"LongFormAsWritten", "\\\\?\\<dir>\\pcb\\NODE3.\\pcboard.dat.", "\\\\?\\<dir>\\pcb\\NODE3.\\pcboard.dat."},
    {"LongFormDeviceNameIsAFileName", "\\\\?\\<dir>\\PCB\\COM1.DAT", "\\\\?\\<dir>\\PCB\\COM1.DAT"},
    {"LongFormFinalSeparatorKept", "\\\\?\\<dir>\\PCB\\NODE2\\", "\\\\?\\<dir>\\PCB\\NODE2\\"},
    {"LongFormUnc", "\\\\?\\UNC\\server\\share\\PCBOARD.DAT", "\\\\?\\UNC\\server\\share\\PCBOARD.DAT"},
    {"LongFormUncWrittenWithSlashesIsUnc", "//?/UNC/server/share/node1/../NODE2/PCBOARD.DAT",
     "\\\\server\\share\\NODE2\\PCBOARD.DAT"},
    {"LongFormPartOf255", "\\\\?\\<dir>\\PCB\\<255n>\\PCBOARD.DAT", "\\\\?\\<dir>\\PCB\\<255n>\\PCBOARD.DAT"},
    // What Windows refuses to look up in the long form.
    {"LongFormDotDot", "\\\\?\\<dir>\\PCB\\NODE2\\..\\NODE1\\PCBOARD.DAT", "<rejected>"},
    {"LongFormDot", "\\\\?\\<dir>\\PCB\\.\\NODE1\\PCBOARD.DAT", "<rejected>"},
    {"LongFormEmptyPart", "\\\\?\\<dir>\\PCB\\\\NODE1\\PCBOARD.DAT", "<rejected>"},
    {"LongFormSlash", "\\\\?\\<dir>\\PCB/NODE1\\PCBOARD.DAT", "<rejected>"},
    {"LongFormPartLongerThan255", "\\\\?\\<dir>\\PCB\\<256n>\\PCBOARD.DAT", "<rejected>"},
    {"DeviceNul", "NUL", "\\\\.\\NUL"},
    {"DeviceConInLowerCase", "con", "\\\\.\\con"},
    {"DeviceCom1", "COM1", "\\\\.\\COM1"},
    {"DeviceNamespace", "\\\\.\\pipe\\pcboard", "\\\\.\\pipe\\pcboard"},
    {"Empty", "", "<rejected>"},
    {"ComponentLongerThan255", "PCB\\<300n>\\PCBOARD.DAT", "<rejected>"},
    {"ComponentOf255", "PCB\\<255n>\\PCBOARD.DAT", "<dir>\\PCB\\<255n>\\PCBOARD.DAT"},
    {"ComponentOf256", "PCB\\<256n>\\PCBOARD.DAT", "<rejected>"},
    {"ComponentOf256AfterAMissingPart", "PCB\\NODE9\\<256n>", "<rejected>"},
    // The last letter too ("z:" is wine's drive of the Linux root).
    {"DriveLetterZInLowerCase", "z:\\nodediff-missing\\PCBOARD.DAT", "Z:\\nodediff-missing\\PCBOARD.DAT"},
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class CanonicalPathWindowsCases : public CanonicalPathWindows, public testing::WithParamInterface<NameCase> {};

TEST_P(CanonicalPathWindowsCases, NameAsWindowsShowsIt) {
  const NameCase& c = GetParam();
  std::string rootedLower = dir_.path.substr(3);
  for (char& ch : rootedLower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  auto parts = [](std::string text) {
    for (size_t n : {255, 256, 300}) text = replaced(text, "<" + std::to_string(n) + "n>", std::string(n, 'n'));
    return text;
  };
  std::string path = parts(replaced(withDir(c.path, dir_.path), "<rooted-lower>", rootedLower));
  std::string expected =
      parts(replaced(replaced(c.canonical, "<dir>", dir_.path), "<drive-upper>", dir_.path.substr(0, 2)));
  EXPECT_EQ(canonical(path), expected) << path;
}

INSTANTIATE_TEST_SUITE_P(Cases, CanonicalPathWindowsCases, testing::ValuesIn(kNameCases),
                         [](const testing::TestParamInfo<NameCase>& info) { return info.param.name; });

TEST_F(CanonicalPathWindows, LongFormWrittenWithSlashesIsListedWithoutItInTheDisksSpelling) {
  // GetFullPathNameW turns "//?/" (and "\\?/", "/\?\") into "\\?\": the
  // name must still be listed as a user writes it, never in the long form.
  std::string slashed = replaced(dir_.path, "\\", "/");
  slashed[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(slashed[0])));
  for (const char* prefix : {"//?/", "\\\\?/", "/\\?\\"}) {
    SCOPED_TRACE(prefix);
    EXPECT_EQ(canonical(prefix + slashed + "/pcb/node1/pcboard.dat"), dir_.path + "\\PCB\\NODE1\\PCBOARD.DAT");
  }
}

// A share of wine's own: $WINEPREFIX/dosdevices/unc/SERVER/SHARE is
// \\SERVER\SHARE, holding PCB\NODE1\PCBOARD.DAT.
class WineShare : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t prefix[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) GTEST_SKIP() << "not under wine, which makes a share of a directory";
    std::wstring unc = L"Z:" + std::wstring(prefix, n) + L"/dosdevices/unc";
    for (wchar_t& c : unc) {
      if (c == L'/') c = L'\\';
    }
    server_ = "nodediff-" + std::to_string(GetCurrentProcessId());
    serverDir_ = std::filesystem::path(unc) / server_;
    std::filesystem::create_directories(serverDir_ / "share" / "PCB" / "NODE1");
    std::ofstream(serverDir_ / "share" / "PCB" / "NODE1" / "PCBOARD.DAT", std::ios::binary) << "x\r\n";
  }
  void TearDown() override {
    std::error_code ec;
    if (!serverDir_.empty()) std::filesystem::remove_all(serverDir_, ec);
  }
  std::string server_;
  std::filesystem::path serverDir_;
};

TEST_F(WineShare, LongFormUncWrittenWithSlashesIsTheShareInTheDisksSpelling) {
  // GetFullPathNameW turns "//?/UNC/" (and "\\?/UNC/", "/\?\UNC\") into
  // the long form of a share: the name must still be listed as a user
  // writes a share, \\server\share\..., and open that file.
  const std::string listed = "\\\\" + server_ + "\\share\\PCB\\NODE1\\PCBOARD.DAT";
  for (const char* prefix : {"//?/UNC/", "\\\\?/UNC/", "/\\?\\UNC\\", "//?/unc/"}) {
    SCOPED_TRACE(prefix);
    std::string name = prefix + server_ + "/share/pcb/node1/pcboard.dat";
    EXPECT_EQ(canonical(name), listed);
    int fd = platformOpenRead(name.c_str());
    EXPECT_GE(fd, 0) << name;
    if (fd >= 0) platformClose(fd);
  }
  EXPECT_EQ(canonical("\\\\" + server_ + "\\share\\pcb\\node1\\pcboard.dat"), listed);
  // Written in the long form, it is taken literally; Windows looks its
  // "UNC" up in any case.
  for (const char* unc : {"UNC", "unc"}) {
    std::string literal = "\\\\?\\" + std::string(unc) + "\\" + server_ + "\\share\\PCB\\NODE1\\PCBOARD.DAT";
    EXPECT_EQ(canonical(literal), literal);
    int fd = platformOpenRead(literal.c_str());
    EXPECT_GE(fd, 0) << literal;
    if (fd >= 0) platformClose(fd);
  }
}

TEST_F(WineShare, ShareNameWithoutItsServerOrItsShareOpensNothing) {
  // A share is \\server\share: a name with either part missing is refused by
  // name, before anything is opened, even where the server is a directory
  // wine could open (-ENODEV, not the open's own failure).
  const std::string names[] = {
      "\\\\?\\UNC\\" + server_,
      "\\\\?\\UNC\\" + server_ + "\\",
      "\\\\?\\unc\\" + server_,
      "\\\\\\share\\PCB\\NODE1\\PCBOARD.DAT",
      "\\\\?\\UNC\\\\share\\PCB\\NODE1\\PCBOARD.DAT",
      "///share/PCB/NODE1/PCBOARD.DAT",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    int fd = platformOpenRead(name.c_str());
    EXPECT_EQ(fd, -ENODEV);
    if (fd >= 0) platformClose(fd);
  }
  // The share itself opens.
  int fd = platformOpenRead(("\\\\?\\UNC\\" + server_ + "\\share\\PCB\\NODE1\\PCBOARD.DAT").c_str());
  EXPECT_GE(fd, 0);
  if (fd >= 0) platformClose(fd);
}

TEST_F(CanonicalPathWindows, FullNameOf32767CharactersIsRejectedAnd32766IsNot) {
  // Windows takes at most 32766 characters, even in the long form (a
  // UNICODE_STRING holds 65535 bytes, its NUL included). Here the full
  // name, not what is written, is that long: parts of 150 characters under
  // the test's directory, none of which exists, and a last one of 100 to
  // 250.
  std::string name = dir_.path;
  while (name.size() + 151 + 101 <= 32766) name += "\\" + std::string(150, 'n');
  name += "\\" + std::string(32766 - name.size() - 1, 'm');
  ASSERT_EQ(name.size(), 32766u);
  EXPECT_EQ(canonical(name), name);
  EXPECT_EQ(canonical(name + "m"), "<rejected>");
  // Written relative to the current directory, the same two names.
  std::string relative = name.substr(dir_.path.size() + 1);
  EXPECT_EQ(canonical(relative), name);
  EXPECT_EQ(canonical(relative + "m"), "<rejected>");
  // In the long form, prefix included.
  std::string literal = "\\\\?\\" + name.substr(0, 32762);
  ASSERT_EQ(literal.size(), 32766u);
  EXPECT_EQ(canonical(literal), literal);
  EXPECT_EQ(canonical(literal + "m"), "<rejected>");
}

TEST_F(CanonicalPathWindows, NameWindowsWouldNotLookUpIsRejectedWhateverItFoldsInto) {
  // Each would fold into an existing file; Windows opens none of them.
  const std::string refused[] = {
      "\\\\?\\" + dir_.path + "\\PCB\\NODE2\\..\\NODE1\\PCBOARD.DAT",
      "\\\\?\\" + dir_.path + "\\PCB/NODE1\\PCBOARD.DAT",
      "pcb\\" + std::string(256, 'n') + "\\pcboard.dat",
  };
  for (const std::string& name : refused) EXPECT_EQ(canonical(name), "<rejected>") << name;
  EXPECT_EQ(canonical("\\\\?\\" + dir_.path + "\\PCB\\NODE1\\PCBOARD.DAT"),
            "\\\\?\\" + dir_.path + "\\PCB\\NODE1\\PCBOARD.DAT");
}

TEST_F(CanonicalPathWindows, NulByteAndNamesBeyondWhatWindowsTakesAreRejected) {
  EXPECT_EQ(canonical(std::string("PCB\0x", 5)), "<rejected>");
  EXPECT_EQ(canonical(std::string(32767, 'n')), "<rejected>");
  std::string deep;
  for (int i = 0; i < 1400; ++i) deep += "directory-of-a-long-name\\";
  EXPECT_EQ(canonical(deep + "PCBOARD.DAT"), "<rejected>") << "a name of " << deep.size() << " characters";
}

TEST_F(CanonicalPathWindows, NamesOver260CharactersWork) {
  std::string deep = "PCB";
  for (int i = 0; i < 12; ++i) deep += "\\directory-of-a-long-name";
  std::filesystem::create_directories(dir_.file(deep));
  writeFile(dir_.file(deep + "\\PCBOARD.DAT"), "x\r\n");
  std::string lower = deep;
  for (char& ch : lower) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::string expected = dir_.path + "\\" + deep + "\\PCBOARD.DAT";
  ASSERT_GT(expected.size(), 260u);
  // Every part exists: each in the disk's spelling, found at any length.
  EXPECT_EQ(canonical(lower + "\\pcboard.dat"), expected);
  EXPECT_EQ(canonical(lower + "\\missing"), dir_.path + "\\" + deep + "\\missing");
}

TEST_F(CanonicalPathWindows, OemBytesNameTheFileAndTheDiskSpellingIsWrittenBack) {
  // Code page 437: 0x81 is u with diaeresis, 0x9a its capital.
  ASSERT_EQ(GetOEMCP(), 437u) << "the suite runs with the OEM code page of a US system";
  std::filesystem::create_directories(std::filesystem::path(dir_.path) / L"M\u00fcller");
  writeFile(dir_.file("x"), "");
  EXPECT_EQ(canonical("M\x9aLLER\\PCBOARD.DAT"), dir_.path + "\\M\x81ller\\PCBOARD.DAT");
  // Two spellings of one file list the same way.
  EXPECT_EQ(canonical("m\x81ller"), dir_.path + "\\M\x81ller");
}

TEST_F(CanonicalPathWindows, NameTheOemCodePageCannotWriteIsListedByItsShortName) {
  std::filesystem::path chinese = std::filesystem::path(dir_.path) / L"\u8282\u70b9";
  std::filesystem::create_directories(chinese);
  std::ofstream(chinese / L"PCBOARD.DAT") << "x\r\n";
  wchar_t shortName[MAX_PATH];
  DWORD n = GetShortPathNameW(chinese.c_str(), shortName, MAX_PATH);
  ASSERT_GT(n, 0u);
  ASSERT_LT(n, static_cast<DWORD>(MAX_PATH));
  std::string expected = std::filesystem::path(shortName).filename().string() + "\\PCBOARD.DAT";
  std::filesystem::current_path(chinese);
  // The current directory has no name in the configuration's code page: a
  // '?' in its place would name no file at all, its 8.3 name does.
  std::string listed = canonical("PCBOARD.DAT");
  std::filesystem::current_path(dir_.path);
  EXPECT_EQ(listed, dir_.path + "\\" + expected);
  int fd = platformOpenRead(listed.c_str());
  EXPECT_GE(fd, 0) << listed;
  if (fd >= 0) platformClose(fd);
}

}  // namespace
