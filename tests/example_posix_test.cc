// The example installation that the build lays out runs as the README shows
// it: the data file lies beside the program there, so every block is
// described, not marked as undescribed for want of the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace {

TEST(ExampleInstallation, EveryBlockIsDescribedFromTheDataFileBesideTheProgram) {
  const std::string dir = std::string(NODEDIFF_BUILD_DIR) + "/example";
  RunResult r = run(dir + "/nodediff", {}, dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines = splitLines(r.out);
  int blocks = 0;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].rfind("Line mismatch - line ", 0) != 0) continue;
    ++blocks;
    EXPECT_EQ(lines[i + 1].find("<<"), std::string::npos) << lines[i] << "\n" << lines[i + 1];
  }
  // The USERS file line of node 3 differs in the example, and is known.
  EXPECT_NE(r.out.find("Line mismatch - line 29\n                USERS file (must be the same on all nodes)\n"),
            std::string::npos)
      << r.out;
  EXPECT_GE(blocks, 6) << r.out;
}

}  // namespace
