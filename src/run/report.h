// The blocks of the report on standard output, one writer for each.
#ifndef NODEDIFF_RUN_REPORT_H_
#define NODEDIFF_RUN_REPORT_H_

#include <cstdint>
#include <string_view>

// "Line matches  - line N" or "Line mismatch - line N" (header), the
// description of line lineNo from the data file at dataPath, every node's
// line in table order, and an empty line.
void writeLineBlock(std::string_view header, uint64_t lineNo, const char* dataPath);

// The block for line lineNo when some files have ended: the end mark for
// every node that has ended, the line of every other node, in table order.
// It has no description.
void writeEndBlock(uint64_t lineNo);

#endif  // NODEDIFF_RUN_REPORT_H_
