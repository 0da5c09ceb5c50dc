// Holding standard output back while it is a terminal.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "output/output.h"
#include "test_util_posix.h"

namespace {

TEST(OutputHold, TerminalGetsALineLongerThanTheBufferAtItsEndWhileHeld) {
  // A terminal is never a node file: a hold must not keep anything from
  // it, not even a line too long for the buffer.
  RawTerminal terminal;
  ASSERT_GE(terminal.master, 0);
  const int master = terminal.master;

  // The terminal holds far less than the line: it is read as written, up
  // to the end mark written last.
  const std::string kMark = "<mark>", kEnd = "<end>";
  std::string seen;
  std::thread reader([&] {
    char buf[4096];
    while (seen.size() < kEnd.size() || seen.compare(seen.size() - kEnd.size(), kEnd.size(), kEnd) != 0) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, static_cast<size_t>(n));
    }
  });
  const std::string line = std::string(100 * 1024, 'n') + "\n";
  std::optional<StdoutOn> on(terminal.slave);
  outInit();
  outHold();
  outText("banner\n");
  outText(line);
  // Straight to the terminal, after whatever the program has written.
  ssize_t marked = write(1, kMark.data(), kMark.size());
  outRelease();
  outFlush();
  ssize_t ended = write(1, kEnd.data(), kEnd.size());
  on.reset();
  reader.join();
  EXPECT_EQ(marked, static_cast<ssize_t>(kMark.size()));
  EXPECT_EQ(ended, static_cast<ssize_t>(kEnd.size()));
  // Compared as a whole, not printed: the line is 100 KiB.
  EXPECT_EQ(seen.size(), 7 + line.size() + kMark.size() + kEnd.size());
  EXPECT_TRUE(seen == "banner\n" + line + kMark + kEnd) << "the long line came after the mark";
}

}  // namespace
