// The data file on what only POSIX systems have: a data file that fails to
// read, for a description and for the markers.
#include "run/describe.h"

#include <vector>

#include <gtest/gtest.h>

#include "test_util_posix.h"

namespace {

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
