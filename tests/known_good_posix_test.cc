// The known-good state where POSIX shows what the shared tests cannot: the
// state's name a symbolic link to a file elsewhere (as the packages install
// it), a directory in which no new state can be written, a state that may
// not be read.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "end_to_end_test.h"
#include "test_util_posix.h"

namespace {

const char kData[] = "Format banner\nSysop name\n";
const Files kNodes = {{"N1/PCBOARD.DAT", "SYSOP\r\nCOM1:\r\n"}, {"N2/PCBOARD.DAT", "SYSOP\r\nCOM2:\r\n"}};

std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

TEST(EndToEndKnownGoodLink, StateBehindALinkIsKeptWhereTheLinkPointsWithItsBackupBesideIt) {
  TempDir dir;
  TempDir var;
  std::filesystem::create_symlink(var.file("nodediff.sav"), dir.file("nodediff.sav"));
  // A link to a state not kept yet: -s is as without one.
  RunResult s = runCase({"", {"-s"}, kTwoNodes, kData, kNodes, "", "", 0}, dir);
  EXPECT_EQ(s.err, "");
  EXPECT_EQ(s.out.find("drift"), std::string::npos) << s.out;
  for (int run = 0; run < 2; ++run) {
    RunResult k = runCase({"", {"-k"}, kTwoNodes, kData, kNodes, "", "", 0}, dir);
    EXPECT_EQ(k.status, 0) << k.err;
    EXPECT_NE(k.out.find("Known-good state kept - '" + var.file("nodediff.sav") + "' - 2 nodes, 2 lines\n"),
              std::string::npos)
        << k.out;
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("nodediff.sav")));
  EXPECT_EQ(namesIn(var.path), (std::set<std::string>{"nodediff.bak", "nodediff.sav"}));
  EXPECT_EQ(readFile(var.file("nodediff.bak")), readFile(var.file("nodediff.sav")));
}

TEST(EndToEndKnownGoodKeep, DirectoryThatCannotBeWrittenLeavesThePreviousStateAndNoNewFile) {
  TempDir dir;
  ASSERT_EQ(runCase({"", {"-k"}, kTwoNodes, kData, kNodes, "", "", 0}, dir).status, 0);
  const std::string state = readFile(dir.file("nodediff.sav"));
  writeFile(dir.file("N2/PCBOARD.DAT"), "SYSOP\r\nNONE\r\n");
  const std::set<std::string> before = namesIn(dir.path);
  ASSERT_EQ(chmod(dir.path.c_str(), 0555), 0);
  RunResult r = runAsUser(dir.file("nodediff"), {"-k"}, dir.path);
  chmod(dir.path.c_str(), 0700);
  // The report is written whole: it shows what could not be kept.
  EXPECT_NE(r.out.find("    line 2: drifted on nodes 2\n\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Known-good state kept"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "Fatal error - can't keep known-good state - '" + dir.file("nodediff.sav") + "'\n" + kAbnormal);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(readFile(dir.file("nodediff.sav")), state);
  EXPECT_EQ(namesIn(dir.path), before);
}

TEST(EndToEndKnownGoodRead, StateWithoutReadPermissionCannotBeRead) {
  TempDir dir;
  ASSERT_EQ(runCase({"", {"-k"}, kTwoNodes, kData, kNodes, "", "", 0}, dir).status, 0);
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir.file("nodediff.sav").c_str(), 0200), 0);
  RunResult r = runAsUser(dir.file("nodediff"), {"-s"}, dir.path);
  EXPECT_EQ(r.err, "Fatal error - can't read known-good state file - '" + dir.file("nodediff.sav") +
                       "' - Permission denied\n" + kAbnormal);
  EXPECT_EQ(r.status, 2);
}

}  // namespace
