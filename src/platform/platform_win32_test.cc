// The Windows layer where Windows differs from POSIX: share modes, devices,
// byte-range locks, text-mode output, the code pages of names, file
// identities without a volume.
#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "output/output.h"
#include "platform/platform.h"
#include "platform/platform_keep_test.h"
#include "platform/platform_win32.h"
#include "test_util.h"
#include "test_util_win32.h"

namespace {

HANDLE openShared(const std::string& path, DWORD access, DWORD share) {
  return CreateFileW(wide(path).c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string readAll(int fd) {
  char buf[64];
  long n = platformReadAt(fd, buf, sizeof buf, 0);
  return n < 0 ? "<error>" : std::string(buf, static_cast<size_t>(n));
}

TEST(PlatformWindows, OpenNodeFileCanBeWrittenAndDeletedByItsNode) {
  TempDir dir;
  std::string name = dir.file("PCBOARD.DAT");
  writeFile(name, "old\r\n");
  int fd = platformOpenRead(name.c_str());
  ASSERT_GE(fd, 0);
  // What a node may do to its own PCBOARD.DAT while it is read: write it
  // (with a sharing of its own that lets readers in), delete it.
  HANDLE writer = openShared(name, GENERIC_WRITE, FILE_SHARE_READ);
  EXPECT_NE(writer, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(writer, "new", 3, &n, nullptr));
  CloseHandle(writer);
  EXPECT_EQ(readAll(fd), "new\r\n");
  EXPECT_TRUE(DeleteFileW(wide(name).c_str())) << "error " << GetLastError();
  platformClose(fd);
}

TEST(PlatformWindows, FileHeldWithoutSharingIsRefusedAtOnce) {
  TempDir dir;
  std::string name = dir.file("PCBOARD.DAT");
  writeFile(name, "x\r\n");
  HANDLE holder = openShared(name, GENERIC_READ, 0);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(platformOpenRead(name.c_str()), -EBUSY);
  CloseHandle(holder);
  int fd = platformOpenRead(name.c_str());
  EXPECT_GE(fd, 0);
  platformClose(fd);
}

TEST(PlatformWindows, DevicesAreRefusedByName) {
  for (const char* device : {"NUL", "nul", "CON", "COM1", "LPT1", "AUX", "PRN", "CONIN$", "\\\\.\\NUL", "\\\\.\\COM1",
                             "\\\\.\\PhysicalDrive0"}) {
    SCOPED_TRACE(device);
    EXPECT_EQ(platformOpenRead(device), -ENODEV);
  }
}

TEST(PlatformWindows, PipeIsNeverOpened) {
  const wchar_t* pipe = L"\\\\.\\pipe\\nodediff-test-pipe";
  HANDLE server = CreateNamedPipeW(pipe, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  EXPECT_EQ(platformOpenRead("\\\\.\\pipe\\nodediff-test-pipe"), -ENODEV);
  // The pipe's one instance is still free: nobody has connected to it.
  HANDLE client = CreateFileW(pipe, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(client, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  if (client != INVALID_HANDLE_VALUE) CloseHandle(client);
  CloseHandle(server);
}

TEST(PlatformWindows, DirectoryIsRefused) {
  TempDir dir;
  EXPECT_EQ(platformOpenRead(dir.path.c_str()), -EISDIR);
}

TEST(PlatformWindows, EveryLineFeedIsWrittenAsCrLf) {
  // More line ends than one staged write holds, so that some fall on its edge.
  std::string lines = "a\nb\n\n" + std::string(20000, '\n') + "\xae\r\x1a";
  std::string expected = "a\r\nb\r\n\r\n";
  for (int i = 0; i < 20000; ++i) expected += "\r\n";
  expected += "\xae\r\x1a";
  Captured c = captureOutput([&] {
    outText(lines);
    errText("e\n");
  });
  EXPECT_EQ(c.out, expected);
  EXPECT_EQ(c.err, "e\r\n");
}

struct CodePageRule {
  unsigned codePage;
  bool takesNoFlags;
};

TEST(PlatformWindows, CodePagesThatRefuseConversionFlagsAreCalledWithout) {
  // Windows fails a conversion into these with ERROR_INVALID_FLAGS when it
  // is given WC_NO_BEST_FIT_CHARS or asked whether a character was lost;
  // wine takes both for UTF-8, so the rule is checked as a rule. Each edge
  // of a range, and the code pages beside it.
  const CodePageRule rules[] = {
      {42, true},     {41, false},    {43, false},    {50220, true},  {50229, true},  {50219, false},
      {50230, false}, {52936, true},  {52935, false}, {52937, false}, {54936, true},  {54935, false},
      {54937, false}, {57002, true},  {57011, true},  {57001, false}, {57012, false}, {65000, true},
      {65001, true},  {64999, false}, {65002, false}, {437, false},   {850, false},   {932, false},
      {936, false},   {1252, false},
  };
  for (const CodePageRule& rule : rules) {
    EXPECT_EQ(codePageTakesNoFlags(rule.codePage), rule.takesNoFlags) << "code page " << rule.codePage;
  }
}

struct Conversion {
  const char* name;
  unsigned codePage;
  std::wstring wide;
  std::string bytes;  // empty: the name has no bytes there
};

TEST(PlatformWindows, NameIsConvertedOnlyWhereEveryCharacterComesBack) {
  const Conversion conversions[] = {
      {"OemLetter", 437, L"M\u00fcller", "M\x81ller"},
      {"NoByteInTheOemCodePage", 437, L"\u0141\u00f3d\u017a", ""},
      {"Utf8", 65001, L"\u0141\u00f3d\u017a", "\xc5\x81\xc3\xb3" "d\xc5\xba"},
      {"Utf8OutsideTheBasicPlane", 65001, L"\U0001f600", "\xf0\x9f\x98\x80"},
      // UTF-8 has bytes for every character but a lone surrogate, which
      // comes back as U+FFFD: only the way back shows the loss.
      {"Utf8LoneSurrogate", 65001, std::wstring(L"a") + static_cast<wchar_t>(0xd800) + L"b", ""},
      // Wine refuses the flags for UTF-7 as Windows does.
      {"Utf7", 65000, L"M\u00fcller", "M+APw-ller"},
  };
  for (const Conversion& c : conversions) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    EXPECT_EQ(wideToCodePage(c.codePage, c.wide, &bytes), c.bytes.empty() ? 1 : 0);
    if (c.bytes.empty()) continue;
    EXPECT_EQ(bytes, c.bytes);
    std::wstring back;
    EXPECT_EQ(codePageToWide(c.codePage, c.bytes, &back), 0);
    EXPECT_TRUE(back == c.wide);
  }
}

TEST(PlatformWindows, BytesThatAreNoTextInTheCodePageNameNoFile) {
  // 0x81 alone is no character of code page 932; 0xff none of UTF-8,
  // where without flags it would become U+FFFD.
  const std::pair<unsigned, std::string> invalid[] = {{932, "a\x81"}, {65001, "a\xff" "b"}, {65001, "\xc5"}};
  for (const auto& [codePage, bytes] : invalid) {
    std::wstring wide;
    EXPECT_EQ(codePageToWide(codePage, bytes, &wide), 1) << "code page " << codePage;
  }
}

// Where Windows cannot tell a file's volume (a standard handle that wine
// made of a Linux descriptor has none), its index and times tell the file.
TEST(SameFileWithoutVolume, IndexAndTimesTellTheFile) {
  const PlatformFileId node = {0x1234, 42, 7};
  // Standard output as wine shows it: no volume, the node file's index and
  // times.
  EXPECT_TRUE(platformSameFile({0, 42, 7}, node));
  EXPECT_TRUE(platformSameFile(node, {0, 42, 7}));
  // The same index on another file system, created or written at another
  // time, is another file.
  EXPECT_FALSE(platformSameFile({0, 42, 8}, node));
  EXPECT_FALSE(platformSameFile(node, {0, 42, 8}));
  EXPECT_FALSE(platformSameFile({0, 43, 7}, node));
}

}  // namespace

namespace {

TEST(SafeReplace, EveryFailedStepLeavesThePreviousFileByteForByte) {
  expectEveryFailedStepLeavesThePreviousFile(&platformKeepFailsAt, kKeepSteps);
}

}  // namespace
