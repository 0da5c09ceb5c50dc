#include "output/output.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

constexpr size_t kOutBufferSize = 64 * 1024;

char outBuf[kOutBufferSize];
size_t outLen = 0;
bool lineBuffered = false;
bool failed = false;
int failCode = 0;  // the code of the write that failed
bool lossReported = false;
// While held, what does not fit outBuf waits here instead of being written.
bool held = false;
std::string heldMore;
// Set once standard output has turned out to be a file the run must not
// write into.
bool silenced = false;
bool stdoutIsFile = false;
PlatformFileId stdoutId;
bool stderrIsFile = false;
PlatformFileId stderrId;
// Set once standard error has turned out to be a file the run reads.
bool stderrBarred = false;
// Code page 437 text is converted for a terminal that shows UTF-8.
bool cp437AsUtf8 = false;
// Standard output takes records: line feeds go as they are, not as the
// system's line end, and no message of a barred standard error goes there.
bool recordsOnly = false;
// Standard output takes the report alone: no message of a barred standard
// error goes there.
bool reportOnly = false;

int writeStdout(const char* p, size_t n) {
  return recordsOnly ? platformWriteBytes(kStdout, p, n) : platformWrite(kStdout, p, n);
}

// Writes n bytes at p unless standard output has failed before; a failure
// is kept with its code.
void writeOut(const char* p, size_t n) {
  if (failed) return;
  int code = writeStdout(p, n);
  if (code == 0) return;
  failed = true;
  failCode = code;
}

}  // namespace

void outInit() {
  outLen = 0;
  failed = false;
  failCode = 0;
  lossReported = false;
  held = false;
  heldMore.clear();
  silenced = false;
  stderrBarred = false;
  cp437AsUtf8 = false;
  recordsOnly = false;
  reportOnly = false;
  lineBuffered = platformIsTerminal(kStdout);
  stdoutIsFile = platformStreamFileId(kStdout, &stdoutId) == 0;
  stderrIsFile = platformStreamFileId(kStderr, &stderrId) == 0;
}

const PlatformFileId* outFileId() { return stdoutIsFile ? &stdoutId : nullptr; }
const PlatformFileId* errFileId() { return stderrIsFile ? &stderrId : nullptr; }
void errBar() { stderrBarred = true; }

void outSetStreamId(PlatformStream stream, const PlatformFileId* id) {
  bool& isFile = stream == kStdout ? stdoutIsFile : stderrIsFile;
  PlatformFileId& to = stream == kStdout ? stdoutId : stderrId;
  isFile = id != nullptr;
  if (id != nullptr) to = *id;
}
void outCp437ForTerminal() { cp437AsUtf8 = platformStdoutTakesCp437AsUtf8(); }
void outLineEndsAsWritten() {
  recordsOnly = true;
  reportOnly = true;
}
void outReportOnly() { reportOnly = true; }

int outFlush() {
  if (outLen > 0) writeOut(outBuf, outLen);
  outLen = 0;
  if (!heldMore.empty()) writeOut(heldMore.data(), heldMore.size());
  heldMore.clear();
  return failed ? 1 : 0;
}

void outHold() { held = stdoutIsFile; }

void outRelease() {
  held = false;
  // What waits beyond outBuf goes first, so that it stays in order.
  if (!heldMore.empty()) outFlush();
}

namespace {

// Drops everything not yet written.
void dropUnwritten() {
  outLen = 0;
  heldMore.clear();
  held = false;
}

}  // namespace

void outDiscard() {
  dropUnwritten();
  silenced = true;
}

bool outWritable() { return !failed && !silenced && !held; }

bool outFailed() { return failed; }

int outFailCode() { return failed ? failCode : 0; }

bool outReaderGone() { return failed && platformErrno(failCode) == EPIPE; }

bool outLossToReport() {
  if (!failed || lossReported) return false;
  lossReported = true;
  return true;
}

void outBytes(const char* p, size_t n) {
  if (failed || silenced) return;
  if (held && (!heldMore.empty() || n > kOutBufferSize - outLen)) {
    heldMore.append(p, n);
    return;
  }
  bool lineEnd = lineBuffered && std::memchr(p, '\n', n) != nullptr;
  if (n > kOutBufferSize - outLen) {
    outFlush();
    if (n >= kOutBufferSize) {
      writeOut(p, n);
      return;
    }
  }
  std::memcpy(outBuf + outLen, p, n);
  outLen += n;
  if (lineEnd) outFlush();
}

void outCp437(const char* p, size_t n) {
  if (!cp437AsUtf8) {
    outBytes(p, n);
    return;
  }
  // The bytes below 0x80 are the same in both: they go in runs.
  size_t run = 0;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (c < 0x80) continue;
    if (i > run) outBytes(p + run, i - run);
    char utf8[kMaxUtf8Bytes];
    size_t len = platformCp437ToUtf8(c, utf8);
    if (len > 0) {
      outBytes(utf8, len);
    } else {
      outBytes(p + i, 1);
    }
    run = i + 1;
  }
  if (n > run) outBytes(p + run, n - run);
}

size_t writeDecimal(uint64_t n, char* out) {
  return static_cast<size_t>(std::to_chars(out, out + kDecimalLength, n).ptr - out);
}

void appendDecimal(uint64_t n, std::string* out) {
  char text[kDecimalLength];
  out->append(text, writeDecimal(n, text));
}

void outNode(unsigned node) {
  char text[kDecimalLength];
  size_t len = writeDecimal(node, text);
  if (len < 5) outBytes("    ", 5 - len);
  outBytes(text, len);
}

void outNumber(uint64_t n) {
  char text[kDecimalLength];
  outBytes(text, writeDecimal(n, text));
}

void errText(std::string_view s) { errTexts(&s, 1); }

void errTexts(const std::string_view* parts, size_t n) {
  // Held output is not known to be safe to write: a failure before that is
  // known leaves it unwritten, and writes nothing after it either (a fatal
  // record included), for any file the run had yet to look at may be
  // standard output's. Only a message that standard error cannot take goes
  // there in its place.
  if (held) {
    dropUnwritten();
    if (!stderrBarred) silenced = true;
  } else {
    outFlush();
  }
  PlatformStream to = kStderr;
  if (stderrBarred) {
    if (silenced || failed || reportOnly) return;
    to = kStdout;
  }
  // Where the message cannot be written there is nowhere left to say so.
  for (size_t i = 0; i < n; ++i) (void)platformWrite(to, parts[i].data(), parts[i].size());
}
