// canonicalPath on POSIX systems: links, modes, users, and the standard
// library's weakly canonical form as the measure.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "nodes/canonical_path.h"
#include "test_util.h"

namespace {

// The standard library's weakly canonical form, the independent measure.
std::string weaklyCanonical(const std::string& path) {
  return std::filesystem::weakly_canonical(std::filesystem::absolute(path)).string();
}

// Runs the checks from inside dir, so relative names resolve against it.
//   real/sub/PCBOARD.DAT, real/f   files
//   link -> real                   a link to a directory
//   t/f, t/ld -> ../real/sub       a file, and a link beside it
//   file-link -> real/sub/PCBOARD.DAT, dangling -> nowhere, loop1 <-> loop2
class CanonicalPath : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_.file("real/sub"));
    writeFile(dir_.file("real/sub/PCBOARD.DAT"), "x\n");
    writeFile(dir_.file("real/f"), "wrong\n");
    writeFile(dir_.file("t/f"), "right\n");
    std::filesystem::create_directory_symlink(dir_.file("real"), dir_.file("link"));
    std::filesystem::create_directory_symlink("../real/sub", dir_.file("t/ld"));
    std::filesystem::create_symlink("real/sub/PCBOARD.DAT", dir_.file("file-link"));
    std::filesystem::create_symlink("nowhere", dir_.file("dangling"));
    std::filesystem::create_symlink("loop2", dir_.file("loop1"));
    std::filesystem::create_symlink("loop1", dir_.file("loop2"));
  }
  EnteredDir dir_;
};

TEST_F(CanonicalPath, RelativeNamesResolveAgainstTheCurrentDirectory) {
  EXPECT_EQ(canonical("real/sub/PCBOARD.DAT"), dir_.file("real/sub/PCBOARD.DAT"));
  EXPECT_EQ(canonical("./real//sub/./PCBOARD.DAT"), dir_.file("real/sub/PCBOARD.DAT"));
  EXPECT_EQ(canonical("real/sub/../sub/PCBOARD.DAT"), dir_.file("real/sub/PCBOARD.DAT"));
  EXPECT_EQ(canonical("real/sub/"), dir_.file("real/sub"));
}

TEST_F(CanonicalPath, LinksOfTheExistingPartAreResolved) {
  EXPECT_EQ(canonical("link/sub/PCBOARD.DAT"), dir_.file("real/sub/PCBOARD.DAT"));
  EXPECT_EQ(canonical(dir_.file("link/sub/../sub/PCBOARD.DAT")), dir_.file("real/sub/PCBOARD.DAT"));
  EXPECT_EQ(canonical("file-link"), dir_.file("real/sub/PCBOARD.DAT"));
  EXPECT_EQ(canonical("t/ld/../f"), dir_.file("real/f"));
}

TEST_F(CanonicalPath, AfterAMissingPartTheRestIsFoldedAsTextOnly) {
  EXPECT_EQ(canonical("link/NODE9/PCBOARD.DAT"), dir_.file("real/NODE9/PCBOARD.DAT"));
  // A ".." after a missing part never goes back to following links.
  EXPECT_EQ(canonical("t/missing/../ld/../f"), dir_.file("t/f"));
  EXPECT_EQ(canonical("gone/../link/sub/PCBOARD.DAT"), dir_.file("link/sub/PCBOARD.DAT"));
  EXPECT_EQ(canonical("/../.."), "/");
}

TEST_F(CanonicalPath, DanglingLinkKeepsTheNameItWasWrittenWith) {
  EXPECT_EQ(canonical("dangling"), dir_.file("dangling"));
  EXPECT_EQ(canonical("link/../dangling/x"), dir_.file("dangling/x"));
}

TEST_F(CanonicalPath, FileUsedAsADirectoryStaysUnopenable) {
  // The system refuses these names (ENOTDIR): they must not turn into the file.
  EXPECT_EQ(canonical("real/f/"), dir_.file("real/f/"));
  EXPECT_EQ(canonical("real/f/."), dir_.file("real/f/"));
  EXPECT_EQ(canonical("file-link/"), dir_.file("real/sub/PCBOARD.DAT/"));
  EXPECT_EQ(canonical("real/f/x"), dir_.file("real/f/x"));
  EXPECT_EQ(canonical("gone/"), dir_.file("gone/"));
}

TEST_F(CanonicalPath, AgreesWithTheWeaklyCanonicalForm) {
  for (const char* name : {"real/sub/PCBOARD.DAT", "link/sub/../f", "t/missing/../ld/../f", "t/ld/../../t/./f",
                           "dangling", "dangling/../real", "file-link", "real/f/", "real/f/.", "real/f/..",
                           "real/f/../sub", "gone/", "gone/..", "gone/x/../../link", "link/", "t//ld//", "/",
                           "/..", "."}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(canonical(name), weaklyCanonical(name));
  }
}

TEST_F(CanonicalPath, AgreesWithTheWeaklyCanonicalFormOnMixedNames) {
  // Names made of the fixture's parts in every order, from a fixed seed.
  const char* parts[] = {"real", "sub", "PCBOARD.DAT", "f", "link", "t", "ld", "file-link", "dangling", "gone",
                         "..", ".", ""};
  std::mt19937 random(20261222);
  for (int i = 0; i < 3000; ++i) {
    std::string name = random() % 4 == 0 ? dir_.path : "";
    for (int n = 1 + static_cast<int>(random() % 6); n > 0; --n) {
      if (!name.empty() || random() % 8 == 0) name += '/';
      name += parts[random() % std::size(parts)];
    }
    if (name.empty()) continue;
    ASSERT_EQ(canonical(name), weaklyCanonical(name)) << name;
  }
}

TEST_F(CanonicalPath, NamesTheSystemRejects) {
  EXPECT_EQ(canonical(""), "<rejected>");
  EXPECT_EQ(canonical(std::string("real\0x", 6)), "<rejected>");
  EXPECT_EQ(canonical(std::string(300, 'n')), "<rejected>");
  EXPECT_EQ(canonical("loop1/PCBOARD.DAT"), "<rejected>");
  EXPECT_EQ(canonical("loop1"), "<rejected>");
}

TEST_F(CanonicalPath, NameThroughMoreLinksThanTheSystemFollowsIsRejected) {
  // Each link costs a resolution: without a limit a name of millions of
  // them takes hours.
  std::filesystem::create_directory_symlink(".", dir_.file("self"));
  std::string forty, fortyOne;
  for (int i = 0; i < 40; ++i) forty += "self/";
  fortyOne = forty + "self/";
  EXPECT_EQ(canonical(forty + "t/f"), dir_.file("t/f"));
  EXPECT_EQ(canonical(fortyOne + "t/f"), "<rejected>");
}

TEST_F(CanonicalPath, PartLongerThanTheSystemAllowsIsRejectedWhereverItStands) {
  // The system looks up no such name, whatever comes before or after the part.
  const std::string part(256, 'c');
  for (const std::string& name : {"gone/" + part, "gone/" + part + "/../../t/f", "real/f/" + part, "dangling/" + part,
                                  "t/" + part + "/..", part}) {
    SCOPED_TRACE(replaced(name, part, "<256 c>"));
    EXPECT_EQ(canonical(name), "<rejected>");
  }
  const std::string longest(255, 'c');
  EXPECT_EQ(canonical("gone/" + longest), dir_.file("gone/" + longest));
  EXPECT_EQ(canonical("t/" + longest + "/../f"), dir_.file("t/f"));
}

TEST_F(CanonicalPath, NameOfPathMaxBytesOrMoreIsRejected) {
  // PATH_MAX counts the NUL: the system takes 4095 bytes of name.
  std::string dots;
  while (dots.size() + 3 < PATH_MAX - 1) dots += "./";
  ASSERT_EQ((dots + "t/f").size(), PATH_MAX - 1u);
  EXPECT_EQ(canonical(dots + "t/f"), dir_.file("t/f"));
  EXPECT_EQ(canonical(dots + "t//f"), "<rejected>");
  EXPECT_EQ(canonical(dots + dots + "t/f"), "<rejected>");
}

TEST_F(CanonicalPath, CanonicalNameOfPathMaxBytesOrMoreIsRejected) {
  // A short name in a deep directory: every later open is given the
  // canonical name, which the system would not look up.
  std::string deep;
  while (dir_.path.size() + deep.size() + 2 + 101 + 100 < PATH_MAX) deep += (deep.empty() ? "" : "/") + std::string(100, 'd');
  std::filesystem::create_directories(dir_.file(deep));
  size_t room = PATH_MAX - (dir_.path.size() + deep.size() + 2);
  ASSERT_LE(room, 255u);
  // Also after a part that does not exist, where nothing is looked up.
  for (const std::string& rest : {std::string(), std::string("m/")}) {
    const std::string fits = deep + "/" + rest + std::string(room - 1 - rest.size(), 'x');
    EXPECT_EQ(canonical(fits), dir_.path + "/" + fits) << rest;
    EXPECT_EQ(canonical(fits + "x"), "<rejected>") << rest;
  }
}

TEST_F(CanonicalPath, DotOrDotDotInADirectoryThatCannotBeSearchedIsRejected) {
  // Root may search any directory: the check runs as another user then.
  chmod(dir_.path.c_str(), 0755);
  std::filesystem::create_directory(dir_.file("closed"));
  chmod(dir_.file("closed").c_str(), 0600);
  pid_t pid = fork();
  if (pid == 0) {
    alarm(20);  // a child that hangs fails the test, rather than holding it
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    // "./" first: the current directory is known to be searchable, and
    // "closed", which follows it, must be asked again.
    bool rejected = canonical("closed/../t/f") == "<rejected>" && canonical("closed/.") == "<rejected>" &&
                    canonical("closed/x") == "<rejected>" && canonical("./closed/./../t/f") == "<rejected>" &&
                    canonical("t/../closed/../t/f") == "<rejected>";
    bool accepted = canonical("closed") == dir_.file("closed") && canonical("t/../t/f") == dir_.file("t/f");
    _exit(rejected && accepted ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  chmod(dir_.file("closed").c_str(), 0700);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 100) GTEST_SKIP() << "root cannot become another user here";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(CanonicalPath, LongNamesAreNotCut) {
  std::string deep = "real";
  for (int i = 0; i < 20; ++i) deep += "/directory-with-a-long-name";
  EXPECT_EQ(canonical(deep + "/PCBOARD.DAT"), dir_.path + "/" + deep + "/PCBOARD.DAT");
}

}  // namespace
