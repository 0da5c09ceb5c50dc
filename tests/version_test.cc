// --version: what packaging tools and sysops ask a program first, answered
// with the version alone; as any other long switch, it is read only first.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "end_to_end_test.h"
#include "test_util.h"

namespace {

// Nothing after it is read, and no file is looked at: there is no
// configuration here.
TEST(Version, FirstArgumentWritesTheVersionAloneWithStatus0) {
  const std::vector<std::vector<std::string>> cases = {
      {"--version"}, {"--version", "-x"}, {"--version", "-?"}, {"--version", "-s"}, {"--version", "--version"}};
  TempDir dir;
  std::string program = installProgram(dir.path);
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.size() > 1 ? args[1] : "alone");
    RunResult r = run(program, args, dir.path);
    EXPECT_EQ(r.out, std::string("nodediff ") + NODEDIFF_VERSION + std::string(kLineEnd));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

const EndToEndCase kNotFirstOrOtherLongSwitch[] = {
    {"AfterASwitch", {"-a", "--version"}, kTwoNodes, kData, kTwoEqual, "", unknown("--version"), 2},
    {"AfterASummarySwitch", {"-s", "--version"}, kTwoNodes, kData, kTwoEqual, "", unknown("--version"), 2},
    {"OtherCase", {"--Version"}, kTwoNodes, kData, kTwoEqual, "", unknown("--Version"), 2},
    {"WithAValue", {"--version=1"}, kTwoNodes, kData, kTwoEqual, "", unknown("--version=1"), 2},
    {"SingleDash", {"-version"}, kTwoNodes, kData, kTwoEqual, "", unknown("-version"), 2},
    {"Help", {"--help"}, kTwoNodes, kData, kTwoEqual, "", unknown("--help"), 2},
};

class VersionElsewhere : public testing::TestWithParam<EndToEndCase> {};

TEST_P(VersionElsewhere, IsAnUnknownSwitch) { expectOutcome(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, VersionElsewhere, testing::ValuesIn(kNotFirstOrOtherLongSwitch), caseName);

}  // namespace
