// A load that ends because standard output is a node file keeps no
// descriptor of that file open.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "nodes/node_table.h"
#include "output/output.h"
#include "test_util.h"

namespace {

// The descriptors open now, by number.
std::string openDescriptors() {
  std::string open;
  for (int fd = 0; fd < 1024; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) open += " " + std::to_string(fd);
  }
  return open;
}

TEST(NodeIdentityDescriptor, NodeFileThatIsStandardOutputIsClosed) {
  TempDir dir;
  writeFile(dir.file("n1/P"), "one\r\n");
  writeFile(dir.file("n2/P"), "two\r\n");
  // After a node whose file fast mode keeps open until the table is reset.
  writeFile(dir.file("nodediff.cfg"), "1:" + dir.file("n1/P") + "\n2:" + dir.file("n2/P") + "\n");
  const std::string config = dir.file("nodediff.cfg");
  for (bool fastMode : {false, true}) {
    SCOPED_TRACE(fastMode ? "fast mode" : "normal mode");
    resetNodeTable();
    int target = open(dir.file("n2/P").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(target, 0);
    int saved = dup(1);
    ASSERT_GE(saved, 0);
    dup2(target, 1);
    close(target);
    testing::internal::CaptureStderr();
    const std::string before = openDescriptors();
    outInit();
    int status = loadNodeConfig(config.c_str(), fastMode);
    resetNodeTable();
    const std::string after = openDescriptors();
    std::string err = testing::internal::GetCapturedStderr();
    dup2(saved, 1);
    close(saved);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "Fatal error - standard output is the PCBOARD.DAT file - '" + dir.file("n2/P") + "'\n");
    EXPECT_EQ(after, before);
    EXPECT_EQ(readFile(dir.file("n2/P")), "two\r\n");
  }
}

}  // namespace
