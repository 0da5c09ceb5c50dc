// The load reads a node's file only under a name that Windows itself opens
// as that file: a name in the long form (\\?\) is taken literally, and
// listed so, other names are folded once, as Windows folds a name it opens.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "nodes/canonical_path.h"
#include "nodes/node_table.h"
#include "nodes/node_table_test.h"
#include "platform/platform.h"
#include "test_util.h"
#include "test_util_win32.h"

namespace {

// The long-form names are removed by the test itself: the standard
// library's remove_all, which knows no long form, never ends on them.
void removeLiterally(const std::string& name, bool directory) {
  std::wstring literal = wide("\\\\?\\" + name);
  if (directory) {
    RemoveDirectoryW(literal.c_str());
  } else {
    DeleteFileW(literal.c_str());
  }
}

// Writes a file under a name that only the long form can make.
void writeLiterally(const std::string& name, const std::string& bytes) {
  HANDLE h = CreateFileW(wide("\\\\?\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
  ASSERT_EQ(written, bytes.size()) << name;
}

// Inside dir, in PCB: PCBOARD.DAT, NODE1\PCBOARD.DAT, NODE3\PCBOARD.DAT,
// and the files that Windows names only in the long form: NODE3.\PCBOARD.DAT,
// NODE1\PCBOARD.DAT. and COM1.DAT.
class NodeIdentityWindows : public testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir_.file("PCB/PCBOARD.DAT"), "up\r\n");
    writeFile(dir_.file("PCB/NODE1/PCBOARD.DAT"), "one\r\n");
    writeFile(dir_.file("PCB/NODE3/PCBOARD.DAT"), "three\r\n");
    ASSERT_TRUE(CreateDirectoryW(wide("\\\\?\\" + dir_.file("PCB/NODE3.")).c_str(), nullptr));
    writeLiterally(dir_.file("PCB/NODE3./PCBOARD.DAT"), "three-dot\r\n");
    writeLiterally(dir_.file("PCB/NODE1/PCBOARD.DAT."), "one-dot\r\n");
    writeLiterally(dir_.file("PCB/COM1.DAT"), "com\r\n");
  }
  void TearDown() override {
    resetNodeTable();
    removeLiterally(dir_.file("PCB/NODE3./PCBOARD.DAT"), false);
    removeLiterally(dir_.file("PCB/NODE3."), true);
    removeLiterally(dir_.file("PCB/NODE1/PCBOARD.DAT."), false);
    removeLiterally(dir_.file("PCB/COM1.DAT"), false);
  }
  struct Loaded {
    int status;
    Captured output;
  };
  Loaded load(const std::string& name) {
    resetNodeTable();
    writeFile(dir_.file("nodediff.cfg"), "1:" + name + "\r\n");
    std::string path = dir_.file("nodediff.cfg");
    Loaded l;
    l.output = captureOutput([&] { l.status = loadListed(path.c_str(), false); });
    return l;
  }
  std::string in(const std::string& text) const { return replaced(text, "<dir>", dir_.path); }
  EnteredDir dir_;
};

struct IdentityCase {
  const char* name;
  const char* path;
  const char* canonical;  // listed
};

TEST_F(NodeIdentityWindows, LongFormNameIsListedAsWrittenAndReadAsTheFileWindowsOpens) {
  // Each of these is another file than its folded form names: NODE3 holds
  // "three", PCBOARD.DAT "one", and COM1.DAT folds into the device.
  struct LiteralCase {
    const char* name;
    const char* path;
    const char* bytes;  // of the file it opens
  };
  const LiteralCase literal[] = {
      {"DotOfADirectory", "\\\\?\\<dir>\\PCB\\NODE3.\\PCBOARD.DAT", "three-dot\r\n"},
      {"DotOfTheFile", "\\\\?\\<dir>\\PCB\\NODE1\\PCBOARD.DAT.", "one-dot\r\n"},
      {"DeviceNameOfAFile", "\\\\?\\<dir>\\PCB\\COM1.DAT", "com\r\n"},
      {"Plain", "\\\\?\\<dir>\\PCB\\NODE1\\PCBOARD.DAT", "one\r\n"},
  };
  for (const LiteralCase& c : literal) {
    SCOPED_TRACE(c.name);
    std::string name = in(c.path);
    Loaded l = load(name);
    EXPECT_EQ(l.status, 0) << l.output.err;
    EXPECT_EQ(l.output.out, "    1 => " + name + "\r\n\r\n");
    if (l.status != 0) continue;
    // The compare opens every node's file by its listed name at each line.
    PlatformFileId id;
    int fd = platformReopenRead(nodeTable.rows[0].fileName, &id);
    ASSERT_GE(fd, 0);
    char buf[64];
    long n = platformReadAt(fd, buf, sizeof buf, 0);
    platformClose(fd);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), c.bytes);
  }
}

TEST_F(NodeIdentityWindows, LongFormNameWithDotDotIsAnInvalidFilename) {
  // Windows takes ".." in the long form as a name, and refuses it.
  std::string name = in("\\\\?\\<dir>\\PCB\\NODE1\\..\\PCBOARD.DAT");
  Loaded l = load(name);
  EXPECT_EQ(l.status, 1);
  EXPECT_EQ(l.output.out, "");
  EXPECT_EQ(l.output.err, "Fatal error - invalid filename - '" + name + "'\r\n");
}

TEST_F(NodeIdentityWindows, NameThatWindowsOpensIsListedAsBefore) {
  const IdentityCase accepted[] = {
      // Written with slashes, the long form's prefix is folded like the rest.
      {"LongFormWithSlashes", "//?/<dir>/PCB/NODE2/../NODE1/PCBOARD.DAT", "<dir>\\PCB\\NODE1\\PCBOARD.DAT"},
      {"DotOfADirectory", "PCB\\NODE3.\\PCBOARD.DAT", "<dir>\\PCB\\NODE3\\PCBOARD.DAT"},
      {"DotOfTheFile", "PCB\\NODE1\\PCBOARD.DAT.", "<dir>\\PCB\\NODE1\\PCBOARD.DAT"},
      // Windows folds ".." as text, also after a file.
      {"DotDotAfterAFile", "PCB\\NODE1\\PCBOARD.DAT\\..\\PCBOARD.DAT", "<dir>\\PCB\\NODE1\\PCBOARD.DAT"},
  };
  for (const IdentityCase& c : accepted) {
    SCOPED_TRACE(c.name);
    std::string path = in(c.path);
    if (c.path[0] == '/') path = replaced(path, "\\", "/");
    Loaded l = load(path);
    EXPECT_EQ(l.status, 0) << l.output.err;
    EXPECT_EQ(l.output.out, "    1 => " + in(c.canonical) + "\r\n\r\n");
  }
}

TEST_F(NodeIdentityWindows, ThreeDotsAreRefusedWhereWindowsRefusesThem) {
  // GetFullPathNameW of wine drops the last dot of "...", and leaves ".."
  // that a second folding would take one level up, to PCB\PCBOARD.DAT.
  std::string name = "PCB\\NODE1\\...\\PCBOARD.DAT";
  std::string shown;
  ASSERT_EQ(canonicalPath(name, &shown), 0);
  Loaded l = load(name);
  HANDLE h = CreateFileW(wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    // A Windows that opens the name: it must be read as the file it opens.
    CloseHandle(h);
    EXPECT_EQ(l.status, 0) << l.output.err;
    EXPECT_EQ(l.output.out, "    1 => " + shown + "\r\n\r\n");
  } else {
    EXPECT_EQ(l.status, 1);
    EXPECT_EQ(l.output.err, "Fatal error - can't open PCBOARD.DAT file - '" + shown + "'\r\n");
  }
}

TEST_F(NodeIdentityWindows, NamesOver260CharactersAreStillRead) {
  std::string deep = "PCB";
  for (int i = 0; i < 12; ++i) deep += "\\directory-of-a-long-name";
  writeFile(dir_.file(deep + "\\PCBOARD.DAT"), "x\r\n");
  std::string full = dir_.path + "\\" + deep + "\\PCBOARD.DAT";
  ASSERT_GT(full.size(), 260u);
  for (const std::string& name : {deep + "\\PCBOARD.DAT", full, "\\\\?\\" + full}) {
    SCOPED_TRACE(name);
    Loaded l = load(name);
    EXPECT_EQ(l.status, 0) << name << ": " << l.output.err;
    // A name in the long form is listed as written.
    EXPECT_EQ(l.output.out, "    1 => " + (name.starts_with("\\\\?\\") ? name : full) + "\r\n\r\n") << name;
  }
}

}  // namespace
