// The text reader on what only POSIX systems have.
#include <cerrno>

#include <gtest/gtest.h>

#include "text/text_reader.h"
#include "platform/platform.h"
#include "test_util.h"

namespace {

TEST(TextReader, ReadErrorIsNotTakenForEndOfFile) {
  SKIP_WITHOUT_PROC_MEM();
  // Offset 0 of a process's own memory is never mapped: the read fails with EIO.
  int fd = platformOpenRead("/proc/self/mem");
  ASSERT_GE(fd, 0);
  char buf[64];
  TextReader r;
  textStart(&r, fd, buf, sizeof buf, 0);
  char piece[kLineBufferSize];
  size_t len;
  EXPECT_EQ(textReadPiece(&r, piece, &len), -EIO);
  platformClose(fd);
}

TEST(TextReader, ReadErrorIsNotTakenForEndOfFileWhenReadingWholeLines) {
  SKIP_WITHOUT_PROC_MEM();
  int fd = platformOpenRead("/proc/self/mem");
  ASSERT_GE(fd, 0);
  char buf[64];
  TextReader r;
  textStart(&r, fd, buf, sizeof buf, 0);
  EXPECT_EQ(textSkipLines(&r, 3), -EIO);
  textStart(&r, fd, buf, sizeof buf, 0);
  char line[kLineBufferSize];
  size_t len;
  EXPECT_EQ(textReadLine(&r, line, &len), -EIO);
  platformClose(fd);
}

}  // namespace
