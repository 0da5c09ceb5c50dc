/*
 * Cuts a file into line pieces through a buffer that the caller supplies. After textStart, both
 * textReadPiece and textPeekChar take their bytes by way of fill and move the same pos, so their
 * calls can be mixed. bufStart + pos is the file offset of the next byte.
 */
#include "lines/text_reader.h"

#include "platform/platform.h"

namespace {

constexpr char kCtrlZ = 26;

// Returns 1 when bytes are ready at r->pos, 0 at the end of the file, or
// -errno.
int fill(TextReader* r) {
  if (r->pos < r->len) return 1;
  r->bufStart += static_cast<int64_t>(r->len);
  r->len = 0;
  r->pos = 0;
  long n = platformReadAt(r->fd, r->buf, r->cap, r->bufStart);
  if (n <= 0) return static_cast<int>(n);
  r->len = static_cast<size_t>(n);
  return 1;
}

}  // namespace

void textStart(TextReader* r, int fd, char* buf, size_t cap, int64_t start) {
  r->fd = fd;
  r->buf = buf;
  r->cap = cap;
  r->len = 0;
  r->pos = 0;
  r->bufStart = start;
}

int textReadPiece(TextReader* r, char* out, size_t* len) {
  size_t n = 0;
  while (n < kMaxPieceLength) {
    int got = fill(r);
    if (got < 0) return got;
    if (got == 0) break;
    // Take bytes from the buffer until the piece is full or the line ends.
    const char* p = r->buf + r->pos;
    const char* end = r->buf + r->len;
    while (p < end) {
      char c = *p;
      // Ctrl-Z is not consumed: pos stays on it, so the next call ends there too.
      if (c == kCtrlZ) {
        r->pos = static_cast<size_t>(p - r->buf);
        *len = n;
        return n > 0 ? 1 : 0;
      }
      ++p;
      if (c == '\r') continue;
      if (c == '\n') {
        r->pos = static_cast<size_t>(p - r->buf);
        *len = n;
        return 1;
      }
      out[n++] = c;
      // A full piece returns without looking at what follows, so a line of exactly kMaxPieceLength
      // characters is followed by an empty piece for its line feed.
      if (n == kMaxPieceLength) break;
    }
    r->pos = static_cast<size_t>(p - r->buf);
  }
  *len = n;
  return n > 0 ? 1 : 0;
}

int textPeekChar(TextReader* r, unsigned char* c) {
  for (;;) {
    int got = fill(r);
    if (got <= 0) return got;
    char b = r->buf[r->pos];
    if (b == kCtrlZ) return 0;
    if (b != '\r') {
      *c = static_cast<unsigned char>(b);
      return 1;
    }
    ++r->pos;
  }
}
