// The date line of a real run, field by field, against the local time that
// the C library gives this process around the run.
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

TEST(EndToEndTime, DateLineHasTheWeekdayDayMonthAndYearOfTheRun) {
  TempDir dir;
  std::string program = installProgram(dir.path);
  std::time_t before = std::time(nullptr);
  RunResult r = runNodediff(program, {"-?"}, dir.path);
  std::time_t after = std::time(nullptr);
  const std::string label = "Date/time of compare run = ";
  size_t at = r.out.find(label);
  ASSERT_NE(at, std::string::npos) << r.out;
  size_t end = r.out.find(systemForm("\n"), at);
  ASSERT_NE(end, std::string::npos) << r.out;
  const std::string line = r.out.substr(at + label.size(), end - at - label.size());
  // Any second of the run; in the "C" locale the names are English.
  bool seen = false;
  std::string expected;
  for (std::time_t t = before; t <= after && !seen; ++t) {
    char text[64];
    ASSERT_GT(std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", std::localtime(&t)), 0u);
    expected += std::string(expected.empty() ? "" : " or ") + text;
    seen = line == text;
  }
  EXPECT_TRUE(seen) << "the date line says " << line << ", the clock " << expected;
}

}  // namespace
