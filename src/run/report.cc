#include "run/report.h"

#include <algorithm>

#include "nodes/node_table.h"
#include "output/output.h"
#include "run/describe.h"
#include "run/summary.h"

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

void writeGroupBlock(std::string_view header, uint64_t lineNo, std::string_view description,
                     const NodeEntry* rows, const LineGroups& groups, const std::vector<std::string>& lists) {
  outText(header);
  outNumber(lineNo);
  outText("\n                ");
  outCp437Text(description);
  outText("\n");
  size_t width = 5;
  for (size_t g = 0; g < groups.groups.size(); ++g) width = std::max(width, lists[g].size());
  for (size_t g = 0; g < groups.groups.size(); ++g) {
    const std::string& list = lists[g];
    for (size_t pad = list.size(); pad < width; ++pad) outText(" ");
    outText(list);
    outText(" => '");
    const NodeEntry& row = rows[groups.rows[groups.groups[g].first]];
    outCp437(row.lineBuf, row.lineLen);
    outText("'");
    outText(yesNoMeaning(description, {row.lineBuf, row.lineLen}));
    outText("\n");
  }
  outText("\n");
}

void writeEarlyEnd(uint64_t lineNo, const std::string& endedList, const std::string& readingList) {
  outText("Unexpected EOF encountered - line ");
  outNumber(lineNo);
  outText(" - ended: ");
  outText(endedList);
  outText(" - still read: ");
  outText(readingList);
  outText("\n\n");
}

void writeSummary(const Summary& s) {
  outText("Summary - unexpected differences: ");
  outNumber(s.unexpected);
  outText(", expected per-node differences: ");
  outNumber(s.expected);
  outText(", early ends: ");
  outNumber(s.earlyEnds);
  outText("\n");
  for (const SummaryEntry& e : s.entries) {
    outText("    line ");
    outNumber(e.lineNo);
    switch (e.kind) {
      case SummaryEntryKind::kOddNodes:
        outText(": odd nodes ");
        outText(e.nodes);
        break;
      case SummaryEntryKind::kNoMajority:
        outText(": no majority");
        break;
      case SummaryEntryKind::kEnded:
        outText(": ended ");
        outText(e.nodes);
        break;
    }
    outText("\n");
  }
  if (s.omitted > 0) {
    outText("    ... ");
    outNumber(s.omitted);
    outText(" more\n");
  }
  outText("\n");
}
