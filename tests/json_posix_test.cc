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

// The fatal errors after the start record that only POSIX can make here:
// each ends the records with its own.
TEST(JsonEndToEndPosix, FatalErrorOfTheStateEndsTheRecordsWithItsMessage) {
  SKIP_WITHOUT_PROC_MEM();
  struct {
    const char* name;
    std::vector<std::string> args;
    const char* linkTo;  // the state is a symbolic link to this, found there
    std::string message;  // the state's name follows
    std::string reason;   // the system's, at the end of the message and as its own key
  } cases[] = {
      // Its directory does not exist: nothing is there to read, nothing can be kept.
      {"a state that cannot be kept", {"-j", "-k"}, "/nonexistent-nodediff/x.sav",
       "Fatal error - can't keep known-good state - '/nonexistent-nodediff/x.sav'", "No such file or directory"},
      // It opens, and its first read fails.
      {"a state that cannot be read", {"-j"}, "/proc/self/mem", "Fatal error - can't read known-good state file - '/proc/",
       "Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string program = installProgram(dir.path);
    writeFile(dir.file("nodediff.cfg"), kTwoNodes);
    writeFile(dir.file("nodediff.dat"), kData);
    for (const auto& [name, bytes] : kTwoEqual) writeFile(dir.file(name), bytes);
    ASSERT_EQ(symlink(c.linkTo, dir.file("nodediff.sav").c_str()), 0);
    RunResult r = run(program, c.args, dir.path);
    std::vector<std::string> lines = splitLines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(nlohmann::json::parse(lines[0], nullptr, false)["type"], "start");
    nlohmann::json fatal = nlohmann::json::parse(lines[1], nullptr, false);
    EXPECT_EQ(fatal["type"], "fatal") << lines[1];
    const std::string message = fatal["message"].is_string() ? fatal["message"].get<std::string>() : "";
    EXPECT_TRUE(message.starts_with(c.message)) << message;
    EXPECT_TRUE(message.ends_with("' - " + c.reason)) << message;
    EXPECT_EQ(fatal["reason"], c.reason) << lines[1];
    EXPECT_EQ(r.err, message + "\n" + kAbnormal);
    EXPECT_EQ(r.status, 2);
  }
}

TEST(JsonEndToEndPosix, NodeFileThatCannotBeReopenedEndsTheRecordsWithTheFatalOne) {
  // Every line differs: far more records than the pipe holds, so the run is
  // midway through its compare when node 2's file goes.
  std::string one, two;
  for (int line = 1; line <= 10000; ++line) {
    one += std::string(200, 'a') + "\r\n";
    two += std::string(200, 'b') + "\r\n";
  }
  TempDir dir;
  std::string program = installProgram(dir.path);
  writeFile(dir.file("nodediff.cfg"), kTwoNodes);
  writeFile(dir.file("N1/PCBOARD.DAT"), one);
  writeFile(dir.file("N2/PCBOARD.DAT"), two);
  TempDir capture;
  Started started = startProgram(program, {"-j"}, dir.path, {.out = Launch::Out::kPipe}, capture);
  ASSERT_GE(started.pid, 0);
  std::string out;
  char buf[65536];
  if (read(started.readEnd, buf, 1) == 1) {
    out.append(buf, 1);
    EXPECT_EQ(unlink(dir.file("N2/PCBOARD.DAT").c_str()), 0);
  }
  for (ssize_t n; (n = read(started.readEnd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(started.readEnd);
  RunResult r = finishProgram(started);
  const std::string reason = "No such file or directory";
  const std::string message =
      "Fatal error - can't reopen PCBOARD.DAT file - '" + dir.file("N2/PCBOARD.DAT") + "' - " + reason;
  std::vector<std::string> lines = splitLines(out);
  ASSERT_GE(lines.size(), 2u) << r.err;
  EXPECT_EQ(nlohmann::json::parse(lines.front(), nullptr, false)["type"], "start");
  EXPECT_EQ(lines.back(), fatalRecord(message, reason).dump());
  EXPECT_EQ(r.err, message + "\n" + kAbnormal);
  EXPECT_EQ(r.status, 2);
}

}  // namespace
