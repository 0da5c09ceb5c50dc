// The findings as JSON Lines on standard output: one object a line, each
// line ended by LF on every system, UTF-8 throughout. The program's one
// writer of JSON: structure, numbers and the escaping of strings. What a
// record holds is its caller's; the fatal record alone is written here.
#ifndef NODEDIFF_OUTPUT_JSON_H_
#define NODEDIFF_OUTPUT_JSON_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "output/messages.h"

// From now on standard output takes records: its line feeds go as they
// are, and code page 437 is readied for the strings. outInit puts the line
// ends back.
void jsonLinesStart();

// {"type":"<type>" ... }LF: a record, whose members follow.
void jsonRecord(std::string_view type);
void jsonRecordEnd();

// A member's name; its value follows.
void jsonKey(std::string_view key);

// Values, as members or as the items of an array.
void jsonObject();
void jsonObjectEnd();
void jsonArray();
void jsonArrayEnd();
void jsonNumber(uint64_t n);
void jsonBool(bool b);
void jsonNull();
// Program text, ASCII.
void jsonText(std::string_view text);
// Text of PCBOARD.DAT or the data file: code page 437, each byte decoded to
// its character (U+FFFD where the system has no conversion).
void jsonCp437(std::string_view text);
// A file name, as platformNameToUtf8 gives it.
void jsonName(std::string_view name);
// Node numbers as an array, in the order given.
void jsonNodes(const std::vector<uint16_t>& nodes);

// The fatal record for line, after its message:
// {"type":"fatal","format":"nodediff","version":1,"message":"<the message
// as standard error has it, without its line feed>"}, and "reason" when the
// line has one: the format is named, for a load that fails writes this as
// its only record. Written only while standard output may still be written
// (outWritable): never into a file the run reads, nor ahead of output that
// waits to be known safe. Without a value it allocates nothing. A
// FatalRecordWriter.
void jsonFatal(const FatalLine& line);

#endif  // NODEDIFF_OUTPUT_JSON_H_
