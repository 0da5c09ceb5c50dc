/*
 * Checks canonicalPath on a POSIX system by comparing its result with a full name built from the
 * test's directory. The fixture builds a small tree with links and makes it the current directory,
 * and each test passes names through one helper that turns a null result into text. Expected names
 * start with dir_.path, so that path must itself hold no links.
 */
#include "nodes/canonical_path.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

std::string canonical(const std::string& path) {
  const char* c = canonicalPath(path);
  return c == nullptr ? "<rejected>" : c;
}

// Runs the checks from inside dir, so relative names resolve against it.
class CanonicalPath : public testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::create_directories(dir_.file("real/sub"));
    writeFile(dir_.file("real/sub/PCBOARD.DAT"), "x\n");
    std::filesystem::create_directory_symlink(dir_.file("real"), dir_.file("link"));
    // Each link names the other, so following either one never ends; a link can be made before its
    // target exists.
    std::filesystem::create_symlink("loop2", dir_.file("loop1"));
    std::filesystem::create_symlink("loop1", dir_.file("loop2"));
    std::filesystem::current_path(dir_.path);
  }
  // The current directory belongs to the whole process, so it is put back before dir_ is
  // destroyed.
  void TearDown() override { std::filesystem::current_path(old_); }
  TempDir dir_;
  std::filesystem::path old_;
};

TEST_F(CanonicalPath, RelativeNamesResolveAgainstTheCurrentDirectory) {
  EXPECT_EQ(canonical("real/sub/PCBOARD.DAT"), dir_.file("real/sub/PCBOARD.DAT"));
  EXPECT_EQ(canonical("./real//sub/./PCBOARD.DAT"), dir_.file("real/sub/PCBOARD.DAT"));
  EXPECT_EQ(canonical("real/sub/../sub/PCBOARD.DAT"), dir_.file("real/sub/PCBOARD.DAT"));
}

TEST_F(CanonicalPath, LinksOfTheExistingPartAreResolved) {
  EXPECT_EQ(canonical("link/sub/PCBOARD.DAT"), dir_.file("real/sub/PCBOARD.DAT"));
  EXPECT_EQ(canonical(dir_.file("link/sub/../sub/PCBOARD.DAT")), dir_.file("real/sub/PCBOARD.DAT"));
}

TEST_F(CanonicalPath, MissingFilesStillGetAFullName) {
  EXPECT_EQ(canonical("link/NODE9/PCBOARD.DAT"), dir_.file("real/NODE9/PCBOARD.DAT"));
  // The missing "gone" is cancelled by "..", and the link after it is still resolved.
  EXPECT_EQ(canonical("gone/../link/sub/PCBOARD.DAT"), dir_.file("real/sub/PCBOARD.DAT"));
  EXPECT_EQ(canonical("/../.."), "/");
}

TEST_F(CanonicalPath, NamesTheSystemRejects) {
  EXPECT_EQ(canonical(""), "<rejected>");
  // The explicit length keeps the NUL and the x; without it the string would end at "real", which
  // exists.
  EXPECT_EQ(canonical(std::string("real\0x", 6)), "<rejected>");
  EXPECT_EQ(canonical(std::string(300, 'n')), "<rejected>");
  EXPECT_EQ(canonical("loop1/PCBOARD.DAT"), "<rejected>");
}

TEST_F(CanonicalPath, LongNamesAreNotCut) {
  std::string deep = "real";
  // 4 + 20 * 27 = 544 characters, though each part stays short at 26.
  for (int i = 0; i < 20; ++i) deep += "/directory-with-a-long-name";
  EXPECT_EQ(canonical(deep + "/PCBOARD.DAT"), dir_.path + "/" + deep + "/PCBOARD.DAT");
}

}  // namespace
