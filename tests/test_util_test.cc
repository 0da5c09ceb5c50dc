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
  explicit TemporaryFilesIn(const char* value) {
    for (size_t i = 0; i < 3; ++i) {
      const char* old = std::getenv(kNames[i]);
      // Copied, because the setEnvironment call below may invalidate the pointer from getenv.
      if (old != nullptr) saved[i] = old;
      setEnvironment(kNames[i], value);
    }
  }
  ~TemporaryFilesIn() {
    // A variable that was not set before has no saved value and is removed again, not left empty.
    for (size_t i = 0; i < 3; ++i) setEnvironment(kNames[i], saved[i] ? saved[i]->c_str() : nullptr);
  }
  // TMPDIR serves POSIX systems; Windows looks at TMP, then TEMP.
  static constexpr const char* kNames[] = {"TMPDIR", "TMP", "TEMP"};
  std::optional<std::string> saved[3];
};

TEST(TempDir, ThatCannotBeMadeStopsTheTestRatherThanGivingNoPath) {
  TemporaryFilesIn nowhere(kWindows ? "Q:\\no\\such\\directory" : "/no/such/directory");
  EXPECT_THROW(TempDir dir, std::runtime_error);
}

TEST(Replaced, ReplacementThatHoldsWhatItReplacesIsNotReplacedAgain) {
  // The search must go on behind the inserted text, or this would never end.
  EXPECT_EQ(replaced("<dir>/a <dir>", "<dir>", "<dir><dir>"), "<dir><dir>/a <dir><dir>");
  EXPECT_EQ(replaced("aaa", "a", ""), "");
}

TEST(WithDir, DriveAndRootedPartsOnlyForANameWithADrive) {
  EXPECT_EQ(withDir("<dir>|<drive>|<rooted>", "C:\\PCB"), "C:\\PCB|c:|\\PCB");
  // Without a drive, both marks stay in the text as they are.
  EXPECT_EQ(withDir("<dir>|<drive>|<rooted>", "/pcb"), "/pcb|<drive>|<rooted>");
}

}  // namespace
