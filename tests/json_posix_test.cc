// -j on POSIX: a name is bytes, written as UTF-8 where it is UTF-8.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "end_to_end_test.h"
#include "fatal_record.h"
#include "test_util.h"
#include "test_util_posix.h"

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

TEST(JsonEndToEndPosix, ReadErrorInTheCompareEndsTheRecordsWrittenWithTheFatalOne) {
  SKIP_WITHOUT_PROC_MEM();
  // /proc/self/mem opens as a regular file and fails its first read: the
  // records of the start and of the configuration are out by then.
  TempDir dir;
  RunResult r = runCase({"", {"-j"}, "1:N1/PCBOARD.DAT\n1:N2/PCBOARD.DAT\n2:/proc/self/mem\n", kData,
                         {{"N1/PCBOARD.DAT", "a\n"}, {"N2/PCBOARD.DAT", "a\n"}}, "", "", 0},
                        dir);
  std::vector<nlohmann::json> got;
  for (const std::string& line : splitLines(r.out)) got.push_back(nlohmann::json::parse(line, nullptr, false));
  ASSERT_EQ(got.size(), 3u) << r.out;
  EXPECT_EQ(got[0]["type"], "start");
  EXPECT_EQ(got[1]["problem"], "number used more than once");
  const std::string message = "Fatal error - can't read PCBOARD.DAT file - '" +
                              got[0]["nodes"][2]["file"].get<std::string>() + "' - Input/output error";
  EXPECT_EQ(got[2], nlohmann::json(fatalRecord(message, "Input/output error")));
  EXPECT_EQ(r.err, message + "\n" + kAbnormal);
  EXPECT_EQ(r.status, 2);
}

TEST(JsonEndToEndPosix, LoadThatFailsEndsTheRecordsOfAPipeWithTheFatalOne) {
  // A pipe is never a file the run reads: a monitoring tool that reads the
  // records gets the fatal one.
  TempDir dir;
  std::string program = installProgram(dir.path);
  writeFile(dir.file("nodediff.cfg"), "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n");
  writeFile(dir.file("N1/PCBOARD.DAT"), "a\r\n");
  TempDir capture;
  Started started = startProgram(program, {"-j"}, dir.path, {.out = Launch::Out::kPipe}, capture);
  ASSERT_GE(started.pid, 0);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(started.readEnd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(started.readEnd);
  RunResult r = finishProgram(started);
  const std::string reason = "No such file or directory";
  const std::string message = "Fatal error - can't open PCBOARD.DAT file - '" + dir.file("N2/PCBOARD.DAT") + "' - " + reason;
  EXPECT_EQ(out, fatalRecord(message, reason).dump() + "\n");
  EXPECT_EQ(r.err, message + "\n" + kAbnormal);
  EXPECT_EQ(r.status, 2);
}

}  // namespace
