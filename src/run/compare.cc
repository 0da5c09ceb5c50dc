#include "run/compare.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lines/line_stepper.h"
#include "nodes/node_table.h"
#include "output/messages.h"
#include "output/output.h"
#include "run/describe.h"
#include "run/exit_status.h"
#include "run/findings.h"
#include "run/groups.h"
#include "run/known_good.h"
#include "run/report_form.h"
#include "run/rules.h"
#include "run/summary.h"

void reportKeptStatus(KeptStatus status, const KnownGoodReader* reader, const char* statePath) {
  if (status == KeptStatus::kDamaged) {
    reportFatal(Fatal::kKnownGoodDamaged, statePath);
  } else {
    reportFatalCause(Fatal::kCantReadKnownGood, statePath, readFailure(reader));
  }
}

int runCompare(const char* dataPath, bool allLines, bool fastMode) {
  uint64_t lineNo = 0;
  for (;;) {
    // Every result is handled here, so that a result added to StepResult
    // later is a compiler warning until it is.
    switch (readNextLines(fastMode)) {
      case StepResult::kMatch:
        ++lineNo;
        if (allLines) reportNodeLines(true, lineNo, describeLine(dataPath, lineNo));
        break;
      case StepResult::kMismatch:
        ++lineNo;
        reportNodeLines(false, lineNo, describeLine(dataPath, lineNo));
        break;
      case StepResult::kAllEnded:
        return 0;
      case StepResult::kSomeEnded:
        ++lineNo;
        reportEndOfSome(lineNo);
        break;
      case StepResult::kFailed:
        return 1;
    }
    // Nobody reads a report that cannot be written; stop at once.
    if (outFailed()) return 1;
  }
}

namespace {

// The markers that set a rule for a line, beyond making a difference expected.
constexpr unsigned kMarksWithRules = kMarkOnePerNode | kMarkMustMatch;

// A run of drifted rows, in SummaryRun::driftRows, that share a value now
// and a value then.
struct DriftRun {
  int first;
  int size;
  uint16_t lowest;
};

// What the summary compare carries from line to line. The buffers keep
// their storage, so that a run allocates only while they grow.
struct SummaryRun {
  const char* dataPath;
  bool allLines;
  Summary summary;
  std::vector<MarkedLine> marked;  // the data file's marked lines, in line order
  size_t nextMarked = 0;           // the first of them not behind the current line
  LineGroups groups;
  RuleBreaks breaks;
  std::vector<std::vector<uint16_t>> lists;
  std::vector<char> endSeen;  // per row: its end has been reported
  std::vector<uint16_t> ended;
  std::vector<uint16_t> reading;
  std::vector<uint16_t> odd;
  std::vector<ConfigProblem> problems;
  std::vector<uint16_t> entryNodes;
  // The known-good state, and the line whose groups and lists are made.
  KnownGoodUse known;
  uint64_t groupedAt = 0;
  uint64_t listedAt = 0;
  KeptLine kept;
  LineDrift drift;
  std::vector<int> driftRows;
  std::vector<DriftRun> driftRuns;
  std::vector<uint16_t> driftNodes;
};

// The markers of line lineNo; lines are asked for in ascending order.
unsigned marksAt(SummaryRun* run, uint64_t lineNo) {
  while (run->nextMarked < run->marked.size() && run->marked[run->nextMarked].lineNo < lineNo) ++run->nextMarked;
  if (run->nextMarked < run->marked.size() && run->marked[run->nextMarked].lineNo == lineNo) {
    return run->marked[run->nextMarked].marks;
  }
  return 0;
}

// The version whose last line is lineNo, or empty.
std::string_view versionEndingAt(const SummaryRun& run, uint64_t lineNo) {
  auto at = std::lower_bound(run.marked.begin(), run.marked.end(), lineNo,
                             [](const MarkedLine& m, uint64_t n) { return m.lineNo < n; });
  if (at == run.marked.end() || at->lineNo != lineNo) return {};
  return at->version;
}

// The data file that could not be read where its markers were: the check
// runs without their rules, and is not whole.
void takeDataFileProblem(SummaryRun* run, int error) {
  if (error == 0) return;
  std::string reason;
  platformErrorText(error, &reason);
  ConfigFinding f{};
  f.kind = ConfigProblemKind::kDataFile;
  f.file = run->dataPath;
  f.reason = reason;
  addUnreadable(&run->summary, SummaryEntryKind::kDataFileUnread, 0, run->dataPath, reason);
  reportConfigProblem(f);
}

// The configuration's own problems, before the first line: they concern
// entries, not lines, and come first in the summary.
void takeConfigProblems(SummaryRun* run) {
  findConfigProblems(&run->problems);
  std::string reason;
  for (const ConfigProblem& p : run->problems) {
    ConfigFinding f{};
    f.kind = p.kind;
    switch (p.kind) {
      case ConfigProblemKind::kNumberRepeated:
        f.number = p.number;
        f.configLines = &p.configLines;
        addRepeatedNumber(&run->summary, f.number, p.configLines);
        break;
      case ConfigProblemKind::kUnopened: {
        const UnopenedEntry& e = nodeTable.unopened[p.unopened];
        platformErrorText(e.error, &reason);
        f.number = e.node;
        f.file = e.fileName;
        f.reason = reason;
        addUnreadable(&run->summary, SummaryEntryKind::kNodeUnopened, e.node, e.fileName, reason);
        break;
      }
      case ConfigProblemKind::kDataFile:
        // Not of the table: takeDataFileProblem has reported it.
        break;
      case ConfigProblemKind::kOneFile:
        run->entryNodes.clear();
        for (int row : p.rows) run->entryNodes.push_back(nodeTable.rows[row].node);
        std::sort(run->entryNodes.begin(), run->entryNodes.end());
        f.nodes = &run->entryNodes;
        f.file = nodeTable.rows[p.rows[0]].fileName;
        addOneFile(&run->summary, run->entryNodes);
        break;
    }
    reportConfigProblem(f);
  }
}

// Reports the rows whose file ended at line lineNo, when nodes still read:
// the stepper marks a row at the step that finds its end.
void takeEnds(SummaryRun* run, uint64_t lineNo) {
  run->ended.clear();
  run->reading.clear();
  for (int i = 0; i < nodeTable.count; ++i) {
    const NodeEntry& row = nodeTable.rows[i];
    if (!row.atEnd) {
      run->reading.push_back(row.node);
    } else if (!run->endSeen[i]) {
      run->endSeen[i] = 1;
      run->ended.push_back(row.node);
    }
  }
  if (run->ended.empty() || run->reading.empty()) return;
  std::sort(run->ended.begin(), run->ended.end());
  std::sort(run->reading.begin(), run->reading.end());
  // The nodes that end here have read line lineNo - 1; when that is the
  // last line of a version, that is most likely why they end.
  std::string_view version = lineNo > 1 ? versionEndingAt(*run, lineNo - 1) : std::string_view();
  addEarlyEnd(&run->summary, lineNo, run->ended, run->reading, version);
  reportEnd({lineNo, &run->ended, &run->reading, version});
}

// Line lineNo, with the markers marks, read by the rows that have not
// ended: grouped, checked, classified and handed to the writer when shown.
void takeLine(SummaryRun* run, uint64_t lineNo, unsigned marks) {
  groupRows(nodeTable.rows, nodeTable.count, &run->groups);
  run->groupedAt = lineNo;
  bool differs = run->groups.groups.size() > 1;
  LineKind kind = differs ? LineKind::kExpected : LineKind::kMatch;
  bool show = run->allLines;
  if ((marks & kMarksWithRules) != 0 && checkRules(marks, nodeTable.rows, &run->groups, &run->breaks)) {
    // A broken rule is shown whether the nodes differ or agree.
    addConflict(&run->summary, lineNo, run->breaks.wrongNumber, run->breaks.shared);
    kind = LineKind::kConflict;
    show = true;
  } else if (differs) {
    if ((marks & kMarksExpected) != 0) {
      ++run->summary.expected;
    } else {
      run->odd.clear();
      if (!noMajority(run->groups)) listOddNodes(nodeTable.rows, run->groups, &run->odd);
      addUnexpected(&run->summary, lineNo, run->odd);
      kind = LineKind::kUnexpected;
      show = true;
    }
  }
  if (!show) return;
  listGroups(nodeTable.rows, run->groups, &run->lists);
  run->listedAt = lineNo;
  LineFinding f{kind,           lineNo, describeLine(run->dataPath, lineNo), marks, nodeTable.rows,
                &run->groups,   &run->lists, &run->odd, &run->breaks};
  reportLine(f);
}

// Hands line lineNo's groups to the writer of the new state.
void keepGroups(SummaryRun* run, uint64_t lineNo) {
  if (run->groupedAt != lineNo) {
    groupRows(nodeTable.rows, nodeTable.count, &run->groups);
    run->groupedAt = lineNo;
  }
  if (run->listedAt != lineNo) {
    listGroups(nodeTable.rows, run->groups, &run->lists);
    run->listedAt = lineNo;
  }
  keepLine(run->known.writer, lineNo, nodeTable.rows, run->groups, run->lists);
}

// True when row has a line at the current line: its file has not ended.
bool hasLine(const NodeEntry& row) { return !row.atEnd; }

bool sameValue(const NodeEntry& row, const std::string& kept) {
  return row.lineLen == kept.size() && std::memcmp(row.lineBuf, kept.data(), kept.size()) == 0;
}

// Orders drifted rows by their value then and their value now: 0 for rows
// that share both.
int compareDrift(const KeptLine& kept, int a, int b) {
  const NodeEntry& ra = nodeTable.rows[a];
  const NodeEntry& rb = nodeTable.rows[b];
  int ka = kept.valueOfRow[static_cast<size_t>(a)];
  int kb = kept.valueOfRow[static_cast<size_t>(b)];
  if (ka != kb) return ka < kb ? -1 : 1;
  if (hasLine(ra) != hasLine(rb)) return hasLine(rb) ? -1 : 1;
  if (!hasLine(ra)) return 0;
  return std::string_view(ra.lineBuf, ra.lineLen).compare(std::string_view(rb.lineBuf, rb.lineLen));
}

// Checks line lineNo against its kept values, and reports its drift;
// alike tells that every row has the line, all of them alike. Returns 0, or
// 1 after a fatal message.
int checkDrift(SummaryRun* run, uint64_t lineNo, bool alike) {
  KnownGoodReader* reader = run->known.reader;
  std::string_view now;
  if (alike && nodeTable.count > 0) now = std::string_view(nodeTable.rows[0].lineBuf, nodeTable.rows[0].lineLen);
  KeptStatus status = readKeptLine(reader, lineNo, nodeTable.rows, nodeTable.count,
                                   alike && nodeTable.count > 0 ? &now : nullptr, &run->kept);
  if (status != KeptStatus::kOk) {
    reportKeptStatus(status, reader, run->known.statePath);
    return 1;
  }
  const KeptLine& kept = run->kept;
  if (kept.asNow) return 0;
  // Most lines are one value for all, now and then: one comparison tells.
  if (alike && kept.everyRow && kept.count == 1 && nodeTable.count > 0 &&
      sameValue(nodeTable.rows[0], kept.values[0])) {
    return 0;
  }
  std::vector<int>& rows = run->driftRows;
  rows.clear();
  for (int i = 0; i < nodeTable.count; ++i) {
    if (!rowTakesPart(reader, i)) continue;
    const NodeEntry& row = nodeTable.rows[i];
    int then = kept.valueOfRow[static_cast<size_t>(i)];
    bool drifted = hasLine(row) != (then >= 0) || (then >= 0 && !sameValue(row, kept.values[static_cast<size_t>(then)]));
    if (drifted) rows.push_back(i);
  }
  if (rows.empty()) return 0;
  // The pairs of a value now and a value then, in the order of groups.
  std::sort(rows.begin(), rows.end(), [&kept](int a, int b) {
    int c = compareDrift(kept, a, b);
    return c != 0 ? c < 0 : a < b;
  });
  std::vector<DriftRun>& runs = run->driftRuns;
  runs.clear();
  for (size_t k = 0; k < rows.size();) {
    size_t end = k + 1;
    uint16_t lowest = nodeTable.rows[rows[k]].node;
    while (end < rows.size() && compareDrift(kept, rows[k], rows[end]) == 0) ++end;
    for (size_t m = k; m < end; ++m) lowest = std::min(lowest, nodeTable.rows[rows[m]].node);
    runs.push_back({static_cast<int>(k), static_cast<int>(end - k), lowest});
    k = end;
  }
  std::sort(runs.begin(), runs.end(), [&rows](const DriftRun& a, const DriftRun& b) {
    if (a.size != b.size) return a.size > b.size;
    if (a.lowest != b.lowest) return a.lowest < b.lowest;
    return rows[static_cast<size_t>(a.first)] < rows[static_cast<size_t>(b.first)];
  });
  LineDrift& drift = run->drift;
  drift.lineNo = lineNo;
  drift.description = describeLine(run->dataPath, lineNo);
  drift.marks = marksAt(run, lineNo);
  drift.count = runs.size();
  if (drift.pairs.size() < runs.size()) drift.pairs.resize(runs.size());
  for (size_t p = 0; p < runs.size(); ++p) {
    const DriftRun& r = runs[p];
    DriftPair& pair = drift.pairs[p];
    pair.nodes.clear();
    for (int m = r.first; m < r.first + r.size; ++m) {
      pair.nodes.push_back(nodeTable.rows[rows[static_cast<size_t>(m)]].node);
    }
    std::sort(pair.nodes.begin(), pair.nodes.end());
    const NodeEntry& row = nodeTable.rows[rows[static_cast<size_t>(r.first)]];
    pair.now.present = hasLine(row);
    pair.now.text.assign(pair.now.present ? std::string_view(row.lineBuf, row.lineLen) : std::string_view());
    int then = kept.valueOfRow[static_cast<size_t>(rows[static_cast<size_t>(r.first)])];
    pair.then.present = then >= 0;
    pair.then.text.assign(then >= 0 ? std::string_view(kept.values[static_cast<size_t>(then)]) : std::string_view());
  }
  reportDrift(drift);
  if (run->known.log != nullptr) logDrift(run->known.log, drift);
  std::vector<uint16_t>& nodes = run->driftNodes;
  nodes.clear();
  for (int i : rows) nodes.push_back(nodeTable.rows[i].node);
  std::sort(nodes.begin(), nodes.end());
  addDrift(&run->summary, lineNo, nodes);
  return 0;
}

// What the state adds at the end of every line: its groups kept, its drift
// reported; alike as for checkDrift. Returns 0, or 1 after a fatal message.
int knownGoodAtLine(SummaryRun* run, uint64_t lineNo, bool alike) {
  if (run->known.writer != nullptr) {
    if (alike) {
      keepSharedLine(run->known.writer, lineNo, nodeTable.rows[0]);
    } else {
      keepGroups(run, lineNo);
    }
  }
  return run->known.reader != nullptr ? checkDrift(run, lineNo, alike) : 0;
}

// The node changes, after the configuration's own problems.
void reportNodeChanges(SummaryRun* run) {
  if (run->known.reader == nullptr) return;
  run->summary.stateRead = true;
  if (run->known.log != nullptr) logNodeChanges(run->known.log, *run->known.changes);
  for (const NodeChange& c : *run->known.changes) {
    reportNodeChange(c);
    addNodeChange(&run->summary,
                  c.kind == NodeChangeKind::kNew    ? SummaryEntryKind::kNodeNew
                  : c.kind == NodeChangeKind::kGone ? SummaryEntryKind::kNodeGone
                                                    : SummaryEntryKind::kNodeOtherFile,
                  c.node);
  }
}

}  // namespace

int runSummaryCompare(const char* dataPath, MarkedLines* marked, bool allLines, bool fastMode,
                      const KnownGoodUse& known, int* status) {
  SummaryRun run;
  run.dataPath = dataPath;
  run.allLines = allLines;
  run.known = known;
  run.endSeen.assign(static_cast<size_t>(nodeTable.count), 0);
  run.marked = std::move(marked->lines);
  takeDataFileProblem(&run, marked->error);
  takeConfigProblems(&run);
  reportNodeChanges(&run);
  uint64_t lineNo = 0;
  for (bool done = false; !done;) {
    switch (readNextLines(fastMode)) {
      case StepResult::kMatch: {
        ++lineNo;
        // All nodes read the same line: nothing to group unless it is shown
        // or its markers set a rule that one line for all can break.
        unsigned marks = marksAt(&run, lineNo);
        if (allLines || (marks & kMarksWithRules) != 0) takeLine(&run, lineNo, marks);
        if (knownGoodAtLine(&run, lineNo, true) != 0) return 1;
        break;
      }
      case StepResult::kMismatch:
        ++lineNo;
        takeLine(&run, lineNo, marksAt(&run, lineNo));
        if (knownGoodAtLine(&run, lineNo, false) != 0) return 1;
        break;
      case StepResult::kAllEnded:
        // The lines that the state has beyond the longest file now: every
        // node that had them has drifted.
        if (run.known.reader != nullptr) {
          for (uint64_t next; (next = nextKeptLine(run.known.reader)) != 0;) {
            if (checkDrift(&run, next, false) != 0) return 1;
            if (outFailed()) return 1;
          }
        }
        // Files that end together at the last line ended no earlier than
        // the rest: no early end.
        // A check that could not read all it had to is trouble, whatever
        // it found in the rest.
        *status = run.summary.incomplete    ? kStatusTrouble
                  : summaryFlags(run.summary) ? kStatusDiffer
                                              : kStatusAlike;
        reportSummary(run.summary, *status);
        done = true;
        break;
      case StepResult::kSomeEnded:
        // The nodes that still read go on being compared among themselves.
        ++lineNo;
        takeEnds(&run, lineNo);
        takeLine(&run, lineNo, marksAt(&run, lineNo));
        if (knownGoodAtLine(&run, lineNo, false) != 0) return 1;
        break;
      case StepResult::kFailed:
        return 1;
    }
    if (outFailed()) return 1;
  }
  return 0;
}
