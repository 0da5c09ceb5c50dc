// The data file on what only POSIX systems have: a data file that fails to
// read, for a description and for the markers.
#include "platform/platform.h"
#include "run/describe.h"

#include <cerrno>
#include <filesystem>
#include <string>

#include <vector>

#include <gtest/gtest.h>

#include "output/output.h"
#include "test_util.h"
#include "test_util_posix.h"

namespace {

TEST(DescribeLine, UnreadableDataFileIsNotAnEndOfFile) {
  SKIP_WITHOUT_PROC_MEM();
  // The program's own memory at offset 0 cannot be read (EIO).
  EXPECT_EQ(describeLine("/proc/self/mem", 1), "<< can't read data file >>");
}

TEST(DescribeLine, DataFileThatHasBecomeStandardOutputIsNotReadBack) {
  // "ln -f REPORT nodediff.dat" during a run into REPORT: the report would
  // come back as the descriptions of its own later blocks.
  TempDir dir;
  std::string data = dir.file("nodediff.dat");
  writeFile(data, "first\r\n");
  std::string before, after;
  captureOutput([&] {
    before = describeLine(data.c_str(), 1);
    // Standard output is the file the test captures it in.
    std::string report = std::filesystem::read_symlink("/proc/self/fd/1").string();
    std::filesystem::remove(data);
    std::filesystem::create_hard_link(report, data);
    outText("Line mismatch - line 1\n");
    outFlush();
    after = describeLine(data.c_str(), 1);
  });
  EXPECT_EQ(before, "first");
  EXPECT_EQ(after, "<< can't open data file >>");
}

TEST(LoadMarkedLines, UnreadableDataFileHasNoMarkers) {
  SKIP_WITHOUT_PROC_MEM();
  MarkedLines marked{{{1, kMarkPerNode, ""}}, 0};
  loadMarkedLines("/proc/self/mem", &marked);
  EXPECT_TRUE(marked.lines.empty());
  // The read that failed tells why.
  EXPECT_EQ(platformErrno(marked.error), EIO);
}

TEST(DescribeLine, DataFileThatHasBecomeAFifoIsNeverOpened) {
  // Opening a FIFO releases a writer that waits for a reader: a data file
  // replaced by one since the start is refused by its type, not opened.
  if (!std::filesystem::exists("/proc/self/stat")) GTEST_SKIP() << "needs Linux's /proc";
  TempDir dir;
  const std::string fifo = dir.file("nodediff.dat");
  pid_t writer = startWaitingFifoWriter(fifo);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(describeLine(fifo.c_str(), 1), "<< can't open data file >>");
  MarkedLines marked{{{1, kMarkPerNode, ""}}, 0};
  loadMarkedLines(fifo.c_str(), &marked);
  EXPECT_TRUE(marked.lines.empty());
  EXPECT_EQ(platformErrno(marked.error), ENODEV);
  EXPECT_TRUE(fifoWriterStillWaits(writer));
}

}  // namespace
