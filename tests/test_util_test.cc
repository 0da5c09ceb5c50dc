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
      if (old != nullptr) saved[i] = old;
      set(kNames[i], value);
    }
  }
  ~TemporaryFilesIn() {
    for (size_t i = 0; i < 3; ++i) set(kNames[i], saved[i] ? saved[i]->c_str() : nullptr);
  }
  static void set(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr) setenv(name, value, 1); else unsetenv(name);
#endif
  }
  static constexpr const char* kNames[] = {"TMPDIR", "TMP", "TEMP"};
  std::optional<std::string> saved[3];
};

TEST(TempDir, ThatCannotBeMadeStopsTheTestRatherThanGivingNoPath) {
  TemporaryFilesIn nowhere(kWindows ? "Q:\\no\\such\\directory" : "/no/such/directory");
  EXPECT_THROW(TempDir dir, std::runtime_error);
}

}  // namespace
