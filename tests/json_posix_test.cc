// -j on POSIX: a name is bytes, written as UTF-8 where it is UTF-8.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "end_to_end_test.h"
#include "test_util.h"

namespace {

TEST(JsonEndToEndPosix, NameThatIsNoUtf8HasAReplacementCharacterForEachStrayByte) {
  // "Caf\x82" is code page 437 (not UTF-8), "N\xc5\x93ud" UTF-8, and a quote
  // and a backslash stand in a name too.
  const std::string odd = "Caf\x82\"q\\\xc3";
  const std::string good = "N\xc5\x93ud";
  TempDir dir;
  RunResult r = runCase({"", {"-j"}, "1:" + odd + "/PCBOARD.DAT\n2:" + good + "/PCBOARD.DAT\n", kData,
                         {{odd + "/PCBOARD.DAT", "a\n"}, {good + "/PCBOARD.DAT", "a\n"}}, "", "", 0},
                        dir);
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json start = nlohmann::json::parse(r.out.substr(0, r.out.find('\n')), nullptr, false);
  ASSERT_FALSE(start.is_discarded()) << r.out;
  EXPECT_EQ(start["nodes"][0]["file"], dir.path + "/Caf\xef\xbf\xbd\"q\\\xef\xbf\xbd/PCBOARD.DAT");
  EXPECT_EQ(start["nodes"][1]["file"], dir.path + "/" + good + "/PCBOARD.DAT");
  // The escapes as written: the quote and the backslash.
  EXPECT_NE(r.out.find("Caf\xef\xbf\xbd\\\"q\\\\\xef\xbf\xbd/PCBOARD.DAT\""), std::string::npos) << r.out;
}

}  // namespace
