// The known-good state where Windows shows what the shared tests cannot: a
// state that another program holds open without sharing its deletion, so
// that Windows refuses to give its name to the new state.
#include "test_util_win32.h"

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "end_to_end_test.h"
#include "known_good_test.h"
#include "test_util.h"

namespace {

std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

TEST(EndToEndKnownGoodKeep, RenameRefusedForAStateHeldOpenLeavesThePreviousStateAndNoNewFile) {
  TempDir dir;
  EndToEndCase keep{"", {"-k"}, kTwoNodes, "Format banner\r\nSysop name\r\n",
                    {{"N1/PCBOARD.DAT", "SYSOP\r\nCOM1:\r\n"}, {"N2/PCBOARD.DAT", "SYSOP\r\nCOM2:\r\n"}}, "", "", 0};
  ASSERT_EQ(runCase(keep, dir).status, 0);
  const std::string state = readFile(dir.file(stateName()));
  // Held for reading by another program that shares reading only: the state
  // can be read, but not renamed or replaced.
  HANDLE held = CreateFileW(wide(dir.file(stateName())).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  keep.files = {{"N2/PCBOARD.DAT", "SYSOP\r\nNONE\r\n"}};
  const std::set<std::string> before = namesIn(dir.path);
  RunResult r = runCase(keep, dir);
  CloseHandle(held);
  EXPECT_NE(r.out.find(systemForm("    line 2: drifted on nodes 2\n\n")), std::string::npos) << r.out;
  // Why, as the system words it: wine says the file is shared, Windows may
  // say that the file to replace cannot be removed.
  bool said = false;
  for (DWORD error : {ERROR_SHARING_VIOLATION, ERROR_UNABLE_TO_REMOVE_REPLACED, ERROR_ACCESS_DENIED}) {
    said = said || r.err == systemForm("Fatal error - can't keep known-good state - '<dir>/" + stateName() + "' - " +
                                           systemMessage(error) + "\n" + kAbnormal,
                                       dir.path);
  }
  EXPECT_TRUE(said) << r.err;
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(readFile(dir.file(stateName())), state);
  EXPECT_EQ(namesIn(dir.path), before);
  // Once it is let go, the same run keeps the state.
  RunResult again = runCase(keep, dir);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(readFile(dir.file(backupName())), state);
}

}  // namespace
