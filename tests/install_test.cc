// The data file as shipped, and nodediff installed the way a sysop installs it.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

TEST(DataFile, OneShortAsciiLineForEveryLineOfPcboardDat) {
  std::string text = readFile(std::string(NODEDIFF_SOURCE_DIR) + "/data/nodediff.dat");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::vector<std::string> data = lines(text);
  ASSERT_EQ(data.size(), 349u);
  for (size_t i = 0; i < data.size(); ++i) {
    const std::string& d = data[i];
    EXPECT_FALSE(d.empty()) << "line " << i + 1;
    EXPECT_LE(d.size(), 70u) << "line " << i + 1;
    for (char c : d) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "line " << i + 1;
  }
  // Words that show a line means the setting the facts about PCBOARD.DAT give it.
  struct Meaning {
    size_t line;
    std::string words;
  };
  std::vector<Meaning> meanings = {{29, "USERS file"},           {52, "Serial port"},
                                   {75, "full record updating"}, {87, "0 once a day, 1 at every join"},
                                   {91, "node's number"},        {150, "given to callers who refuse"},
                                   {179, "work directory"},      {155, "or slower are refused"},
                                   {65, "refused by line 155"},  {208, "line separator and tilde"},
                                   {315, "Accounting"}};
  for (size_t k = 1; k <= 10; ++k) meanings.push_back({96 + k, "Shift-F" + std::to_string(k) + " key macro"});
  for (const Meaning& m : meanings) EXPECT_NE(data[m.line - 1].find(m.words), std::string::npos) << "line " << m.line;

  // Exactly these lines carry a marker, each its own (from the facts: lines expected to differ
  // from node to node, the ones that often do, and the ones that must be the same).
  struct Range {
    size_t first, last;
  };
  struct Marked {
    std::string marker;
    std::vector<Range> ranges;
  };
  const std::vector<Marked> marked = {
      {"(differs per node",  // closed by ")" or by "; 15.x ends here)"
       {{52, 67}, {91, 91}, {155, 160}, {175, 175}, {179, 179}, {204, 204}, {209, 213}, {271, 272}, {313, 314},
        {316, 318}, {336, 348}}},
      {"(often differs per node)", {{78, 78}, {112, 116}, {301, 304}}},
      {"(must be the same on all nodes)", {{29, 29}, {31, 31}, {41, 41}, {180, 180}}},
  };
  for (size_t n = 1; n <= data.size(); ++n) {
    const std::string& d = data[n - 1];
    bool any = false;
    for (const Marked& m : marked) {
      bool expected = false;
      for (const Range& r : m.ranges) expected = expected || (n >= r.first && n <= r.last);
      any = any || expected;
      EXPECT_EQ(d.find(m.marker) != std::string::npos, expected) << "line " << n << " and " << m.marker;
    }
    // A line without a marker names no per-node or all-nodes rule in some other wording either.
    if (!any) {
      EXPECT_EQ(d.find("per node"), std::string::npos) << "line " << n;
      EXPECT_EQ(d.find("all nodes"), std::string::npos) << "line " << n;
    }
  }
  // Lines added after 15.21 say which version added them.
  for (size_t n = 324; n <= 348; ++n) EXPECT_EQ(data[n - 1].rfind("15.22: ", 0), 0u) << "line " << n;
  EXPECT_EQ(data[349 - 1].rfind("15.3: ", 0), 0u);
}

#ifndef _WIN32
// The Windows program is installed from its ZIP (cpack), not by cmake --install.

// The layout of any prefix: the program's nodediff.cfg is a relative link to
// etc/nodediff/nodediff.cfg, which no install ever writes.
TEST(Install, LinkOnPathFindsTheDataFileAndTheSysopsConfigurationInEtc) {
  namespace fs = std::filesystem;
  TempDir prefix;
  auto install = [&prefix] {
    RunResult r = runProgram(NODEDIFF_CMAKE, {"--install", NODEDIFF_BUILD_DIR, "--prefix", prefix.path}, prefix.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
  };
  install();

  std::string lib = prefix.file("lib/nodediff");
  std::string etc = prefix.file("etc/nodediff");
  EXPECT_EQ(fs::read_symlink(prefix.file("bin/nodediff")), "../lib/nodediff/nodediff");
  EXPECT_EQ(fs::read_symlink(lib + "/nodediff.cfg"), "../../etc/nodediff/nodediff.cfg");
  EXPECT_TRUE(fs::is_directory(etc));
  EXPECT_FALSE(fs::exists(fs::symlink_status(etc + "/nodediff.cfg")));
  EXPECT_TRUE(fs::is_regular_file(prefix.file("share/doc/nodediff/examples/nodediff.cfg")));
  EXPECT_TRUE(fs::is_regular_file(prefix.file("share/man/man1/nodediff.1.gz")));

  // Before the sysop has written it, the missing configuration is named where it belongs.
  TempDir bbs;
  RunResult none = runNodediff(prefix.file("bin/nodediff"), {}, bbs.path);
  EXPECT_EQ(none.err, "Fatal error - can't open configuration file - '" + etc + "/nodediff.cfg'\n"
                      "***  Abnormal program end  ***\n");
  EXPECT_EQ(none.status, 1);

  const std::string cfg = "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n";
  writeFile(etc + "/nodediff.cfg", cfg);
  install();
  EXPECT_EQ(readFile(etc + "/nodediff.cfg"), cfg);
  EXPECT_EQ(fs::read_symlink(lib + "/nodediff.cfg"), "../../etc/nodediff/nodediff.cfg");

  std::string dat91;
  for (int i = 1; i <= 91; ++i) dat91 += "same\r\n";
  writeFile(bbs.file("N1/PCBOARD.DAT"), dat91 + "1\r\n");
  writeFile(bbs.file("N2/PCBOARD.DAT"), dat91 + "2\r\n");
  RunResult r = runNodediff(prefix.file("bin/nodediff"), {}, bbs.path);
  std::string description92 = lines(readFile(std::string(NODEDIFF_SOURCE_DIR) + "/data/nodediff.dat"))[92 - 1];
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(maskDate(r.out), kBanner + ("    1 => " + bbs.file("N1/PCBOARD.DAT") + "\n    2 => " +
                                        bbs.file("N2/PCBOARD.DAT") + "\n\nLine mismatch - line 92\n                " +
                                        description92 + "\n    1 => '1'\n    2 => '2'\n\n***  Compare completed  ***\n"));
}

// A sysop who wrote nodediff.cfg beside the program before it lived in etc keeps it.
TEST(Install, ConfigurationBesideTheProgramIsNotReplacedByTheLink) {
  TempDir prefix;
  std::string own = prefix.file("lib/nodediff/nodediff.cfg");
  writeFile(own, "1:/bbs/node1/PCBOARD.DAT\n");
  RunResult r = runProgram(NODEDIFF_CMAKE, {"--install", NODEDIFF_BUILD_DIR, "--prefix", prefix.path}, prefix.path);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(std::filesystem::is_symlink(own));
  EXPECT_EQ(readFile(own), "1:/bbs/node1/PCBOARD.DAT\n");
}
#endif

}  // namespace
