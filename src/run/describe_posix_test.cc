// The description of a line on what only POSIX systems have: a data file
// that fails to read.
#include "run/describe.h"

#include <gtest/gtest.h>

#include "test_util_posix.h"

namespace {

TEST(DescribeLine, UnreadableDataFileIsNotAnEndOfFile) {
  SKIP_WITHOUT_PROC_MEM();
  // The program's own memory at offset 0 cannot be read (EIO).
  EXPECT_EQ(describeLine("/proc/self/mem", 1), "<< can't read data file >>");
}

}  // namespace
