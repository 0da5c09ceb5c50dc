#include "text/text_reader.h"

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

struct PieceCase {
  const char* name;
  std::string bytes;
  Pieces pieces;
};

std::string x(size_t n) { return std::string(n, 'x'); }

const PieceCase kPieceCases[] = {
    {"LfLines", "a\nb\n", {"a", "b"}},
    {"CrLfReadsLikeLf", "a\r\nb\r\n", {"a", "b"}},
    {"CrInsideALineIsDropped", "a\rb\r\r\n", {"ab"}},
    // Past the first line the reader stands inside its buffer, not at its start.
    {"CrInsideALaterLineIsDropped", "x\r\na\rb\r\n", {"x", "ab"}},
    {"LastLineWithoutLineEnd", "a\nb", {"a", "b"}},
    {"EmptyLinesArePieces", "\n\r\n\n", {"", "", ""}},
    {"EmptyFile", "", {}},
    {"OnlyCarriageReturns", "\r\r\r", {}},
    {"CtrlZEndsTheFile", "a\nb\x1a" "c\n", {"a", "b"}},
    {"CtrlZFirst", "\x1a" "a\n", {}},
    {"CtrlZAfterLineEnd", "a\r\n\x1a", {"a"}},
    {"LongLineInPieces", x(300) + "\n", {x(255), x(45)}},
    {"Line255IsFollowedByAnEmptyPiece", x(255) + "\r\n", {x(255), ""}},
    {"Line254FitsOnePiece", x(254) + "\n", {x(254)}},
    {"CarriageReturnsDoNotCountTowardsAPiece", x(100) + std::string(40, '\r') + x(155) + "\n", {x(255), ""}},
    {"NulAndHighBytesKept", std::string("a\0b\n\xae\xaf\n", 7), {std::string("a\0b", 3), "\xae\xaf"}},
    {"VeryLongLine", x(600), {x(255), x(255), x(90)}},
};

void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.name; }

class TextReaderPieces : public testing::TestWithParam<PieceCase> {};

TEST_P(TextReaderPieces, SequentialAndRestoredReadsGiveTheSamePieces) {
  const PieceCase& c = GetParam();
  // The fuzzer's measure agrees with the table.
  EXPECT_EQ(referencePieces(c.bytes), c.pieces);
  TempDir dir;
  std::string path = dir.file("PCBOARD.DAT");
  writeFile(path, c.bytes);
  // Tiny buffers put every boundary of a read somewhere inside a piece.
  for (size_t cap : {1, 2, 3, 7, 256, 512, 65536}) {
    SCOPED_TRACE("cap " + std::to_string(cap));
    EXPECT_EQ(readSequentially(path, cap), c.pieces);
    EXPECT_EQ(readWithRestoredPositions(path, cap), c.pieces);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TextReaderPieces, testing::ValuesIn(kPieceCases),
                         [](const testing::TestParamInfo<PieceCase>& info) { return info.param.name; });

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

}  // namespace
