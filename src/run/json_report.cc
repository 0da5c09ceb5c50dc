/*
 * Writes the findings of a run as JSON records, one record per call, built straight from the data
 * it is handed. Every writer opens its record, puts each key directly before its value and closes
 * what it opened, so the order of the calls is the layout of the output. Fixed words go through
 * jsonText, file names and failure reasons through jsonName, and text read from the compared files
 * or the data file through jsonCp437. Apart from the start record, which reads the global
 * nodeTable, the writers depend on their arguments alone.
 */
#include "run/json_report.h"

#include <cstdio>
#include <string_view>

#include "nodes/node_table.h"
#include "output/json.h"
#include "run/describe.h"

namespace {

std::string_view kindName(LineKind kind) {
  switch (kind) {
    case LineKind::kMatch:
      return "match";
    case LineKind::kExpected:
      return "expected";
    case LineKind::kUnexpected:
      return "unexpected";
    case LineKind::kConflict:
      return "conflict";
  }
  // Reached only by a value outside the enumerators; the function must still return a string.
  return "unexpected";
}

// {"node":N,"file":...}, an entry of the start record.
void writeNodeItem(unsigned node, const char* fileName) {
  jsonObject();
  jsonKey("node");
  jsonNumber(node);
  jsonKey("file");
  jsonName(fileName);
  jsonObjectEnd();
}

}  // namespace

void writeStartRecord(const LocalTime* now) {
  jsonRecord("start");
  jsonKey("format");
  jsonText("nodediff");
  jsonKey("version");
  jsonNumber(1);
  jsonKey("program");
  // NODEDIFF_VERSION comes from the build, which keeps the one copy of it.
  jsonText(NODEDIFF_VERSION);
  jsonKey("time");
  if (now != nullptr) {
    char text[32];
    // LocalTime counts months from 0, so January is written as 01. The form takes 19 characters
    // and its terminator, within the 32 of text.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", now->year, now->month + 1, now->day, now->hour,
                  now->minute, now->second);
    jsonText(text);
  } else {
    jsonNull();
  }
  jsonKey("nodes");
  jsonArray();
  // As the listing shows them: an entry not opened among the rows, at its place.
  int u = 0;
  // Runs one step past the last row so that unopened entries placed after it are written too. With
  // two rows and unopened places 0 and 2 the order is unopened, row 0, row 1, unopened. The
  // unopened entries must ascend by place: u never goes back, so one whose place has passed would
  // hold up all behind it.
  for (int i = 0; i <= nodeTable.count; ++i) {
    for (; u < nodeTable.unopenedCount && nodeTable.unopened[u].place == i; ++u) {
      writeNodeItem(nodeTable.unopened[u].node, nodeTable.unopened[u].fileName);
    }
    if (i < nodeTable.count) writeNodeItem(nodeTable.rows[i].node, nodeTable.rows[i].fileName);
  }
  jsonArrayEnd();
  jsonRecordEnd();
}

void writeConfigRecord(const ConfigFinding& f) {
  jsonRecord("configuration");
  jsonKey("problem");
  // Each kind reads only the fields that ConfigFinding names for it; configLines and nodes are
  // null by default and are dereferenced only under their own kind.
  switch (f.kind) {
    case ConfigProblemKind::kNumberRepeated:
      jsonText("number used more than once");
      jsonKey("node");
      jsonNumber(f.number);
      jsonKey("times");
      jsonNumber(f.configLines->size());
      jsonKey("config_lines");
      jsonArray();
      for (uint64_t line : *f.configLines) jsonNumber(line);
      jsonArrayEnd();
      break;
    case ConfigProblemKind::kOneFile:
      jsonText("one file");
      jsonKey("nodes");
      jsonNodes(*f.nodes);
      jsonKey("file");
      jsonName(f.file);
      break;
    case ConfigProblemKind::kUnopened:
      jsonText("can't be opened");
      jsonKey("node");
      jsonNumber(f.number);
      jsonKey("file");
      jsonName(f.file);
      jsonKey("reason");
      jsonName(f.reason);
      break;
    case ConfigProblemKind::kDataFile:
      jsonText("data file");
      jsonKey("file");
      jsonName(f.file);
      jsonKey("reason");
      jsonName(f.reason);
      break;
  }
  jsonRecordEnd();
}

void writeEndRecord(const EndFinding& f) {
  jsonRecord("end");
  jsonKey("line");
  jsonNumber(f.lineNo);
  jsonKey("ended");
  jsonNodes(*f.ended);
  jsonKey("reading");
  jsonNodes(*f.reading);
  if (!f.version.empty()) {
    jsonKey("version");
    jsonCp437(f.version);
    jsonKey("version_end");
    jsonNumber(f.lineNo - 1);
  }
  jsonRecordEnd();
}

void writeLineRecord(const LineFinding& f) {
  jsonRecord("line");
  jsonKey("line");
  jsonNumber(f.lineNo);
  jsonKey("kind");
  jsonText(kindName(f.kind));
  jsonKey("description");
  jsonCp437(f.description);
  jsonKey("groups");
  jsonArray();
  const std::vector<LineGroup>& groups = f.groups->groups;
  for (size_t g = 0; g < groups.size(); ++g) {
    // Two lookups: the group's first is an index into the groups' rows, whose entry is the index
    // into the table. The rows of a group hold the same bytes, so the first one's line is the
    // value for all.
    const NodeEntry& row = f.rows[f.groups->rows[groups[g].first]];
    std::string_view value(row.lineBuf, row.lineLen);
    jsonObject();
    jsonKey("nodes");
    jsonNodes((*f.lists)[g]);
    jsonKey("value");
    jsonCp437(value);
    std::string_view meaning = yesNoMeaning(f.marks, value);
    // Only a line marked yes/no with exactly "-1" or "0" has a meaning; for others the key is left
    // out.
    if (!meaning.empty()) {
      jsonKey("yes_no");
      jsonText(meaning);
    }
    jsonObjectEnd();
  }
  jsonArrayEnd();
  if (f.kind == LineKind::kUnexpected) {
    // An empty odd list means that the largest size is shared. Nodes 1-3 against 4 give odd 4;
    // nodes 1-2 against 3-4 give no_majority.
    if (f.odd->empty()) {
      jsonKey("no_majority");
      jsonBool(true);
    } else {
      jsonKey("odd");
      jsonNodes(*f.odd);
    }
  } else if (f.kind == LineKind::kConflict) {
    if (!f.breaks->wrongNumber.empty()) {
      jsonKey("wrong_number");
      jsonNodes(f.breaks->wrongNumber);
    }
    if (!f.breaks->shared.empty()) {
      jsonKey("shared");
      jsonArray();
      for (const std::vector<uint16_t>& place : f.breaks->shared) jsonNodes(place);
      jsonArrayEnd();
    }
  }
  jsonRecordEnd();
}

void writeNodeChangeRecord(const NodeChange& c) {
  jsonRecord("known_good");
  jsonKey("node");
  jsonNumber(c.node);
  jsonKey("change");
  // The key is already written, so a kind added later needs a case here, or the key is left
  // without a value.
  switch (c.kind) {
    case NodeChangeKind::kNew:
      jsonText("new");
      break;
    case NodeChangeKind::kGone:
      jsonText("gone");
      break;
    case NodeChangeKind::kOtherFile:
      jsonText("another file");
      break;
  }
  jsonRecordEnd();
}

namespace {

// An absent line becomes null, which keeps it apart from an empty line that is there.
void driftValue(const DriftValue& v) {
  if (v.present) {
    jsonCp437(v.text);
  } else {
    jsonNull();
  }
}

}  // namespace

void writeDriftRecord(const LineDrift& drift) {
  jsonRecord("drift");
  jsonKey("line");
  jsonNumber(drift.lineNo);
  jsonKey("description");
  jsonCp437(drift.description);
  jsonKey("changes");
  jsonArray();
  // Bounded by count, not pairs.size(): the storage is reused, so pairs beyond count may be left
  // from an earlier line.
  for (size_t k = 0; k < drift.count; ++k) {
    const DriftPair& pair = drift.pairs[k];
    jsonObject();
    jsonKey("nodes");
    jsonNodes(pair.nodes);
    jsonKey("now");
    driftValue(pair.now);
    jsonKey("was");
    driftValue(pair.then);
    jsonObjectEnd();
  }
  jsonArrayEnd();
  jsonRecordEnd();
}

void writeKeptRecord(std::string_view path, uint64_t nodes, uint64_t lines, std::string_view log) {
  jsonRecord("kept");
  jsonKey("file");
  jsonName(path);
  jsonKey("nodes");
  jsonNumber(nodes);
  jsonKey("lines");
  jsonNumber(lines);
  jsonKey("log");
  jsonName(log);
  jsonRecordEnd();
}

void writeSummaryRecord(const Summary& s, int status) {
  jsonRecord("summary");
  jsonKey("unexpected");
  jsonNumber(s.unexpected);
  jsonKey("expected");
  jsonNumber(s.expected);
  jsonKey("early_ends");
  jsonNumber(s.earlyEnds);
  jsonKey("conflicts");
  jsonNumber(s.conflicts);
  jsonKey("configuration_problems");
  jsonNumber(s.configProblems);
  // Whether a known-good state was read: drift counts only then.
  jsonKey("known_good");
  jsonBool(s.stateRead);
  jsonKey("drift");
  jsonNumber(s.drift);
  jsonKey("status");
  // The cast needs a status that is not negative, as those of ExitStatus are; -1 would become a
  // huge number.
  jsonNumber(static_cast<uint64_t>(status));
  jsonRecordEnd();
}
