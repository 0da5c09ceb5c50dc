// The reference reader of the text reader's tests and of its fuzzer: DOS
// text reading written plainly, one byte at a time, to measure the real
// reader against.
#ifndef NODEDIFF_TEXT_TEXT_READER_TEST_H_
#define NODEDIFF_TEXT_TEXT_READER_TEST_H_

#include <string>
#include <string_view>
#include <vector>

#include "text/text_reader.h"

using Pieces = std::vector<std::string>;

namespace reference {

// Carriage returns dropped, Ctrl-Z ends the file, a line feed ends a line
// and is removed. In pieces, a line also ends at kMaxPieceLength
// characters; whole, it keeps its first kMaxPieceLength.
inline Pieces read(std::string_view bytes, bool wholeLines) {
  Pieces lines;
  std::string line;
  bool open = false;
  for (char c : bytes) {
    if (c == '\x1a') break;
    if (c == '\r') continue;
    open = true;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      continue;
    }
    if (line.size() < kMaxPieceLength) line += c;
    if (!wholeLines && line.size() == kMaxPieceLength) {
      lines.push_back(line);
      line.clear();
      open = false;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

}  // namespace reference

// The pieces of bytes, as a node file is read.
inline Pieces referencePieces(std::string_view bytes) { return reference::read(bytes, false); }

// The whole lines of bytes, as the data file is read.
inline Pieces referenceLines(std::string_view bytes) { return reference::read(bytes, true); }

// Every piece of fd from its start, or with wholeLines every whole line,
// through one reader whose reads ask for cap bytes. *status is then 0, or
// the -errno of the read that failed.
inline Pieces readAll(int fd, size_t cap, bool wholeLines, int* status) {
  Pieces pieces;
  std::vector<char> buf(cap);
  TextReader r;
  textStart(&r, fd, buf.data(), cap, 0);
  char piece[kLineBufferSize];
  size_t len;
  int got;
  while ((got = wholeLines ? textReadLine(&r, piece, &len) : textReadPiece(&r, piece, &len)) > 0) {
    pieces.emplace_back(piece, len);
  }
  *status = got;
  return pieces;
}

#endif  // NODEDIFF_TEXT_TEXT_READER_TEST_H_
