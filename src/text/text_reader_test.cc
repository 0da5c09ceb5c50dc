// The text reader: the pieces of a node file and the whole lines of the
// data file, from one table of bytes.
#include "text/text_reader.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "test_util.h"
#include "text/text_reader_test.h"

namespace {

// Reads every piece of path through one reader whose reads ask for cap bytes.
Pieces readSequentially(const std::string& path, size_t cap) {
  int fd = platformOpenRead(path.c_str());
  EXPECT_GE(fd, 0);
  int status;
  Pieces pieces = readAll(fd, cap, false, &status);
  EXPECT_EQ(status, 0);
  platformClose(fd);
  return pieces;
}

// Reads every piece with a fresh descriptor and the saved position restored
// before each one, as normal mode does.
Pieces readWithRestoredPositions(const std::string& path, size_t cap) {
  Pieces pieces;
  int64_t pos = 0;
  for (;;) {
    int fd = platformOpenRead(path.c_str());
    EXPECT_GE(fd, 0);
    std::vector<char> buf(cap);
    TextReader r;
    textStart(&r, fd, buf.data(), cap, pos);
    char piece[kLineBufferSize];
    size_t len;
    int got = textReadPiece(&r, piece, &len);
    pos = textTell(&r);
    platformClose(fd);
    EXPECT_GE(got, 0);
    if (got <= 0) break;
    pieces.emplace_back(piece, len);
  }
  return pieces;
}

// Reads every line of path through one reader whose reads ask for cap bytes.
Pieces readLines(const std::string& path, size_t cap) {
  int fd = platformOpenRead(path.c_str());
  EXPECT_GE(fd, 0);
  int status;
  Pieces lines = readAll(fd, cap, true, &status);
  EXPECT_EQ(status, 0);
  platformClose(fd);
  return lines;
}

// The bytes of a file, and what the reader gives for them: the pieces, as a
// node file is read, and the whole lines, as the data file is read (each
// where a row has it).
struct ReaderCase {
  const char* name;
  std::string bytes;
  std::optional<Pieces> pieces;
  std::optional<Pieces> lines;
};

std::string x(size_t n) { return std::string(n, 'x'); }

const ReaderCase kReaderCases[] = {
    {"LfLines", "a\nb\n", Pieces{"a", "b"}, Pieces{"a", "b"}},
    {"CrLfReadsLikeLf", "a\r\nb\r\n", Pieces{"a", "b"}, Pieces{"a", "b"}},
    {"CrInsideALineIsDropped", "a\rb\r\r\n", Pieces{"ab"}, std::nullopt},
    // Past the first line the reader stands inside its buffer, not at its start.
    {"CrInsideALaterLineIsDropped", "x\r\na\rb\r\n", Pieces{"x", "ab"}, std::nullopt},
    {"LastLineWithoutLineEnd", "a\nb", Pieces{"a", "b"}, std::nullopt},
    {"EmptyLinesAreKept", "\n\r\n\n", Pieces{"", "", ""}, Pieces{"", "", ""}},
    {"EmptyFile", "", Pieces{}, Pieces{}},
    {"OnlyCarriageReturns", "\r\r\r", Pieces{}, Pieces{}},
    {"CtrlZEndsTheFile", "a\nb\x1a" "c\n", Pieces{"a", "b"}, Pieces{"a", "b"}},
    {"CtrlZFirst", "\x1a" "a\n", Pieces{}, std::nullopt},
    {"CtrlZAfterLineEnd", "a\r\n\x1a", Pieces{"a"}, std::nullopt},
    {"LongLineInPieces", x(300) + "\n", Pieces{x(255), x(45)}, std::nullopt},
    {"Line255IsFollowedByAnEmptyPiece", x(255) + "\r\n", Pieces{x(255), ""}, std::nullopt},
    {"Line254FitsOnePiece", x(254) + "\n", Pieces{x(254)}, std::nullopt},
    {"CarriageReturnsDoNotCountTowardsAPiece", x(100) + std::string(40, '\r') + x(155) + "\n", Pieces{x(255), ""}, std::nullopt},
    {"NulAndHighBytesKept", std::string("a\0b\n\xae\xaf\n", 7), Pieces{std::string("a\0b", 3), "\xae\xaf"}, Pieces{std::string("a\0b", 3), "\xae\xaf"}},
    {"VeryLongLine", x(600), Pieces{x(255), x(255), x(90)}, std::nullopt},
    {"CrInsideTheSysopsNameIsDropped", "x\r\nSysop\rname\r\n", std::nullopt, Pieces{"x", "Sysopname"}},
    {"LongLineIsCutAndStaysOneLine", x(300) + "\r\nb\r\n", std::nullopt, Pieces{x(255), "b"}},
    {"Line255IsNotFollowedByAnEmptyLine", x(255) + "\r\nb\r\n", std::nullopt, Pieces{x(255), "b"}},
    {"Line256LosesItsLastCharacter", x(255) + "y\nb\n", std::nullopt, Pieces{x(255), "b"}},
    {"Line254IsKeptWhole", x(254) + "\nb\n", std::nullopt, Pieces{x(254), "b"}},
    {"CarriageReturnsDoNotCountTowardsTheCut", x(100) + std::string(40, '\r') + x(155) + "y\nb\n", std::nullopt, Pieces{x(255), "b"}},
    {"LongLineWithManyPiecesIsOneLine", x(1000) + "\n\nb\n", std::nullopt, Pieces{x(255), "", "b"}},
    {"LongLastLineWithoutLineEnd", "a\n" + x(600), std::nullopt, Pieces{"a", x(255)}},
    {"CtrlZEndsALongLine", x(300) + "\x1a" "hidden\n", std::nullopt, Pieces{x(255)}},
    {"CarriageReturnsAfterTheLastLineAreNoLine", "a\n\r\r", std::nullopt, Pieces{"a"}},
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

// The rows that have the column.
std::vector<ReaderCase> casesWith(std::optional<Pieces> ReaderCase::*column) {
  std::vector<ReaderCase> cases;
  for (const ReaderCase& c : kReaderCases) {
    if (c.*column) cases.push_back(c);
  }
  return cases;
}

std::string readerCaseName(const testing::TestParamInfo<ReaderCase>& info) { return info.param.name; }

class TextReaderPieces : public testing::TestWithParam<ReaderCase> {};

TEST_P(TextReaderPieces, SequentialAndRestoredReadsGiveTheSamePieces) {
  const ReaderCase& c = GetParam();
  // The fuzzer's measure agrees with the table.
  EXPECT_EQ(referencePieces(c.bytes), *c.pieces);
  TempDir dir;
  std::string path = dir.file("PCBOARD.DAT");
  writeFile(path, c.bytes);
  // Tiny buffers put every boundary of a read somewhere inside a piece.
  for (size_t cap : {1, 2, 3, 7, 256, 512, 65536}) {
    SCOPED_TRACE("cap " + std::to_string(cap));
    EXPECT_EQ(readSequentially(path, cap), *c.pieces);
    EXPECT_EQ(readWithRestoredPositions(path, cap), *c.pieces);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TextReaderPieces, testing::ValuesIn(casesWith(&ReaderCase::pieces)), readerCaseName);

TEST(TextReader, PositionBeyondTheEndReadsAsEndOfFile) {
  TempDir dir;
  std::string path = dir.file("f");
  writeFile(path, "a\n");
  int fd = platformOpenRead(path.c_str());
  char buf[64];
  TextReader r;
  textStart(&r, fd, buf, sizeof buf, 1000);
  char piece[kLineBufferSize];
  size_t len;
  EXPECT_EQ(textReadPiece(&r, piece, &len), 0);
  platformClose(fd);
}

// Reading whole lines, whatever their length: the data file's line N must
// stay line N after a line longer than a piece.
class TextReaderLines : public testing::TestWithParam<ReaderCase> {};

TEST_P(TextReaderLines, EveryLineIsReadOnceWhateverItsLength) {
  const ReaderCase& c = GetParam();
  const Pieces& lines = *c.lines;
  // The fuzzer's measure agrees with the table.
  EXPECT_EQ(referenceLines(c.bytes), lines);
  TempDir dir;
  std::string path = dir.file("NODEDIFF.DAT");
  writeFile(path, c.bytes);
  // Tiny buffers put every boundary of a read somewhere inside a line.
  for (size_t cap : {1, 2, 3, 7, 256, 512, 65536}) {
    SCOPED_TRACE("cap " + std::to_string(cap));
    EXPECT_EQ(readLines(path, cap), lines);
  }
}

TEST_P(TextReaderLines, SkippingLinesLandsOnTheLineOfThatNumber) {
  const ReaderCase& c = GetParam();
  const Pieces& lines = *c.lines;
  TempDir dir;
  std::string path = dir.file("NODEDIFF.DAT");
  writeFile(path, c.bytes);
  for (size_t cap : {1, 3, 512}) {
    for (size_t skip = 0; skip <= lines.size() + 1; ++skip) {
      int fd = platformOpenRead(path.c_str());
      ASSERT_GE(fd, 0);
      std::vector<char> buf(cap);
      TextReader r;
      textStart(&r, fd, buf.data(), cap, 0);
      char line[kLineBufferSize];
      size_t len = 0;
      int skipped = textSkipLines(&r, skip);
      int got = skipped > 0 ? textReadLine(&r, line, &len) : 0;
      platformClose(fd);
      SCOPED_TRACE("cap " + std::to_string(cap) + " skip " + std::to_string(skip));
      EXPECT_EQ(skipped, skip <= lines.size() ? 1 : 0);
      if (skip < lines.size()) {
        ASSERT_EQ(got, 1);
        EXPECT_EQ(std::string(line, len), lines[skip]);
      } else {
        EXPECT_EQ(got, 0);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TextReaderLines, testing::ValuesIn(casesWith(&ReaderCase::lines)), readerCaseName);

}  // namespace
