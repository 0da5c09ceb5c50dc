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

// The pieces of bytes: carriage returns dropped, Ctrl-Z ends the file, a
// piece ends after a line feed (which is removed) or at kMaxPieceLength
// characters.
inline Pieces referencePieces(std::string_view bytes) {
  Pieces pieces;
  std::string piece;
  bool open = false;
  for (char c : bytes) {
    if (c == '\x1a') break;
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

// The whole lines of bytes, as a data file is read: like referencePieces,
// but a line ends only at a line feed or the end of the file, and keeps its
// first kMaxPieceLength characters.
inline Pieces referenceLines(std::string_view bytes) {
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
  }
  if (open) lines.push_back(line);
  return lines;
}

#endif  // NODEDIFF_TEXT_TEXT_READER_TEST_H_
