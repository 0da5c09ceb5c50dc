// Run control on what only POSIX systems have: TZ read by the C library at
// every call, /proc.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "run/describe.h"
#include "test_util.h"

namespace {

TEST(RunTime, LocalTimeHonoursTimeZone) {
  const char* old = std::getenv("TZ");
  std::string saved = old != nullptr ? old : "";
  LocalTime utc{}, india{};
  for (int attempt = 0; attempt < 3; ++attempt) {
    setenv("TZ", "UTC0", 1);
    ASSERT_EQ(platformLocalTime(&utc), 0);
    setenv("TZ", "IST-5:30", 1);
    ASSERT_EQ(platformLocalTime(&india), 0);
    if (utc.second == india.second) break;  // no second ticked between the two
  }
  if (old != nullptr) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  int minutes = (india.hour * 60 + india.minute) - (utc.hour * 60 + utc.minute);
  EXPECT_EQ((minutes + 24 * 60) % (24 * 60), 5 * 60 + 30);
}

TEST(DescribeLine, UnreadableDataFileIsNotAnEndOfFile) {
  SKIP_WITHOUT_PROC_MEM();
  // The program's own memory at offset 0 cannot be read (EIO).
  EXPECT_EQ(describeLine("/proc/self/mem", 1), "<< can't read data file >>");
}

TEST(LoadMarkedLines, UnreadableDataFileHasNoMarkers) {
  SKIP_WITHOUT_PROC_MEM();
  std::vector<MarkedLine> marked{{1, kMarkPerNode, ""}};
  loadMarkedLines("/proc/self/mem", &marked);
  EXPECT_TRUE(marked.empty());
}

}  // namespace
