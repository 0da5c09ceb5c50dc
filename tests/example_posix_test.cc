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

TEST(ExampleInstallation, SummaryIsWhatTheManualPageShows) {
  // The manual page's EXAMPLES: "$ nodediff \-s", " ..." for the banner and
  // the listing, the report from its first block on, and "$ echo $?" with
  // the status.
  std::string page = readFile(std::string(NODEDIFF_SOURCE_DIR) + "/doc/nodediff.1");
  size_t from = page.find("$ nodediff \\-s\n ...\n");
  ASSERT_NE(from, std::string::npos);
  from = page.find('\n', page.find(" ...", from)) + 1;
  size_t to = page.find("$ echo $?\n", from);
  ASSERT_NE(to, std::string::npos);
  std::string shown = replaced(replaced(page.substr(from, to - from), "\\-", "-"), "\\e", "\\");
  const std::string status = page.substr(to + 10, page.find('\n', to + 10) - to - 10);
  const std::string dir = std::string(NODEDIFF_BUILD_DIR) + "/example";
  RunResult r = run(dir + "/nodediff", {"-s"}, dir);
  size_t blocks = r.out.find("\n\nLine ");
  ASSERT_NE(blocks, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(blocks + 2), shown);
  EXPECT_EQ(std::to_string(r.status), status);
}

}  // namespace
