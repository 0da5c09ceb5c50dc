// Reading DOS text files as PCBoard wrote them: every carriage return is
// dropped, a Ctrl-Z byte ends the file, and a line ends at a line feed. One
// read takes a piece of at most kLineBufferSize - 1 characters, so a longer
// line arrives as several pieces, each of which counts as a line. Where a
// line must keep its number whatever its length, it is read whole instead:
// its first kLineBufferSize - 1 characters are kept and the rest is passed
// over.
//
// The reader keeps its own file position and reads with positioned reads, so
// a position taken with textTell and handed to textStart on a fresh
// descriptor of the same file resumes exactly where reading stopped.
#ifndef NODEDIFF_TEXT_TEXT_READER_H_
#define NODEDIFF_TEXT_TEXT_READER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr size_t kLineBufferSize = 256;
constexpr size_t kMaxPieceLength = kLineBufferSize - 1;

struct TextReader {
  int fd;
  char* buf;          // bytes of the file from bufStart on
  size_t cap;         // size of buf: how much one read asks for
  size_t len;         // bytes in buf
  size_t limit;       // bytes of buf before the first Ctrl-Z, or len
  size_t pos;         // next byte of buf to take
  int64_t bufStart;   // file offset of buf[0]
};

// Sets r up to read fd from offset start through buf, which the caller owns.
void textStart(TextReader* r, int fd, char* buf, size_t cap, int64_t start);

// The file offset of the next byte the reader will take.
inline int64_t textTell(const TextReader* r) {
  return r->bufStart + static_cast<int64_t>(r->pos);
}

// Reads the next piece into out, which must hold kLineBufferSize bytes, and
// stores its length in *len, the line feed that ends it removed. Returns 1
// for a piece, 0 at the end of the file (nothing was left, or a Ctrl-Z came
// first), or -errno when a read failed; the end of the file is never
// reported for a failed read. The Ctrl-Z is not taken, so the position stays
// in front of it and every later read ends there too.
//
// Most pieces are a whole line in the buffer that ends in CR LF or LF; they
// are taken here, without a call, and all others by textReadPieceSlow.
int textReadPieceSlow(TextReader* r, char* out, size_t* len);
inline int textReadPiece(TextReader* r, char* out, size_t* len) {
  if (r->pos < r->limit) {
    const char* p = r->buf + r->pos;
    size_t window = std::min(r->limit - r->pos, kMaxPieceLength);
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', window));
    if (lf != nullptr) {
      size_t k = static_cast<size_t>(lf - p);
      size_t m = k > 0 && p[k - 1] == '\r' ? k - 1 : k;
      if (std::memchr(p, '\r', m) == nullptr) {
        std::memcpy(out, p, m);
        r->pos += k + 1;
        *len = m;
        return 1;
      }
    }
  }
  return textReadPieceSlow(r, out, len);
}

// Reads the next whole line into out, which must hold kLineBufferSize
// bytes: its first kMaxPieceLength characters, the line feed removed, with
// the rest of the line passed over. Returns as textReadPiece does.
int textReadLine(TextReader* r, char* out, size_t* len);

// Passes over the next count whole lines, as count calls of textReadLine
// would. Returns 1 when all count lines were there, 0 when the file ended
// first, or -errno when a read failed.
int textSkipLines(TextReader* r, uint64_t count);

// Looks at the next character without taking it: stores it in *c and
// returns 1, returns 0 at the end of the file, or -errno when a read failed.
// Carriage returns are passed over.
int textPeekChar(TextReader* r, unsigned char* c);

// Takes the character that textPeekChar has just shown.
inline void textTakeChar(TextReader* r) { ++r->pos; }

#endif  // NODEDIFF_TEXT_TEXT_READER_H_
