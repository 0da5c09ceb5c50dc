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
  // Lines whose meaning is certain, and the ones that normally differ per node.
  EXPECT_NE(data[29 - 1].find("USERS file"), std::string::npos);
  EXPECT_NE(data[52 - 1].find("Serial port"), std::string::npos);
  EXPECT_NE(data[52 - 1].find("differs per node"), std::string::npos);
  EXPECT_NE(data[91 - 1].find("node's number"), std::string::npos);
  EXPECT_NE(data[91 - 1].find("differs per node"), std::string::npos);
  EXPECT_NE(data[179 - 1].find("work directory"), std::string::npos);
  EXPECT_NE(data[179 - 1].find("differs per node"), std::string::npos);
  EXPECT_EQ(data[29 - 1].find("differs per node"), std::string::npos);
  // Lines added after 15.21 say which version added them.
  for (size_t n = 324; n <= 348; ++n) EXPECT_EQ(data[n - 1].rfind("15.22: ", 0), 0u) << "line " << n;
  EXPECT_EQ(data[349 - 1].rfind("15.3: ", 0), 0u);
}

#ifndef _WIN32
// The Windows program is installed from its ZIP (cpack), not by cmake --install.
TEST(Install, LinkOnPathFindsTheInstalledDataFile) {
  TempDir prefix;
  RunResult install = runProgram(NODEDIFF_CMAKE, {"--install", NODEDIFF_BUILD_DIR, "--prefix", prefix.path}, prefix.path);
  ASSERT_EQ(install.status, 0) << install.out << install.err;

  std::string lib = prefix.file("lib/nodediff");
  EXPECT_TRUE(std::filesystem::is_symlink(prefix.file("bin/nodediff")));
  EXPECT_EQ(std::filesystem::read_symlink(prefix.file("bin/nodediff")), "../lib/nodediff/nodediff");
  EXPECT_TRUE(std::filesystem::exists(lib + "/nodediff.cfg.example"));
  EXPECT_TRUE(std::filesystem::exists(prefix.file("share/man/man1/nodediff.1")));
  EXPECT_FALSE(std::filesystem::exists(lib + "/nodediff.cfg"));

  // The sysop's configuration survives the next install.
  writeFile(lib + "/nodediff.cfg", "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n");
  install = runProgram(NODEDIFF_CMAKE, {"--install", NODEDIFF_BUILD_DIR, "--prefix", prefix.path}, prefix.path);
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  EXPECT_EQ(readFile(lib + "/nodediff.cfg"), "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n");

  TempDir bbs;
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

#endif

}  // namespace
