// The Windows layer's opening of a name as Windows opens it, and the
// identity of files and of standard output.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "test_util.h"
#include "test_util_win32.h"

namespace {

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
