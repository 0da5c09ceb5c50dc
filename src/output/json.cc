#include "output/json.h"

#include <string>

#include "output/output.h"
#include "platform/platform.h"

namespace {

// Where the writer stands: whether the object or array open at each depth
// has a member or item yet, and whether a member's name has just been
// written, so that commas come only between.
constexpr int kMaxDepth = 8;
bool filled[kMaxDepth];
int depth = 0;
bool afterKey = false;

// The UTF-8 of every code page 437 byte from 0x80 on, made once.
struct Utf8Char {
  char bytes[kMaxUtf8Bytes];
  unsigned char len;
};
Utf8Char cp437High[128];

constexpr std::string_view kReplacement = "\xef\xbf\xbd";

void separate() {
  if (afterKey) {
    afterKey = false;
    return;
  }
  if (depth == 0) return;
  if (filled[depth - 1]) outText(",");
  filled[depth - 1] = true;
}

// The records nest four deep; a deeper one would be a writer's mistake,
// and stays at the last depth rather than run off the end.
void openNested(char bracket) {
  separate();
  outBytes(&bracket, 1);
  if (depth < kMaxDepth) ++depth;
  filled[depth - 1] = false;
}

void closeNested(char bracket) {
  outBytes(&bracket, 1);
  if (depth > 0) --depth;
}

// True for the characters a string cannot hold as they are.
bool mustEscape(unsigned char c) { return c < 0x20 || c == 0x7f || c == '"' || c == '\\'; }

void writeEscape(unsigned char c) {
  if (c == '"') {
    outText("\\\"");
  } else if (c == '\\') {
    outText("\\\\");
  } else {
    static const char kHex[] = "0123456789abcdef";
    char text[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
    outBytes(text, sizeof text);
  }
}

// The inside of a string whose bytes below 0x80 are ASCII, each byte from
// 0x80 on as the table has it, or, without a table, as it is (UTF-8).
void writeEscaped(std::string_view s, bool cp437) {
  size_t run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    bool plain = c >= 0x80 ? !cp437 : !mustEscape(c);
    if (plain) continue;
    if (i > run) outBytes(s.data() + run, i - run);
    if (c >= 0x80) {
      const Utf8Char& u = cp437High[c - 0x80];
      if (u.len > 0) {
        outBytes(u.bytes, u.len);
      } else {
        outText(kReplacement);
      }
    } else {
      writeEscape(c);
    }
    run = i + 1;
  }
  if (s.size() > run) outBytes(s.data() + run, s.size() - run);
}

void writeString(std::string_view s, bool cp437) {
  outText("\"");
  writeEscaped(s, cp437);
  outText("\"");
}

std::string nameScratch;

}  // namespace

void jsonLinesStart() {
  outLineEndsAsWritten();
  bool table = platformOpenCp437ToUtf8();
  for (unsigned c = 0x80; c <= 0xff; ++c) {
    Utf8Char& u = cp437High[c - 0x80];
    u.len = table ? static_cast<unsigned char>(platformCp437ToUtf8(static_cast<unsigned char>(c), u.bytes)) : 0;
  }
}

void jsonRecord(std::string_view type) {
  depth = 0;
  afterKey = false;
  jsonObject();
  jsonKey("type");
  jsonText(type);
}

void jsonRecordEnd() {
  jsonObjectEnd();
  outText("\n");
}

void jsonKey(std::string_view key) {
  separate();
  // The keys are the program's own names, which need no escape.
  outText("\"");
  outText(key);
  outText("\":");
  afterKey = true;
}

void jsonObject() { openNested('{'); }
void jsonObjectEnd() { closeNested('}'); }
void jsonArray() { openNested('['); }
void jsonArrayEnd() { closeNested(']'); }

void jsonNumber(uint64_t n) {
  separate();
  outNumber(n);
}

void jsonBool(bool b) {
  separate();
  outText(b ? "true" : "false");
}

void jsonNull() {
  separate();
  outText("null");
}

void jsonText(std::string_view text) {
  separate();
  writeString(text, false);
}

void jsonCp437(std::string_view text) {
  separate();
  writeString(text, true);
}

void jsonName(std::string_view name) {
  separate();
  platformNameToUtf8(name, &nameScratch);
  writeString(nameScratch, false);
}

void jsonNodes(const std::vector<uint16_t>& nodes) {
  jsonArray();
  for (uint16_t node : nodes) jsonNumber(node);
  jsonArrayEnd();
}

namespace {

// A value of a fatal line: a name from the system, or a number. A line
// without one asks for no memory.
void writeFatalValue(std::string_view value) {
  if (value.empty()) return;
  platformNameToUtf8(value, &nameScratch);
  writeEscaped(nameScratch, false);
}

}  // namespace

void jsonFatal(const FatalLine& line) {
  if (!outWritable()) return;
  jsonRecord("fatal");
  jsonKey("format");
  jsonText("nodediff");
  jsonKey("version");
  jsonNumber(1);
  jsonKey("message");
  separate();
  outText("\"");
  for (size_t i = 0; i < line.count; ++i) {
    std::string_view part = line.parts[i];
    if (i % 2 == 1) {
      writeFatalValue(part);
    } else {
      // The texts end in their line feed; a name from the system holds none.
      writeEscaped(part.substr(0, part.find('\n')), false);
    }
  }
  // The message as standard error has it: with its reason.
  if (!line.reason.empty()) {
    outText(" - ");
    writeFatalValue(line.reason);
  }
  outText("\"");
  if (!line.reason.empty()) {
    jsonKey("reason");
    jsonName(line.reason);
  }
  jsonRecordEnd();
  outFlush();
}
