#include "run/report.h"

#include <algorithm>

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

// " (V ends at line N)" after the nodes that ended, when their last line is
// the last of a version.
void writeVersionEnd(std::string_view version, uint64_t lastLine) {
  if (version.empty()) return;
  outText(" (");
  outText(version);
  outText(" ends at line ");
  outNumber(lastLine);
  outText(")");
}

// "    line N: " and the rest of an entry of a line.
void writeLineEntry(const SummaryEntry& e, std::string_view what) {
  outText("    line ");
  outNumber(e.lineNo);
  outText(what);
  outText(e.nodes);
}

void writeSummaryEntry(const SummaryEntry& e) {
  switch (e.kind) {
    case SummaryEntryKind::kNumberRepeated:
      outText("    configuration: node number ");
      outNumber(e.number);
      outText(" used ");
      outNumber(static_cast<uint64_t>(e.count));
      outText(" times");
      break;
    case SummaryEntryKind::kOneFile:
      outText("    configuration: nodes ");
      outText(e.nodes);
      outText(" name one file");
      break;
    case SummaryEntryKind::kOddNodes:
      writeLineEntry(e, ": odd nodes ");
      break;
    case SummaryEntryKind::kNoMajority:
      writeLineEntry(e, ": no majority");
      break;
    case SummaryEntryKind::kEnded:
      writeLineEntry(e, ": ended ");
      writeVersionEnd(e.version, e.lineNo - 1);
      break;
    case SummaryEntryKind::kWrongNumber:
      writeLineEntry(e, ": wrong node number on nodes ");
      break;
    case SummaryEntryKind::kShared:
      writeLineEntry(e, ": shared by nodes ");
      break;
    case SummaryEntryKind::kNodeNew:
    case SummaryEntryKind::kNodeGone:
    case SummaryEntryKind::kNodeOtherFile:
      outText("    known good: node ");
      outNumber(e.number);
      outText(e.kind == SummaryEntryKind::kNodeNew    ? " is new"
              : e.kind == SummaryEntryKind::kNodeGone ? " is gone"
                                                      : " reads another file");
      break;
    case SummaryEntryKind::kDrifted:
      writeLineEntry(e, ": drifted on nodes ");
      break;
  }
  outText("\n");
}

}  // namespace

void writeLineBlock(std::string_view header, uint64_t lineNo, std::string_view description) {
  outText(header);
  outNumber(lineNo);
  outText("\n                ");
  outText(description);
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

namespace {

// A value of a drift block as group lines write it: quoted, with its
// yes/no meaning; a value that is not there as "(no line)".
void writeDriftValue(std::string_view description, const DriftValue& v) {
  if (!v.present) {
    outText(" => (no line)\n");
    return;
  }
  outText(" => '");
  outCp437(v.text.data(), v.text.size());
  outText("'");
  outText(yesNoMeaning(description, v.text));
  outText("\n");
}

void writePadded(std::string_view text, size_t width) {
  for (size_t pad = text.size(); pad < width; ++pad) outText(" ");
  outText(text);
}

}  // namespace

void writeDriftBlock(const LineDrift& drift, std::string_view description) {
  outText("Line drift - line ");
  outNumber(drift.lineNo);
  outText("\n                ");
  outCp437Text(description);
  outText("\n");
  size_t width = 5;
  for (size_t k = 0; k < drift.count; ++k) width = std::max(width, drift.pairs[k].nodes.size());
  for (size_t k = 0; k < drift.count; ++k) {
    const DriftPair& pair = drift.pairs[k];
    writePadded(pair.nodes, width);
    writeDriftValue(description, pair.now);
    writePadded("was", width);
    writeDriftValue(description, pair.then);
  }
  outText("\n");
}

void writeStateKept(std::string_view path, uint64_t nodes, uint64_t lines) {
  outText("Known-good state kept - '");
  outText(path);
  outText("' - ");
  outNumber(nodes);
  outText(" nodes, ");
  outNumber(lines);
  outText(" lines\n\n");
}

void writeEarlyEnd(uint64_t lineNo, const std::string& endedList, const std::string& readingList,
                   std::string_view version) {
  outText("Unexpected EOF encountered - line ");
  outNumber(lineNo);
  outText(" - ended: ");
  outText(endedList);
  writeVersionEnd(version, lineNo - 1);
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
  outText(", per-node conflicts: ");
  outNumber(s.conflicts);
  outText(", configuration problems: ");
  outNumber(s.configProblems);
  if (s.stateRead) {
    outText(", drift: ");
    outNumber(s.drift);
  }
  outText("\n");
  for (const SummaryEntry& e : s.entries) writeSummaryEntry(e);
  if (s.omitted > 0) {
    outText("    ... ");
    outNumber(s.omitted);
    outText(" more\n");
  }
  outText("\n");
}
