// Arbitrary bytes as a node file: reading it sequentially, and reading it with
// the position saved and restored before every piece as normal mode does,
// must both give exactly the pieces of the reference reader.
// The same bytes as a data file, read in whole lines cut to 255 characters,
// must give the reference reader's lines, and skipping to line k must land
// on it.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_util.h"
#include "platform/platform.h"
#include "text/text_reader.h"
#include "text/text_reader_test.h"

namespace {

// Read from the start of fd to its end, pieces or whole lines.
Pieces sequential(int fd, size_t cap, bool wholeLines = false) {
  int status;
  Pieces pieces = readAll(fd, cap, wholeLines, &status);
  if (status < 0) std::abort();
  return pieces;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzzSetUp() + "/PCBOARD.DAT";
  fuzzWriteFile(path, data, size);
  // The first byte also picks how much one read asks for, so that read
  // boundaries fall everywhere inside pieces.
  size_t cap = 1 + (size > 0 ? data[0] : 0);
  Pieces expected = referencePieces(std::string_view(reinterpret_cast<const char*>(data), size));
  int fd = platformOpenRead(path.c_str());
  if (fd < 0) std::abort();
  if (sequential(fd, cap) != expected) std::abort();
  if (sequential(fd, 65536) != expected) std::abort();
  if (restored(fd, cap) != expected) std::abort();
  if (restored(fd, 512) != expected) std::abort();
  Pieces lines = referenceLines(std::string_view(reinterpret_cast<const char*>(data), size));
  if (sequential(fd, cap, true) != lines) std::abort();
  if (sequential(fd, 65536, true) != lines) std::abort();
  // The second byte picks the line to skip to, one beyond the end included.
  uint64_t n = size > 1 ? data[1] % (lines.size() + 2) : 0;
  std::string line;
  int got = lineAfterSkipping(fd, cap, n, &line);
  if (got != (n < lines.size() ? 1 : 0)) std::abort();
  if (got == 1 && line != lines[n]) std::abort();
  platformClose(fd);
  return 0;
}
