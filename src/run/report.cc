/*
 * Turns findings, drift and the summary into the text blocks of the report and passes them piece
 * by piece to the output functions. Lines of the configuration and data files, descriptions and
 * version names go through the code page 437 writers, while file names, paths and system reasons
 * go through outText. Blocks with node lists first format every list to find the widest, then
 * write the rows right-aligned to it. The writers share the scratch strings of this file, so they
 * must not run at the same time as one another. formatSummaryEntry writes only to the caller's
 * string, so other reports can use the same entry texts.
 */
#include "run/report.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "nodes/node_table.h"
#include "output/output.h"
#include "run/describe.h"

namespace {

// Scratch of the node lists being written, kept from block to block.
std::vector<std::string> groupLists;
// Overwritten by each writeNodeList and appendNodeList call, so it must not be the target passed
// to appendNodeList, nor hold text across such a call.
std::string listText;

// A node list as the text report writes it.
void writeNodeList(const std::vector<uint16_t>& nodes) {
  // Nothing clears listText first; this relies on formatNodeList replacing the former text.
  formatNodeList(nodes, &listText);
  outText(listText);
}

// " (yes)" or " (no)" after a value of a line marked "(yes/no)".
void writeMeaning(unsigned marks, std::string_view value) {
  // An empty meaning leaves the value without any addition, so callers need no check of marks
  // themselves.
  std::string_view meaning = yesNoMeaning(marks, value);
  if (meaning.empty()) return;
  outText(" (");
  outText(meaning);
  outText(")");
}

void writeNodeLine(const NodeEntry& row) {
  outNode(row.node);
  outText(" => '");
  outCp437(row.lineBuf, row.lineLen);
  outText("'\n");
}

// " (V ends at line N)" after the nodes that ended, when their last line is
// the last of a version.
void appendVersionEnd(std::string_view version, uint64_t lastLine, std::string* out) {
  // An empty version means that the end matches no version's last line.
  if (version.empty()) return;
  out->append(" (");
  out->append(version);
  out->append(" ends at line ");
  appendDecimal(lastLine, out);
  out->append(")");
}

void appendNodeList(const std::vector<uint16_t>& nodes, std::string* out) {
  formatNodeList(nodes, &listText);
  out->append(listText);
}

// "line N: " and what follows it, for the entries of lines.
void appendLineEntry(const SummaryEntry& e, std::string_view what, std::string* out) {
  out->append("line ");
  appendDecimal(e.lineNo, out);
  out->append(what);
}

// The text of the entry being written, kept from entry to entry.
std::string entryText;

std::string_view headerOf(LineKind kind) {
  // Expected and unexpected differences share the mismatch header, so the header alone doesn't
  // tell them apart.
  switch (kind) {
    case LineKind::kMatch:
      return kMatchHeader;
    case LineKind::kExpected:
    case LineKind::kUnexpected:
      return kMismatchHeader;
    case LineKind::kConflict:
      return kConflictHeader;
  }
  // Reached only by a value outside the enumerators; without it the function would run off its end
  // with no return value.
  return kMismatchHeader;
}

}  // namespace

// The target is cleared first, so one string can serve a whole loop of entries. The text has no
// indent and no line end, and names are put in unaltered; a caller that needs a single clean line
// has to replace such characters itself.
void formatSummaryEntry(const SummaryEntry& e, std::string* out) {
  out->clear();
  switch (e.kind) {
    case SummaryEntryKind::kNumberRepeated:
      out->append("configuration: node number ");
      appendDecimal(e.number, out);
      out->append(" used ");
      appendDecimal(e.configLines.size(), out);
      out->append(" times (configuration lines ");
      for (size_t k = 0; k < e.configLines.size(); ++k) {
        if (k > 0) out->append(",");
        appendDecimal(e.configLines[k], out);
      }
      out->append(")");
      break;
    case SummaryEntryKind::kOneFile:
      out->append("configuration: nodes ");
      appendNodeList(e.nodes, out);
      out->append(" name one file");
      break;
    case SummaryEntryKind::kOddNodes:
      appendLineEntry(e, ": odd nodes ", out);
      appendNodeList(e.nodes, out);
      break;
    case SummaryEntryKind::kNoMajority:
      appendLineEntry(e, ": no majority", out);
      break;
    case SummaryEntryKind::kEnded:
      appendLineEntry(e, ": ended ", out);
      appendNodeList(e.nodes, out);
      appendVersionEnd(e.version, e.lineNo - 1, out);
      // Where fewer read on than end, the few are the odd ones: they are named.
      if (e.reading.size() < e.nodes.size()) {
        // With nodes 1-5 ended and only 7 reading on, 1 < 5 and node 7 is named. Equal numbers add
        // nothing.
        out->append(" - still read: ");
        appendNodeList(e.reading, out);
      }
      break;
    case SummaryEntryKind::kWrongNumber:
      appendLineEntry(e, ": wrong node number on nodes ", out);
      appendNodeList(e.nodes, out);
      break;
    case SummaryEntryKind::kShared:
      appendLineEntry(e, ": shared by nodes ", out);
      for (size_t k = 0; k < e.places.size(); ++k) {
        // A semicolon parts the places because a node list has commas of its own.
        if (k > 0) out->append("; ");
        appendNodeList(e.places[k], out);
      }
      break;
    case SummaryEntryKind::kNodeNew:
    case SummaryEntryKind::kNodeGone:
    case SummaryEntryKind::kNodeOtherFile:
      out->append("known good: node ");
      appendDecimal(e.number, out);
      // Only the three kinds above get here, so the last text is left for kNodeOtherFile.
      out->append(e.kind == SummaryEntryKind::kNodeNew    ? " is new"
                  : e.kind == SummaryEntryKind::kNodeGone ? " is gone"
                                                          : " reads another file");
      break;
    case SummaryEntryKind::kDrifted:
      appendLineEntry(e, ": drifted on nodes ", out);
      appendNodeList(e.nodes, out);
      break;
    case SummaryEntryKind::kNodeUnopened:
      out->append("configuration: node ");
      appendDecimal(e.number, out);
      out->append(" can't be opened - '");
      out->append(e.file);
      out->append("' - ");
      out->append(e.reason);
      break;
    case SummaryEntryKind::kDataFileUnread:
      out->append("configuration: data file can't be read - '");
      out->append(e.file);
      out->append("' - ");
      out->append(e.reason);
      break;
  }
}

// Must name exactly the kinds for which formatSummaryEntry appends file and reason. A new kind of
// that sort left out here would have its name written as code page 437, both by writeSummary and
// by the monitor report.
bool summaryEntryHoldsNames(const SummaryEntry& e) {
  return e.kind == SummaryEntryKind::kNodeUnopened || e.kind == SummaryEntryKind::kDataFileUnread;
}

RunTimeText formatRunTime(const LocalTime& t) {
  static const char kDays[] = "SunMonTueWedThuFriSat";
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  RunTimeText r;
  // A weekday or month out of range falls back to the first name, which keeps the offsets below
  // inside the name strings.
  int weekday = t.weekday >= 0 && t.weekday < 7 ? t.weekday : 0;
  int month = t.month >= 0 && t.month < 12 ? t.month : 0;
  // Names are three characters each, so weekday 4 starts at 12 ("Thu") and month 2, counted from
  // 0, at 6 ("Mar"); "%.3s" stops there, as no terminator follows. The usual result is 24
  // characters, and snprintf cuts anything too long for the buffer.
  std::snprintf(r.text, sizeof r.text, "%.3s %.3s %02d %02d:%02d:%02d %04d", kDays + 3 * weekday,
                kMonths + 3 * month, t.day, t.hour, t.minute, t.second, t.year);
  return r;
}

// NODEDIFF_VERSION and NODEDIFF_COPYRIGHT come from the build, which keeps
// the one copy of each.
void writeBanner(const LocalTime* now) {
  outText("\nNODEDIFF - Version " NODEDIFF_VERSION "   (supports PCBoard 15.21 and earlier)\n");
  outText(NODEDIFF_COPYRIGHT "\n\n");
  outText("Use -? to view the help screen\n\n");
  outText("Date/time of compare run = ");
  // The formatted time is a temporary that lives until outText has returned.
  outText(now != nullptr ? formatRunTime(*now).text : "(clock not available)");
  outText("\n\n\n");
}

void writeListedNode(const NodeEntry& row) {
  outNode(row.node);
  outText(" => ");
  outText(row.fileName);
  outText("\n");
}

// Writes whatever the rows of nodeTable hold now, so it must be called before the next line is
// read into them; lineNo is only printed.
void writeLineBlock(std::string_view header, uint64_t lineNo, std::string_view description) {
  outText(header);
  outNumber(lineNo);
  outText("\n                ");
  outCp437Text(description);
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
    // The line buffer of an ended node is not shown, as it holds no line of this number.
    if (row.atEnd) {
      outNode(row.node);
      outText(" => ***   E O F   E N C O U N T E R E D   ***\n");
    } else {
      writeNodeLine(row);
    }
  }
  outText("\n");
}

// lists runs parallel to groups: list g names the nodes of group g.
void writeGroupBlock(const LineFinding& f) {
  outText(headerOf(f.kind));
  outNumber(f.lineNo);
  outText("\n                ");
  outCp437Text(f.description);
  outText("\n");
  const std::vector<LineGroup>& groups = f.groups->groups;
  groupLists.resize(groups.size());
  // The first pass finds the width, the second pads to it. With lists "1-3,7" and "2" the width is
  // 5 and the "2" gets four blanks ahead of it.
  size_t width = 5;
  for (size_t g = 0; g < groups.size(); ++g) {
    formatNodeList((*f.lists)[g], &groupLists[g]);
    width = std::max(width, groupLists[g].size());
  }
  for (size_t g = 0; g < groups.size(); ++g) {
    const std::string& list = groupLists[g];
    for (size_t pad = list.size(); pad < width; ++pad) outText(" ");
    outText(list);
    outText(" => '");
    // One node's line stands for its group. The group's first is an index into groups->rows, and
    // the value found there is the index into f.rows; using first on f.rows directly could show
    // another node's line.
    const NodeEntry& row = f.rows[f.groups->rows[groups[g].first]];
    outCp437(row.lineBuf, row.lineLen);
    outText("'");
    writeMeaning(f.marks, {row.lineBuf, row.lineLen});
    outText("\n");
  }
  outText("\n");
}

namespace {

// A value of a drift block as group lines write it: quoted, with its
// yes/no meaning; a value that is not there as "(no line)".
void writeDriftValue(unsigned marks, const DriftValue& v) {
  // Kept apart from an empty line, which is present and shows as ''.
  if (!v.present) {
    outText(" => (no line)\n");
    return;
  }
  outText(" => '");
  outCp437(v.text.data(), v.text.size());
  outText("'");
  writeMeaning(marks, v.text);
  outText("\n");
}

// A text wider than width is written whole, without blanks.
void writePadded(std::string_view text, size_t width) {
  for (size_t pad = text.size(); pad < width; ++pad) outText(" ");
  outText(text);
}

}  // namespace

void writeDriftBlock(const LineDrift& drift) {
  outText("Line drift - line ");
  outNumber(drift.lineNo);
  outText("\n                ");
  outCp437Text(drift.description);
  outText("\n");
  // drift.count, not the size of pairs, says how many pairs belong to this line.
  groupLists.resize(drift.count);
  size_t width = 5;
  for (size_t k = 0; k < drift.count; ++k) {
    formatNodeList(drift.pairs[k].nodes, &groupLists[k]);
    width = std::max(width, groupLists[k].size());
  }
  for (size_t k = 0; k < drift.count; ++k) {
    const DriftPair& pair = drift.pairs[k];
    writePadded(groupLists[k], width);
    writeDriftValue(drift.marks, pair.now);
    // Takes the place of the node list on the second row. The width is at least 5, so "was" always
    // fits: for nodes 1-2 both it and "1-2" get two blanks and the arrows line up.
    writePadded("was", width);
    writeDriftValue(drift.marks, pair.then);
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

// The nodes still reading are named here whatever their number, while the summary's entry for the
// same end names them only when they are the fewer.
void writeEarlyEnd(const EndFinding& f) {
  outText("Unexpected EOF encountered - line ");
  outNumber(f.lineNo);
  outText(" - ended: ");
  writeNodeList(*f.ended);
  // appendVersionEnd only appends, and adds nothing when there is no version, so text of an
  // earlier entry would show up here without this. The node lists use listText and leave entryText
  // alone.
  entryText.clear();
  appendVersionEnd(f.version, f.lineNo - 1, &entryText);
  // Description text, of code page 437 as the rest.
  outCp437Text(entryText);
  outText(" - still read: ");
  writeNodeList(*f.reading);
  outText("\n\n");
}

// The counts are written as s holds them and not derived from the entries, which may be fewer.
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
  // A mailed report says when drift went unchecked.
  if (s.stateRead) {
    outText(", drift: ");
    outNumber(s.drift);
  } else {
    // A plain 0 would read as a check that found no drift.
    outText(", drift: not checked");
  }
  outText("\n");
  for (const SummaryEntry& e : s.entries) {
    formatSummaryEntry(e, &entryText);
    outText("    ");
    // A version's name is description text, of code page 437; a name and
    // a reason go as the listing writes names.
    if (summaryEntryHoldsNames(e)) {
      outText(entryText);
    } else {
      outCp437Text(entryText);
    }
    outText("\n");
  }
  // Counts the entries that s.entries doesn't hold, so it adds to the lines above instead of
  // including them.
  if (s.omitted > 0) {
    outText("    ... ");
    outNumber(s.omitted);
    outText(" more\n");
  }
  outText("\n");
}
