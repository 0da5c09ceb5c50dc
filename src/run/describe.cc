#include "run/describe.h"

#include "platform/platform.h"
#include "text/text_reader.h"

namespace {

constexpr size_t kDataReadSize = 64 * 1024;

}  // namespace

std::string_view describeLine(const char* dataPath, uint64_t lineNo) {
  static char block[kDataReadSize];
  static char description[kLineBufferSize];
  int fd = platformOpenRead(dataPath);
  if (fd < 0) return "<< can't open data file >>";
  TextReader r;
  textStart(&r, fd, block, sizeof block, 0);
  // Whole lines, not pieces: a long description must not move the ones
  // after it off the lines they describe.
  size_t len = 0;
  int got = textSkipLines(&r, lineNo - 1);
  if (got > 0) got = textReadLine(&r, description, &len);
  platformClose(fd);
  if (got == 0) return "<< line not documented >>";
  if (got < 0) return "<< can't read data file >>";
  return {description, len};
}
