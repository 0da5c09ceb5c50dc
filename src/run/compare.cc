#include "run/compare.h"

#include "lines/line_stepper.h"
#include "lines/text_reader.h"
#include "nodes/node_table.h"
#include "output/messages.h"
#include "output/output.h"
#include "platform/platform.h"

namespace {

constexpr size_t kDataReadSize = 64 * 1024;

void writeNodeLine(const NodeEntry& row) {
  outNode(row.node);
  outText(" => '");
  outBytes(row.lineBuf, row.lineLen);
  outText("'\n");
}

void writeLineBlock(std::string_view header, uint64_t lineNo, const char* dataPath) {
  outText(header);
  outNumber(lineNo);
  outText("\n                ");
  outText(describeLine(dataPath, lineNo));
  outText("\n");
  for (int i = 0; i < nodeTable.count; ++i) writeNodeLine(nodeTable.rows[i]);
  outText("\n");
}

void writeEndBlock(uint64_t lineNo) {
  outText("Unexpected EOF encountered - line ");
  outNumber(lineNo);
  outText(" - last lines read:\n");
  for (int i = 0; i < nodeTable.count; ++i) {
    const NodeEntry& row = nodeTable.rows[i];
    if (row.atEnd) {
      outNode(row.node);
      outText(" => ***   E O F   E N C O U N T E R E D   ***\n");
    } else {
      writeNodeLine(row);
    }
  }
  outText("\n");
}

}  // namespace

std::string_view describeLine(const char* dataPath, uint64_t lineNo) {
  static char block[kDataReadSize];
  static char description[kLineBufferSize];
  int fd = platformOpenRead(dataPath);
  if (fd < 0) return "<< can't open data file >>";
  TextReader r;
  textStart(&r, fd, block, sizeof block, 0);
  size_t len = 0;
  int got = textSkipPieces(&r, lineNo - 1, description);
  if (got > 0) got = textReadPiece(&r, description, &len);
  platformClose(fd);
  if (got == 0) return "<< line not documented >>";
  if (got < 0) return "<< can't read data file >>";
  return {description, len};
}

int runCompare(const char* dataPath, bool allLines, bool fastMode) {
  uint64_t lineNo = 0;
  for (;;) {
    switch (readNextLines(fastMode)) {
      case StepResult::kMatch:
        ++lineNo;
        if (allLines) writeLineBlock("Line matches  - line ", lineNo, dataPath);
        break;
      case StepResult::kMismatch:
        ++lineNo;
        writeLineBlock("Line mismatch - line ", lineNo, dataPath);
        break;
      case StepResult::kAllEnded:
        return 0;
      case StepResult::kSomeEnded:
        ++lineNo;
        writeEndBlock(lineNo);
        break;
      case StepResult::kFailed:
        reportAbnormalEnd();
        return 1;
      default:
        reportUnexpectedResult();
        reportAbnormalEnd();
        return 1;
    }
    // Nobody reads a report that cannot be written; stop at once.
    if (outFailed()) {
      reportAbnormalEnd();
      return 1;
    }
  }
}
