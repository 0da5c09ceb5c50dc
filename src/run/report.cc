#include "run/report.h"

#include "nodes/node_table.h"
#include "output/output.h"
#include "run/describe.h"

namespace {

void writeNodeLine(const NodeEntry& row) {
  outNode(row.node);
  outText(" => '");
  outBytes(row.lineBuf, row.lineLen);
  outText("'\n");
}

}  // namespace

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
