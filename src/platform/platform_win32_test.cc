// The Windows layer where Windows differs from POSIX: share modes, devices,
// byte-range locks, text-mode output, the code pages of names, the opening
// of a name as Windows opens it, and the identity of files (with and
// without a volume) and of standard output.
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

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
  int held = platformOpenRead(name.c_str());
  EXPECT_LT(held, 0);
  EXPECT_EQ(platformErrno(held), EBUSY);
  std::string why;
  platformErrorText(held, &why);
  // The system's own message for the sharing violation, in the user's
  // language (wine has words of its own), without its period and line end.
  wchar_t text[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           ERROR_SHARING_VIOLATION, 0, text, 512, nullptr);
  ASSERT_GT(n, 0u);
  std::string message(n * 4, '\0');
  message.resize(static_cast<size_t>(
      WideCharToMultiByte(GetOEMCP(), 0, text, static_cast<int>(n), message.data(), static_cast<int>(message.size()),
                          nullptr, nullptr)));
  ASSERT_FALSE(why.empty());
  EXPECT_EQ(message.rfind(why, 0), 0u) << why << " | " << message;
  EXPECT_EQ(message.substr(why.size()).find_first_not_of(".\r\n "), std::string::npos) << message;
  EXPECT_NE(why.back(), '.');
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

// What a failed open says: the program's own refusals in its own words, as
// on every system; what the system refused, in the system's message.
TEST(PlatformWindows, EveryRefusalSaysWhy) {
  auto why = [](int code) {
    std::string text = "left over";
    platformErrorText(code, &text);
    return text;
  };
  TempDir dir;
  EXPECT_EQ(why(platformOpenRead(dir.path.c_str())), "Is a directory");
  EXPECT_EQ(why(platformOpenRead("NUL")), "not a regular file");
  int missing = platformOpenRead(dir.file("none.dat").c_str());
  EXPECT_EQ(platformErrno(missing), ENOENT);
  EXPECT_EQ(why(missing), systemMessage(ERROR_FILE_NOT_FOUND));
  int noPath = platformOpenRead(dir.file("N9/PCBOARD.DAT").c_str());
  EXPECT_EQ(platformErrno(noPath), ENOENT);
  EXPECT_EQ(why(noPath), systemMessage(ERROR_PATH_NOT_FOUND));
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

TEST(PlatformWindows, RecordsKeepTheirLineFeedsAndStandardErrorItsLineEnds) {
  Captured c = captureOutput([&] {
    outLineEndsAsWritten();
    outText("{}\n" + std::string(70000, '\n'));
    errText("e\n");
  });
  EXPECT_EQ(c.out, "{}\n" + std::string(70000, '\n'));
  EXPECT_EQ(c.err, "e\r\n");
}

TEST(PlatformWindows, NameInTheOemCodePageIsWrittenAsItsUtf8) {
  ASSERT_EQ(GetOEMCP(), 437u) << "the suite runs with the OEM code page of a US system";
  std::string out;
  platformNameToUtf8("C:\\M\x81ller\\\xc9\xcd.DAT", &out);
  EXPECT_EQ(out, "C:\\M\xc3\xbcller\\\xe2\x95\x94\xe2\x95\x90.DAT");
  platformNameToUtf8("", &out);
  EXPECT_EQ(out, "");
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
// made of a Linux descriptor has none), its index alone tells the file:
// nothing else it has stays the same while it is written to.
TEST(SameFileWithoutVolume, IndexAloneTellsTheFile) {
  const PlatformFileId node = {0x1234, 42};
  EXPECT_TRUE(platformSameFile({kUnknownVolume, 42}, node));
  EXPECT_TRUE(platformSameFile(node, {kUnknownVolume, 42}));
  EXPECT_FALSE(platformSameFile({kUnknownVolume, 43}, node));
  EXPECT_FALSE(platformSameFile(node, {kUnknownVolume, 43}));
  // 0 is a volume's serial number like any other.
  EXPECT_FALSE(platformSameFile({0, 42}, node));
  EXPECT_TRUE(platformSameFile({0, 42}, {0, 42}));
}

// Sets the file's creation and last-write times, far apart.
void setTimes(HANDLE h, uint64_t creation, uint64_t lastWrite) {
  FILETIME c{static_cast<DWORD>(creation), static_cast<DWORD>(creation >> 32)};
  FILETIME w{static_cast<DWORD>(lastWrite), static_cast<DWORD>(lastWrite >> 32)};
  EXPECT_TRUE(SetFileTime(h, &c, nullptr, &w)) << "error " << GetLastError();
}

TEST(FileIdByParts, VolumeAndIndexInTheirPlacesAndNothingThatAWriteChanges) {
  TempDir dir;
  writeFile(dir.file("PCBOARD.DAT"), "x\r\n");
  writeFile(dir.file("OTHER.DAT"), "x\r\n");
  HANDLE h = openShared(dir.file("PCBOARD.DAT"), GENERIC_READ | GENERIC_WRITE | FILE_WRITE_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  HANDLE other = openShared(dir.file("OTHER.DAT"), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  BY_HANDLE_FILE_INFORMATION info;
  ASSERT_TRUE(GetFileInformationByHandle(h, &info));
  const uint64_t index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;

  // 2001-01-01 and 2021-06-01, in 100 ns since 1601.
  setTimes(h, 126227808000000000ull, 132670656000000000ull);
  PlatformFileId before{}, afterWrite{}, otherId{}, opened{};
  ASSERT_EQ(fileIdByParts(h, &before), 0);
  EXPECT_EQ(before.volume, info.dwVolumeSerialNumber);
  EXPECT_EQ(before.index, index);
  // Written to, longer, its times changed, each apart from the other.
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(h, "written\r\n", 9, &written, nullptr));
  setTimes(h, 126227808000000000ull + 10000000, 132670656000000000ull + 20000000);
  ASSERT_EQ(fileIdByParts(h, &afterWrite), 0);
  EXPECT_EQ(afterWrite.volume, before.volume);
  EXPECT_EQ(afterWrite.index, before.index);
  ASSERT_EQ(fileIdByParts(other, &otherId), 0);
  CloseHandle(h);
  CloseHandle(other);
  EXPECT_FALSE(platformSameFile(otherId, before));
  // The open that asks GetFileInformationByHandle gives the same.
  int fd = platformOpenRead(dir.file("PCBOARD.DAT").c_str(), &opened);
  ASSERT_GE(fd, 0);
  platformClose(fd);
  EXPECT_EQ(opened.volume, before.volume);
  EXPECT_EQ(opened.index, before.index);
}

// Standard output that is no disk file can be no node file, and has no
// identity: the load holds the listing only for one that has (NUL is
// checked beside the disk files, in platform_identity_win32_test.cc).
TEST(StandardOutputThatIsNoDiskFile, HasNoIdentitySoTheListingIsNeverHeld) {
  HANDLE pipeRead = INVALID_HANDLE_VALUE, pipeWrite = INVALID_HANDLE_VALUE;
  ASSERT_TRUE(CreatePipe(&pipeRead, &pipeWrite, nullptr, 0));
  // A console only where the test has one (under wine: a terminal).
  HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  const std::pair<const char*, HANDLE> outputs[] = {{"pipe", pipeWrite}, {"console", console}};
  HANDLE old = GetStdHandle(STD_OUTPUT_HANDLE);
  for (const auto& [what, h] : outputs) {
    if (h == INVALID_HANDLE_VALUE) continue;
    SCOPED_TRACE(what);
    SetStdHandle(STD_OUTPUT_HANDLE, h);
    PlatformFileId id{};
    int status = platformStreamFileId(kStdout, &id);
    outInit();
    bool identified = outFileId() != nullptr;
    SetStdHandle(STD_OUTPUT_HANDLE, old);
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(identified);
  }
  outInit();
  CloseHandle(pipeRead);
  CloseHandle(pipeWrite);
  if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
}

// What the file opened under name holds, or "<errno N>".
std::string readSame(const std::string& name, const std::string& canonical) {
  PlatformFileId id{};
  int fd = platformOpenReadSame(name.c_str(), canonical.c_str(), &id);
  if (fd < 0) return "<errno " + std::to_string(-fd) + ">";
  char buf[64];
  long n = platformReadAt(fd, buf, sizeof buf, 0);
  platformClose(fd);
  return n < 0 ? "<error>" : std::string(buf, static_cast<size_t>(n));
}

const std::string kNoDevice = "<errno " + std::to_string(ENODEV) + ">";
const std::string kOtherFile = "<errno " + std::to_string(EXDEV) + ">";

// Removes the names only the long form makes before the TempDir made
// first goes: the standard library's remove_all, which knows no long form,
// never ends on them.
struct LiteralNames {
  explicit LiteralNames(const TempDir& dir) : dir(dir) {}
  ~LiteralNames() {
    DeleteFileW(wide("\\\\?\\" + dir.file("NODE3./PCBOARD.DAT")).c_str());
    RemoveDirectoryW(wide("\\\\?\\" + dir.file("NODE3.")).c_str());
    DeleteFileW(wide("\\\\?\\" + dir.file("COM1.DAT")).c_str());
  }
  const TempDir& dir;
};

TEST(PlatformIdentityWindows, LongFormNameIsTakenLiterally) {
  TempDir dir;
  LiteralNames literal(dir);
  writeFile(dir.file("NODE3/PCBOARD.DAT"), "three");
  ASSERT_TRUE(CreateDirectoryW(wide("\\\\?\\" + dir.file("NODE3.")).c_str(), nullptr));
  HANDLE h = CreateFileW(wide("\\\\?\\" + dir.file("COM1.DAT")).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(h, "com", 3, &written, nullptr);
  CloseHandle(h);
  h = CreateFileW(wide("\\\\?\\" + dir.file("NODE3./PCBOARD.DAT")).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  WriteFile(h, "dot", 3, &written, nullptr);
  CloseHandle(h);

  std::string dotted = "\\\\?\\" + dir.file("NODE3.\\PCBOARD.DAT");
  EXPECT_EQ(readSame(dotted, dotted), "dot");
  EXPECT_EQ(readSame(dir.file("NODE3.\\PCBOARD.DAT"), dir.file("NODE3\\PCBOARD.DAT")), "three");
  EXPECT_EQ(readSame(dotted, dir.file("NODE3\\PCBOARD.DAT")), kOtherFile);
  // A regular file in the long form; a device by its short name.
  std::string com = "\\\\?\\" + dir.file("COM1.DAT");
  EXPECT_EQ(readSame(com, com), "com");
  EXPECT_EQ(readSame(com, "\\\\.\\COM1"), kOtherFile);
  // The long form of things that are no files of a file system.
  EXPECT_EQ(readSame("\\\\?\\COM1", "\\\\?\\COM1"), kNoDevice);
  EXPECT_EQ(readSame("\\\\?\\GLOBALROOT\\Device\\Null", "\\\\?\\GLOBALROOT\\Device\\Null"), kNoDevice);
}

TEST(PlatformIdentityWindows, StandardOutputHasAnIdentityOnlyAsADiskFile) {
  TempDir dir;
  writeFile(dir.file("PCBOARD.DAT"), "x");
  PlatformFileId file{};
  int fd = platformOpenReadSame(dir.file("PCBOARD.DAT").c_str(), dir.file("PCBOARD.DAT").c_str(), &file);
  ASSERT_GE(fd, 0);
  platformClose(fd);

  HANDLE old = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE appending = inheritable(wide(dir.file("PCBOARD.DAT")), FILE_APPEND_DATA, OPEN_EXISTING);
  HANDLE other = inheritable(wide(dir.file("OTHER.TXT")), GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE null = inheritable(L"NUL", GENERIC_WRITE, OPEN_EXISTING);
  ASSERT_NE(appending, INVALID_HANDLE_VALUE);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  ASSERT_NE(null, INVALID_HANDLE_VALUE);
  PlatformFileId onFile{}, onOther{}, onNull{};
  SetStdHandle(STD_OUTPUT_HANDLE, appending);
  int fileStatus = platformStreamFileId(kStdout, &onFile);
  SetStdHandle(STD_OUTPUT_HANDLE, other);
  int otherStatus = platformStreamFileId(kStdout, &onOther);
  SetStdHandle(STD_OUTPUT_HANDLE, null);
  int nullStatus = platformStreamFileId(kStdout, &onNull);
  SetStdHandle(STD_OUTPUT_HANDLE, old);
  // Standard error's identity is taken the same way.
  HANDLE oldErr = GetStdHandle(STD_ERROR_HANDLE);
  PlatformFileId onErr{};
  SetStdHandle(STD_ERROR_HANDLE, appending);
  int errStatus = platformStreamFileId(kStderr, &onErr);
  SetStdHandle(STD_ERROR_HANDLE, oldErr);
  CloseHandle(appending);
  CloseHandle(other);
  CloseHandle(null);
  EXPECT_EQ(fileStatus, 0);
  EXPECT_TRUE(platformSameFile(onFile, file));
  EXPECT_EQ(otherStatus, 0);
  EXPECT_FALSE(platformSameFile(onOther, file));
  EXPECT_EQ(nullStatus, 1);
  EXPECT_EQ(errStatus, 0);
  EXPECT_TRUE(platformSameFile(onErr, file));
}

}  // namespace

namespace {

TEST(SafeReplace, PreviousFileBecomesTheBackupAndNothingElseIsLeft) { expectKeptWithThePreviousAsBackup(); }

}  // namespace
