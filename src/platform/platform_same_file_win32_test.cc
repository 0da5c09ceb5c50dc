// Where Windows cannot tell a file's volume (a standard handle that wine
// made of a Linux descriptor has none), its index and times tell the file.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

TEST(SameFileWithoutVolume, IndexAndTimesTellTheFile) {
  const PlatformFileId node = {0x1234, 42, 7};
  // Standard output as wine shows it: no volume, the node file's index and
  // times.
  EXPECT_TRUE(platformSameFile({0, 42, 7}, node));
  EXPECT_TRUE(platformSameFile(node, {0, 42, 7}));
  // The same index on another file system, created or written at another
  // time, is another file.
  EXPECT_FALSE(platformSameFile({0, 42, 8}, node));
  EXPECT_FALSE(platformSameFile(node, {0, 42, 8}));
  EXPECT_FALSE(platformSameFile({0, 43, 7}, node));
}

}  // namespace
