// The text reader on what only POSIX systems have: reads that fail, from
// Linux's /proc/self/mem.
#include "text/text_reader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "test_util_posix.h"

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

// A read that fails in the part of a long line that is passed over.
TEST(TextReader, ReadErrorAfterTheKeptPartOfALongLineIsNoLine) {
  SKIP_WITHOUT_PROC_MEM();
  // In this process's memory, a page of 'x' without a line feed and no page
  // after it: the line is read up to the cut, and the read that looks for
  // its end fails with EIO.
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  char* text = static_cast<char*>(map);
  std::memset(text, 'x', page);
  ASSERT_EQ(munmap(text + page, page), 0);
  int fd = platformOpenRead("/proc/self/mem");
  ASSERT_GE(fd, 0);
  const int64_t at = static_cast<int64_t>(reinterpret_cast<uintptr_t>(text));
  char buf[64];
  TextReader r;
  char line[kLineBufferSize];
  size_t len = 0;
  textStart(&r, fd, buf, sizeof buf, at);
  EXPECT_EQ(textReadLine(&r, line, &len), -EIO);
  textStart(&r, fd, buf, sizeof buf, at);
  EXPECT_EQ(textSkipLines(&r, 1), -EIO);
  platformClose(fd);
  munmap(text, page);
}

}  // namespace
