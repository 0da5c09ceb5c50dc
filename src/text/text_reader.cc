#include "text/text_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr char kCtrlZ = 26;

// Returns 1 when bytes are ready at r->pos, 0 at the end of the file (or at
// a Ctrl-Z), or -errno. The text ends at the first Ctrl-Z of a block, so it
// is looked for once per block rather than once per line.
int fill(TextReader* r) {
  if (r->pos < r->limit) return 1;
  if (r->limit < r->len) return 0;
  r->bufStart += static_cast<int64_t>(r->len);
  r->len = r->limit = r->pos = 0;
  long n = platformReadAt(r->fd, r->buf, r->cap, r->bufStart);
  if (n <= 0) return static_cast<int>(n);
  r->len = static_cast<size_t>(n);
  const void* ctrlZ = std::memchr(r->buf, kCtrlZ, r->len);
  r->limit = ctrlZ != nullptr ? static_cast<size_t>(static_cast<const char*>(ctrlZ) - r->buf) : r->len;
  return r->limit > 0 ? 1 : 0;
}

// Passes over the rest of the current line, its line feed included.
// Returns 1 or 0 (the file ended first: the line was its last) or -errno.
int skipLineEnd(TextReader* r) {
  for (;;) {
    int got = fill(r);
    if (got <= 0) return got;
    const char* p = r->buf + r->pos;
    const void* lf = std::memchr(p, '\n', r->limit - r->pos);
    if (lf != nullptr) {
      r->pos = static_cast<size_t>(static_cast<const char*>(lf) - r->buf) + 1;
      return 1;
    }
    r->pos = r->limit;
  }
}

}  // namespace

int textReadPieceSlow(TextReader* r, char* out, size_t* len) {
  size_t n = 0;
  while (n < kMaxPieceLength) {
    int got = fill(r);
    if (got < 0) return got;
    if (got == 0) break;
    // A line feed is taken only while the piece has room for it, so look
    // for one no further than the bytes that could still go in.
    const char* p = r->buf + r->pos;
    size_t window = std::min(r->limit - r->pos, kMaxPieceLength - n);
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', window));
    const char* stop = lf != nullptr ? lf : p + window;
    // Copy up to stop, leaving out carriage returns.
    while (p < stop) {
      const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(stop - p)));
      const char* chunkEnd = cr != nullptr ? cr : stop;
      std::memcpy(out + n, p, static_cast<size_t>(chunkEnd - p));
      n += static_cast<size_t>(chunkEnd - p);
      p = cr != nullptr ? cr + 1 : stop;
    }
    r->pos = static_cast<size_t>(p - r->buf);
    if (lf != nullptr) {
      ++r->pos;
      *len = n;
      return 1;
    }
  }
  *len = n;
  return n > 0 ? 1 : 0;
}

void textStart(TextReader* r, int fd, char* buf, size_t cap, int64_t start) {
  r->fd = fd;
  r->buf = buf;
  r->cap = cap;
  r->len = r->limit = r->pos = 0;
  r->bufStart = start;
}

int textReadLine(TextReader* r, char* out, size_t* len) {
  int got = textReadPiece(r, out, len);
  // A piece ends at its line feed only while it is shorter than a full
  // piece, so a full one leaves the rest of its line still to come.
  if (got > 0 && *len == kMaxPieceLength) {
    int rest = skipLineEnd(r);
    if (rest < 0) return rest;
  }
  return got;
}

int textSkipLines(TextReader* r, uint64_t count) {
  for (; count > 0; --count) {
    // A line is there when anything but carriage returns comes before the
    // end of the file, as for textReadPiece.
    unsigned char c;
    int got = textPeekChar(r, &c);
    if (got <= 0) return got;
    got = skipLineEnd(r);
    if (got < 0) return got;
  }
  return 1;
}

int textPeekChar(TextReader* r, unsigned char* c) {
  for (;;) {
    int got = fill(r);
    if (got <= 0) return got;
    char b = r->buf[r->pos];
    if (b != '\r') {
      *c = static_cast<unsigned char>(b);
      return 1;
    }
    ++r->pos;
  }
}
