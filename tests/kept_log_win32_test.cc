// The log of kept states where Windows makes the faults real: a log that
// another program holds without sharing its writing, a state that another program holds so
// that it cannot be replaced.
#include "test_util_win32.h"

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "end_to_end_test.h"
#include "known_good_test.h"
#include "platform/platform.h"
#include "test_util.h"

namespace {

std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

const Files kNodes = {{"N1/PCBOARD.DAT", "SYSOP\r\nCOM1:\r\n"}, {"N2/PCBOARD.DAT", "SYSOP\r\nCOM2:\r\n"}};
const char kLogData[] = "Format banner\r\nSysop name\r\n";

// The system's text for error, as the program writes it.
std::string reasonOf(DWORD error) { return systemMessage(error); }

TEST(EndToEndKeptLog, LogThatAnotherProgramHoldsKeepsNothingAndSaysWhy) {
  TempDir dir;
  EndToEndCase keep{"", {"-k"}, kTwoNodes, kLogData, kNodes, "", "", 0};
  ASSERT_EQ(runCase(keep, dir).status, 0);
  ASSERT_EQ(runCase(keep, dir).status, 0);
  const std::string state = readFile(dir.file(stateName()));
  const std::string backup = readFile(dir.file(backupName()));
  const std::string log = readFile(dir.file(logName()));
  // Read by a viewer that lets nobody write it meanwhile.
  HANDLE held = CreateFileW(wide(dir.file(logName())).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  keep.files = {{"N2/PCBOARD.DAT", "SYSOP\r\nNONE\r\n"}};
  const std::set<std::string> before = namesIn(dir.path);
  RunResult r = runCase(keep, dir);
  CloseHandle(held);
  EXPECT_EQ(r.err, systemForm("Fatal error - can't write known-good log - '<dir>/" + logName() + "' - " +
                                  reasonOf(ERROR_SHARING_VIOLATION) + "\n" + kAbnormal,
                              dir.path));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out.find("Known-good state kept"), std::string::npos) << r.out;
  EXPECT_EQ(readFile(dir.file(stateName())), state);
  EXPECT_EQ(readFile(dir.file(backupName())), backup);
  EXPECT_EQ(readFile(dir.file(logName())), log);
  EXPECT_EQ(namesIn(dir.path), before);
}

TEST(EndToEndKeptLog, StateHeldOpenClosesTheEntryAsNotKept) {
  TempDir dir;
  EndToEndCase keep{"", {"-k"}, kTwoNodes, kLogData, kNodes, "", "", 0};
  ASSERT_EQ(runCase(keep, dir).status, 0);
  const std::string log = readFile(dir.file(logName()));
  HANDLE held = CreateFileW(wide(dir.file(stateName())).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  keep.files = {{"N2/PCBOARD.DAT", "SYSOP\r\nNONE\r\n"}};
  RunResult r = runCase(keep, dir);
  CloseHandle(held);
  EXPECT_EQ(r.status, 2);
  std::string after = readFile(dir.file(logName()));
  ASSERT_GT(after.size(), log.size());
  EXPECT_EQ(after.substr(0, log.size()), log);
  std::string entry = after.substr(log.size());
  const std::string drift = "\n  line 2 on nodes 2: 'NONE' was 'COM2:'\n  not kept - ";
  size_t at = entry.find(drift);
  ASSERT_NE(at, std::string::npos) << entry;
  // The system's reason, on one line, and the empty line that closes the entry.
  std::string reason = entry.substr(at + drift.size());
  ASSERT_TRUE(reason.ends_with("\n\n")) << entry;
  reason.resize(reason.size() - 2);
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
}

}  // namespace
