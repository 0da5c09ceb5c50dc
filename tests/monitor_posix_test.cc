// -m on POSIX: the UNKNOWN line of a run whose load fails reaches the pipe a
// monitoring system reads, a name stays on its one line, and a standard
// output that cannot take the line is UNKNOWN too.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "end_to_end_test.h"
#include "test_util.h"
#include "test_util_posix.h"

namespace {

// What program writes into a pipe, and how it ends.
RunResult runIntoPipe(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                      std::string* out, uint64_t maxAddressSpace = 0) {
  TempDir capture;
  Started started = startProgram(program, args, cwd,
                                 {.out = Launch::Out::kPipe, .maxAddressSpace = maxAddressSpace,
                                  .unwrapped = maxAddressSpace != 0},
                                 capture);
  EXPECT_GE(started.pid, 0);
  char buf[4096];
  for (ssize_t n; (n = read(started.readEnd, buf, sizeof buf)) > 0;) out->append(buf, static_cast<size_t>(n));
  close(started.readEnd);
  return finishProgram(started);
}

TEST(MonitorPosix, LoadThatFailsIsUnknownOnThePipe) {
  TempDir dir;
  std::string program = installProgram(dir.path);
  writeFile(dir.file("nodediff.cfg"), kTwoNodes);
  writeFile(dir.file("N1/PCBOARD.DAT"), "a\r\n");
  std::string out;
  RunResult r = runIntoPipe(program, {"-m"}, dir.path, &out);
  const std::string message =
      "Fatal error - can't open PCBOARD.DAT file - '" + dir.file("N2/PCBOARD.DAT") + "' - No such file or directory\n";
  EXPECT_EQ(out, "NODEDIFF UNKNOWN - " + message);
  EXPECT_EQ(r.err, message + kAbnormal);
  EXPECT_EQ(r.status, 3);
}

TEST(MonitorPosix, RunningOutOfMemoryIsUnknownOnThePipe) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
  TempDir dir;
  std::string program = installProgram(dir.path);
  writeFile(dir.file("N1/PCBOARD.DAT"), "x\n");
  // A name of 24 MiB in 16 MiB of address space.
  writeFile(dir.file("nodediff.cfg"), "1:N1/" + std::string(24 << 20, 'n') + "\n");
  std::string out;
  RunResult r = runIntoPipe(program, {"-m"}, dir.path, &out, 16384 << 10);
  EXPECT_EQ(out, "NODEDIFF UNKNOWN - Fatal error - can't allocate memory\n");
  EXPECT_EQ(r.err, std::string("Fatal error - can't allocate memory\n") + kAbnormal);
  EXPECT_EQ(r.status, 3);
}

// A name may hold a "|" and a line end: the line shows them as "/" and "?",
// standard error the name as it is.
TEST(MonitorPosix, NameWithAPipeAndALineEndStaysOnTheUnknownLine) {
  TempDir top;
  const std::string dir = top.file("bbs|a\nb");
  std::filesystem::create_directories(dir);
  std::string program = installProgram(dir);
  writeFile(dir + "/nodediff.cfg", kTwoNodes);
  writeFile(dir + "/N1/PCBOARD.DAT", "a\r\n");
  writeFile(dir + "/N2/PCBOARD.DAT", "a\r\n");
  writeFile(dir + "/nodediff.sav", "not a state\n");
  std::string out;
  RunResult r = runIntoPipe(program, {"-m"}, dir, &out);
  EXPECT_EQ(out, "NODEDIFF UNKNOWN - Fatal error - known-good state file is damaged - '" + top.path +
                     "/bbs/a?b/nodediff.sav'\n");
  EXPECT_EQ(r.err, "Fatal error - known-good state file is damaged - '" + dir + "/nodediff.sav'\n" + kAbnormal);
  EXPECT_EQ(r.status, 3);
}

// The summary is reached before the state is kept: the counts stay on the
// line of a failure after it, and the entries below it.
TEST(MonitorPosix, StateThatCannotBeKeptIsUnknownWithTheCounts) {
  TempDir dir;
  // The shim comes ahead of AddressSanitizer's runtime, which would refuse
  // to start behind it.
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string asanOptions =
      (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
  ScopedEnvironment a("ASAN_OPTIONS", asanOptions.c_str());
  ScopedEnvironment f("NODEDIFF_FAIL_KEEP", "rename .new 5");
  ScopedEnvironment p("LD_PRELOAD", NODEDIFF_FAIL_KEEP_PRELOAD);
  const Files nodes = {{"N1/PCBOARD.DAT", "a\r\n"}, {"N2/PCBOARD.DAT", "b\r\n"}};
  RunResult r = runCase({"", {"-m", "-k"}, kTwoNodes, kData, nodes, "", "", 0}, dir);
  const std::string message =
      "Fatal error - can't keep known-good state - '" + dir.file("nodediff.sav") + "' - Input/output error";
  EXPECT_EQ(r.out, "NODEDIFF UNKNOWN - " + message +
                       " | unexpected=1 expected=0 early_ends=0 conflicts=0 configuration_problems=0 drift=0\n"
                       "line 1: no majority\n");
  EXPECT_EQ(r.err, message + "\n" + kAbnormal);
  EXPECT_EQ(r.status, 3);
}

TEST(MonitorPosix, FullDeviceAsStandardOutputIsUnknown) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  RunResult r = runCase({"", {"-m"}, kTwoNodes, kData, kTwoEqual, "", "", 0}, dir,
                        {.out = Launch::Out::kFile, .path = "/dev/full"});
  EXPECT_EQ(r.err, std::string("Fatal error - can't write to standard output - No space left on device\n") + kAbnormal);
  EXPECT_EQ(r.status, 3);
}

}  // namespace
