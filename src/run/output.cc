/*
 * Collects standard output in one fixed buffer, written out when a piece no longer fits, on
 * outFlush, or, on a terminal, after a piece that holds a newline. outInit resets this shared
 * state and finds out whether a terminal is attached, so it belongs before the first output. A
 * failed write sets a flag that makes later output be dropped until the next outInit. errText
 * flushes first, which keeps the two streams in order.
 */
#include "run/output.h"

#include <cstring>

#include "platform/platform.h"

namespace {

constexpr size_t kOutBufferSize = 64 * 1024;

char outBuf[kOutBufferSize];
size_t outLen = 0;
bool lineBuffered = false;
bool failed = false;

}  // namespace

void outInit() {
  outLen = 0;
  failed = false;
  lineBuffered = platformIsTerminal(kStdout);
}

int outFlush() {
  if (!failed && outLen > 0 && platformWrite(kStdout, outBuf, outLen) != 0) failed = true;
  // Emptied after a failed write too, so that outBytes can rely on an empty buffer after a flush.
  outLen = 0;
  return failed ? 1 : 0;
}

bool outFailed() { return failed; }

void outBytes(const char* p, size_t n) {
  if (failed) return;
  bool lineEnd = lineBuffered && std::memchr(p, '\n', n) != nullptr;
  if (n > kOutBufferSize - outLen) {
    outFlush();
    if (n >= kOutBufferSize) {
      if (!failed && platformWrite(kStdout, p, n) != 0) failed = true;
      return;
    }
  }
  std::memcpy(outBuf + outLen, p, n);
  outLen += n;
  if (lineEnd) outFlush();
}

void outNode(unsigned node) {
  // Filled from the right, then padded to five columns: 42 becomes three spaces and "42".
  char digits[12];
  int i = sizeof digits;
  do {
    digits[--i] = static_cast<char>('0' + node % 10);
    node /= 10;
  } while (node != 0);
  while (i > static_cast<int>(sizeof digits) - 5) digits[--i] = ' ';
  outBytes(digits + i, sizeof digits - static_cast<size_t>(i));
}

void outNumber(uint64_t n) {
  char digits[24];
  int i = sizeof digits;
  do {
    digits[--i] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  outBytes(digits + i, sizeof digits - static_cast<size_t>(i));
}

void errText(std::string_view s) {
  outFlush();
  platformWrite(kStderr, s.data(), s.size());
}
