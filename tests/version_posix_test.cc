// --version on POSIX: a version that cannot be written is no success.
#include <string>

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

TEST(Version, VersionThatCannotBeWrittenFailsTheRun) {
  TempDir dir;
  std::string program = installProgram(dir.path);
  RunResult r = run(program, {"--version"}, dir.path, {.out = Launch::Out::kFile, .path = "/dev/full"});
  EXPECT_EQ(r.err, std::string("Fatal error - can't write to standard output\n") + kAbnormal);
  EXPECT_EQ(r.status, 1);
}

}  // namespace
