// Arbitrary bytes as a node file: reading it sequentially, and reading it with
// the position saved and restored before every piece as normal mode does,
// must both give exactly the pieces of a plain model of DOS text reading.
// The same bytes as a data file, read in whole lines cut to 255 characters,
// must give the lines of that model, and skipping to line k must land on it.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "text/text_reader.h"
#include "platform/platform.h"

namespace {

using Pieces = std::vector<std::string>;

// Carriage returns dropped, Ctrl-Z ends the file, a piece ends after a line
// feed (which is removed) or at 255 characters.
Pieces model(const uint8_t* data, size_t size) {
  Pieces pieces;
  std::string piece;
  bool open = false;
  for (size_t i = 0; i < size && data[i] != 26; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == '\r') continue;
    open = true;
    if (c == '\n') {
      pieces.push_back(piece);
      piece.clear();
      open = false;
      continue;
    }
    piece += c;
    if (piece.size() == kMaxPieceLength) {
      pieces.push_back(piece);
      piece.clear();
      open = false;
    }
  }
  if (open) pieces.push_back(piece);
  return pieces;
}

// As model, but a line ends only at a line feed (or the end of the file),
// and keeps no more than 255 characters.
Pieces lineModel(const uint8_t* data, size_t size) {
  Pieces lines;
  std::string line;
  bool open = false;
  for (size_t i = 0; i < size && data[i] != 26; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == '\r') continue;
    open = true;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      continue;
    }
    if (line.size() < kMaxPieceLength) line += c;
  }
  if (open) lines.push_back(line);
  return lines;
}

Pieces sequentialLines(int fd, size_t cap) {
  Pieces lines;
  std::vector<char> buf(cap);
  TextReader r;
  textStart(&r, fd, buf.data(), cap, 0);
  char line[kLineBufferSize];
  size_t len;
  int got;
  while ((got = textReadLine(&r, line, &len)) > 0) lines.emplace_back(line, len);
  if (got < 0) std::abort();
  return lines;
}

// Skips to line k and reads it, as the data-file lookup does.
int lineAfterSkipping(int fd, size_t cap, uint64_t k, std::string* line) {
  std::vector<char> buf(cap);
  TextReader r;
  textStart(&r, fd, buf.data(), cap, 0);
  int got = textSkipLines(&r, k);
  if (got <= 0) return got;
  char out[kLineBufferSize];
  size_t len;
  got = textReadLine(&r, out, &len);
  if (got > 0) line->assign(out, len);
  return got;
}

Pieces sequential(int fd, size_t cap) {
  Pieces pieces;
  std::vector<char> buf(cap);
  TextReader r;
  textStart(&r, fd, buf.data(), cap, 0);
  char piece[kLineBufferSize];
  size_t len;
  int got;
  while ((got = textReadPiece(&r, piece, &len)) > 0) pieces.emplace_back(piece, len);
  if (got < 0) std::abort();
  return pieces;
}

Pieces restored(int fd, size_t cap) {
  Pieces pieces;
  std::vector<char> buf(cap);
  int64_t pos = 0;
  for (;;) {
    TextReader r;
    textStart(&r, fd, buf.data(), cap, pos);
    char piece[kLineBufferSize];
    size_t len;
    int got = textReadPiece(&r, piece, &len);
    if (got < 0) std::abort();
    if (got == 0) return pieces;
    int64_t next = textTell(&r);
    if (next <= pos) std::abort();  // every piece moves the position on
    pos = next;
    pieces.emplace_back(piece, len);
  }
}

// Skips to piece k and reads it.
int pieceAfterSkipping(int fd, size_t cap, uint64_t k, std::string* piece) {
  std::vector<char> buf(cap);
  TextReader r;
  textStart(&r, fd, buf.data(), cap, 0);
  char scratch[kLineBufferSize];
  int got = textSkipPieces(&r, k, scratch);
  if (got <= 0) return got;
  size_t len;
  got = textReadPiece(&r, scratch, &len);
  if (got > 0) piece->assign(scratch, len);
  return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzzSetUp() + "/PCBOARD.DAT";
  fuzzWriteFile(path, data, size);
  // The first byte also picks how much one read asks for, so that read
  // boundaries fall everywhere inside pieces.
  size_t cap = 1 + (size > 0 ? data[0] : 0);
  Pieces expected = model(data, size);
  int fd = platformOpenRead(path.c_str());
  if (fd < 0) std::abort();
  if (sequential(fd, cap) != expected) std::abort();
  if (sequential(fd, 65536) != expected) std::abort();
  if (restored(fd, cap) != expected) std::abort();
  if (restored(fd, 512) != expected) std::abort();
  uint64_t k = size > 1 ? data[1] % (expected.size() + 2) : 0;
  std::string piece;
  int got = pieceAfterSkipping(fd, cap, k, &piece);
  if (got != (k < expected.size() ? 1 : 0)) std::abort();
  if (got == 1 && piece != expected[k]) std::abort();
  Pieces lines = lineModel(data, size);
  if (sequentialLines(fd, cap) != lines) std::abort();
  if (sequentialLines(fd, 65536) != lines) std::abort();
  uint64_t n = size > 2 ? data[2] % (lines.size() + 2) : 0;
  std::string line;
  got = lineAfterSkipping(fd, cap, n, &line);
  if (got != (n < lines.size() ? 1 : 0)) std::abort();
  if (got == 1 && line != lines[n]) std::abort();
  platformClose(fd);
  return 0;
}
