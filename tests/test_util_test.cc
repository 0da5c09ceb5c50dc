// The helpers' own promises that the other tests lean on.
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

// Points the directory of temporary files at value for the object's life.
struct TemporaryFilesIn {
  // All three are set because the POSIX TempDir reads TMPDIR, while the Windows lookup goes by TMP
  // and TEMP.
  explicit TemporaryFilesIn(const char* value) : tmpdir("TMPDIR", value), tmp("TMP", value), temp("TEMP", value) {}
  ScopedEnvironment tmpdir, tmp, temp;
};

TEST(TempDir, ThatCannotBeMadeStopsTheTestRatherThanGivingNoPath) {
  TemporaryFilesIn nowhere(kWindows ? "Q:\\no\\such\\directory" : "/no/such/directory");
  EXPECT_THROW(TempDir dir, std::runtime_error);
}

TEST(Replaced, ReplacementThatHoldsWhatItReplacesIsNotReplacedAgain) {
  // A search begun again from the front would find "<dir>" in its own output and never end.
  EXPECT_EQ(replaced("<dir>/a <dir>", "<dir>", "<dir><dir>"), "<dir><dir>/a <dir><dir>");
  EXPECT_EQ(replaced("aaa", "a", ""), "");
}

TEST(WithDir, DriveAndRootedPartsOnlyForANameWithADrive) {
  EXPECT_EQ(withDir("<dir>|<drive>|<rooted>", "C:\\PCB"), "C:\\PCB|c:|\\PCB");
  EXPECT_EQ(withDir("<dir>|<drive>|<rooted>", "/pcb"), "/pcb|<drive>|<rooted>");
}

TEST(Run, ProgramThatTakesMemoryWithoutEndIsHeldToTheLimit) {
  if (!kMemoryLimitHolds) GTEST_SKIP() << "the programs run here do not hold to the limit (AddressSanitizer, wine)";
  TempDir dir;
  // Unwrapped, since startProgram sets no default memory limit on a wrapped run.
  RunResult r = run(GROW_MEMORY_BINARY, {}, dir.path, {.unwrapped = true});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_FALSE(r.out.empty());
  // The shift turns the limit from bytes into MiB, the unit in which the printed figure is
  // compared.
  EXPECT_LT(std::stoi(r.out), static_cast<int>(kMemoryLimit >> 20)) << r.out;
}

}  // namespace
