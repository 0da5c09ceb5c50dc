// The example installation that the build lays out runs as the README shows
// it: the data file lies beside the program there, so every block is
// described, not marked as undescribed for want of the file.
//
// Each test runs a copy of its own: the README tells the user to run the
// example in build/example, -k included, and a state kept there, or a node
// file edited there, must not change what these tests see.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

// The example as the build lays it out: the program and the data file from
// build/example, the configuration and the node files from the sources, in
// dir.
void layOutExample(const TempDir& dir) {
  namespace fs = std::filesystem;
  fs::copy(std::string(NODEDIFF_SOURCE_DIR) + "/examples", dir.path, fs::copy_options::recursive);
  const std::string built = std::string(NODEDIFF_BUILD_DIR) + "/example/";
  for (const char* name : {"nodediff", "nodediff.dat"}) fs::copy_file(built + name, dir.file(name));
}

TEST(ExampleInstallation, EveryBlockIsDescribedFromTheDataFileBesideTheProgram) {
  TempDir dir;
  layOutExample(dir);
  RunResult r = run(dir.file("nodediff"), {}, dir.path);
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
  TempDir dir;
  layOutExample(dir);
  RunResult r = run(dir.file("nodediff"), {"-s"}, dir.path);
  size_t blocks = r.out.find("\n\nLine ");
  ASSERT_NE(blocks, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(blocks + 2), shown);
  EXPECT_EQ(std::to_string(r.status), status);
}

// The example of the known-good state, byte for byte: the state kept with
// -k, then line 29 changed on all four nodes (which the summary alone cannot
// see), node 2's port changed and node 3's file given back its line 323.
TEST(ExampleInstallation, KnownGoodStateShowsTheLineChangedOnEveryNode) {
  TempDir dir;
  layOutExample(dir);
  const std::string listing =
      "    1 => <dir>/NODE1/PCBOARD.DAT\n    2 => <dir>/NODE2/PCBOARD.DAT\n"
      "    3 => <dir>/NODE3/PCBOARD.DAT\n    4 => <dir>/NODE4/PCBOARD.DAT\n\n";
  RunResult kept = run(dir.file("nodediff"), {"-k"}, dir.path);
  EXPECT_EQ(kept.status, 0) << kept.err;
  EXPECT_TRUE(kept.out.ends_with("    line 323: ended 3\n\nKnown-good state kept - '" + dir.file("nodediff.sav") +
                                 "' - 4 nodes, 323 lines\n\n***  Compare completed  ***\n"))
      << kept.out;
  // Line n (from 1) of node's file set to text.
  auto setLine = [&dir](int node, size_t n, const std::string& text) {
    std::string name = dir.file("NODE" + std::to_string(node) + "/PCBOARD.DAT");
    std::string bytes = readFile(name);
    size_t start = 0;
    for (size_t k = 1; k < n; ++k) start = bytes.find("\r\n", start) + 2;
    bytes.replace(start, bytes.find("\r\n", start) - start, text);
    writeFile(name, bytes);
  };
  for (int node = 1; node <= 4; ++node) setLine(node, 29, "C:\\PCB\\MAIN\\USERS.NEW");
  setLine(2, 52, "COM3:");
  writeFile(dir.file("NODE3/PCBOARD.DAT"), readFile(dir.file("NODE3/PCBOARD.DAT")) + "0\r\n");
  RunResult r = run(dir.file("nodediff"), {"-s"}, dir.path);
  EXPECT_EQ(maskDate(r.out),
            kBanner + withDir(listing, dir.path) +
                "Line drift - line 29\n"
                "                USERS file (must be the same on all nodes)\n"
                "1-2,4 => 'C:\\PCB\\MAIN\\USERS.NEW'\n"
                "  was => 'C:\\PCB\\MAIN\\USERS'\n"
                "    3 => 'C:\\PCB\\MAIN\\USERS.NEW'\n"
                "  was => 'C:\\PCB\\MAIN\\USERS.OLD'\n"
                "\n"
                "Line drift - line 52\n"
                "                Serial port of this node: COMn: or NONE (differs per node)\n"
                "    2 => 'COM3:'\n"
                "  was => 'COM2:'\n"
                "\n"
                "Line drift - line 323\n"
                "                Inbound Fido routing (15.21 ends here) (yes/no)\n"
                "    3 => '0' (no)\n"
                "  was => (no line)\n"
                "\n"
                "Summary - unexpected differences: 0, expected per-node differences: 6, early ends: 0, per-node "
                "conflicts: 0, configuration problems: 0, drift: 3\n"
                "    line 29: drifted on nodes 1-4\n"
                "    line 52: drifted on nodes 2\n"
                "    line 323: drifted on nodes 3\n"
                "\n"
                "***  Compare completed  ***\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
}

}  // namespace
