// The system layer as every system has it: what makes two identities the
// same file.
#include "platform/platform.h"

#include <gtest/gtest.h>

namespace {

TEST(SameFile, EqualIndexOnAnotherVolumeIsAnotherFile) {
  // Index numbers start afresh on every volume: a file on a second disk
  // (or mount) can have the index of a node file on the first.
  const PlatformFileId a = {1, 42};
  const PlatformFileId b = {2, 42};
  EXPECT_FALSE(platformSameFile(a, b));
  EXPECT_FALSE(platformSameFile(b, a));
  EXPECT_TRUE(platformSameFile(a, a));
  EXPECT_FALSE(platformSameFile(a, {1, 43}));
}

}  // namespace
