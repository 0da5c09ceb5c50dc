// -j on Windows: a name is written as Windows has it, in UTF-8, whatever
// the OEM code page the program reads it in.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "end_to_end_test.h"
#include "test_util.h"

namespace {

TEST(JsonEndToEndWindows, NameInTheOemCodePageIsWrittenAsItsUtf8) {
  // Code page 437: 0x81 is u with diaeresis.
  ASSERT_EQ(GetOEMCP(), 437u) << "the suite runs with the OEM code page of a US system";
  TempDir dir;
  std::filesystem::path mueller = std::filesystem::path(dir.path) / L"M\u00fcller";
  std::filesystem::create_directories(mueller);
  std::ofstream(mueller / L"PCBOARD.DAT", std::ios::binary) << "a\r\n";
  RunResult r = runCase({"", {"-j"}, "1:M\x81ller\\PCBOARD.DAT\r\n2:N2\\PCBOARD.DAT\r\n", kData,
                         {{"N2/PCBOARD.DAT", "a\r\n"}}, "", "", 0},
                        dir);
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json start = nlohmann::json::parse(r.out.substr(0, r.out.find('\n')), nullptr, false);
  ASSERT_FALSE(start.is_discarded()) << r.out;
  EXPECT_EQ(start["nodes"][0]["file"], dir.path + "\\M\xc3\xbcller\\PCBOARD.DAT");
}

}  // namespace
