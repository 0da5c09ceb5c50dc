// Reading whole lines, whatever their length: the data file's line N must
// stay line N after a line longer than a piece.
#include "text/text_reader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "test_util.h"
#include "text/text_reader_test.h"

namespace {

using Lines = std::vector<std::string>;

// Reads every line of path through one reader whose reads ask for cap bytes.
Lines readLines(const std::string& path, size_t cap) {
  int fd = platformOpenRead(path.c_str());
  // ASSERT_GE cannot stand here: it returns without a value, and this function returns the lines.
  EXPECT_GE(fd, 0);
  int status;
  Lines lines = readAll(fd, cap, true, &status);
  // readAll stops on any result that is not positive, so only the status tells a normal end (0)
  // from a failed read (-errno).
  EXPECT_EQ(status, 0);
  platformClose(fd);
  return lines;
}

struct LineCase {
  const char* name;
  std::string bytes;
  Lines lines;
};

std::string x(size_t n) { return std::string(n, 'x'); }

// Expected lines are cut at kMaxPieceLength, 255 characters, counted after carriage returns are
// dropped. In CarriageReturnsDoNotCountTowardsTheCut, 100 + 155 x's fill the line, the 40 carriage
// returns add nothing, and the y, character 256, is lost. The literal after "\x1a" is separate
// because a hex escape takes in every hex digit that follows, as the c of "c\n" would be.
const LineCase kLineCases[] = {
    {"LfLines", "a\nb\n", {"a", "b"}},
    {"CrLfReadsLikeLf", "a\r\nb\r\n", {"a", "b"}},
    {"CrInsideALaterLineIsDropped", "x\r\nSysop\rname\r\n", {"x", "Sysopname"}},
    {"LongLineIsCutAndStaysOneLine", x(300) + "\r\nb\r\n", {x(255), "b"}},
    {"Line255IsNotFollowedByAnEmptyLine", x(255) + "\r\nb\r\n", {x(255), "b"}},
    {"Line256LosesItsLastCharacter", x(255) + "y\nb\n", {x(255), "b"}},
    {"Line254IsKeptWhole", x(254) + "\nb\n", {x(254), "b"}},
    {"CarriageReturnsDoNotCountTowardsTheCut", x(100) + std::string(40, '\r') + x(155) + "y\nb\n", {x(255), "b"}},
    {"LongLineWithManyPiecesIsOneLine", x(1000) + "\n\nb\n", {x(255), "", "b"}},
    {"LongLastLineWithoutLineEnd", "a\n" + x(600), {"a", x(255)}},
    {"CtrlZEndsALongLine", x(300) + "\x1a" "hidden\n", {x(255)}},
    {"CtrlZEndsTheFile", "a\nb\x1a" "c\n", {"a", "b"}},
    {"EmptyLinesAreLines", "\n\r\n\n", {"", "", ""}},
    {"EmptyFile", "", {}},
    {"OnlyCarriageReturns", "\r\r\r", {}},
    {"CarriageReturnsAfterTheLastLineAreNoLine", "a\n\r\r", {"a"}},
    {"NulAndHighBytesKept", std::string("a\0b\n\xae\xaf\n", 7), {std::string("a\0b", 3), "\xae\xaf"}},
};

// GoogleTest finds this by argument type and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class TextReaderLines : public testing::TestWithParam<LineCase> {};

TEST_P(TextReaderLines, EveryLineIsReadOnceWhateverItsLength) {
  const LineCase& c = GetParam();
  TempDir dir;
  std::string path = dir.file("NODEDIFF.DAT");
  writeFile(path, c.bytes);
  // Tiny buffers put every boundary of a read somewhere inside a line.
  for (size_t cap : {1, 2, 3, 7, 256, 512, 65536}) {
    SCOPED_TRACE("cap " + std::to_string(cap));
    EXPECT_EQ(readLines(path, cap), c.lines);
  }
}

TEST_P(TextReaderLines, SkippingLinesLandsOnTheLineOfThatNumber) {
  const LineCase& c = GetParam();
  TempDir dir;
  std::string path = dir.file("NODEDIFF.DAT");
  writeFile(path, c.bytes);
  for (size_t cap : {1, 3, 512}) {
    // Goes one past the line count to tell two ends apart. For "a\nb\n", skipping 2 succeeds and
    // the next read returns 0, while skipping 3 already returns 0.
    for (size_t skip = 0; skip <= c.lines.size() + 1; ++skip) {
      int fd = platformOpenRead(path.c_str());
      ASSERT_GE(fd, 0);
      std::vector<char> buf(cap);
      TextReader r;
      textStart(&r, fd, buf.data(), cap, 0);
      char line[kLineBufferSize];
      size_t len = 0;
      int skipped = textSkipLines(&r, skip);
      int got = skipped > 0 ? textReadLine(&r, line, &len) : 0;
      // Closed before the checks, since a failing ASSERT_EQ leaves the test at once.
      platformClose(fd);
      SCOPED_TRACE("cap " + std::to_string(cap) + " skip " + std::to_string(skip));
      EXPECT_EQ(skipped, skip <= c.lines.size() ? 1 : 0);
      if (skip < c.lines.size()) {
        // Must stop here on failure: without a line read, the contents of line are not set.
        ASSERT_EQ(got, 1);
        EXPECT_EQ(std::string(line, len), c.lines[skip]);
      } else {
        EXPECT_EQ(got, 0);
      }
    }
  }
}

// The case name becomes part of the test name, so it must be unique in the table and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, TextReaderLines, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

}  // namespace
