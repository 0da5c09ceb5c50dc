// Run control on what only POSIX systems have: TZ read by the C library at
// every call.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"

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

}  // namespace
