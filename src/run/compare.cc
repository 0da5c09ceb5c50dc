#include "run/compare.h"

#include <cstdint>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "lines/line_stepper.h"
#include "nodes/node_table.h"
#include "output/messages.h"
#include "output/output.h"
#include "run/describe.h"
#include "run/findings.h"
#include "run/groups.h"
#include "run/report.h"
#include "run/rules.h"
#include "run/summary.h"

int runCompare(const char* dataPath, bool allLines, bool fastMode) {
  uint64_t lineNo = 0;
  for (;;) {
    // Every result is handled here, so that a result added to StepResult
    // later is a compiler warning until it is.
    switch (readNextLines(fastMode)) {
      case StepResult::kMatch:
        ++lineNo;
        if (allLines) writeLineBlock(kMatchHeader, lineNo, describeLine(dataPath, lineNo));
        break;
      case StepResult::kMismatch:
        ++lineNo;
        writeLineBlock(kMismatchHeader, lineNo, describeLine(dataPath, lineNo));
        break;
      case StepResult::kAllEnded:
        return 0;
      case StepResult::kSomeEnded:
        ++lineNo;
        writeEndBlock(lineNo);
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

// What the summary compare carries from line to line. The buffers keep
// their storage, so that a run allocates only while they grow.
struct SummaryRun {
  const char* dataPath;
  bool allLines;
  ReportForm form;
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
  std::vector<uint64_t> entryLines;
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

// The configuration's own problems, before the first line: they concern
// entries, not lines, and come first in the summary.
void takeConfigProblems(SummaryRun* run) {
  findConfigProblems(&run->problems);
  for (const ConfigProblem& p : run->problems) {
    ConfigFinding f{};
    f.kind = p.kind;
    switch (p.kind) {
      case ConfigProblemKind::kNumberRepeated:
        run->entryLines.clear();
        for (int row : p.rows) run->entryLines.push_back(nodeTable.rows[row].configLine);
        f.number = nodeTable.rows[p.rows[0]].node;
        f.configLines = &run->entryLines;
        addRepeatedNumber(&run->summary, f.number, run->entryLines);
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
    reportConfigProblem(run->form, f);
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
  reportEnd(run->form, {lineNo, &run->ended, &run->reading, version});
}

// Line lineNo, with the markers marks, read by the rows that have not
// ended: grouped, checked, classified and handed to the writer when shown.
void takeLine(SummaryRun* run, uint64_t lineNo, unsigned marks) {
  groupRows(nodeTable.rows, nodeTable.count, &run->groups);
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
  LineFinding f{kind,           lineNo, describeLine(run->dataPath, lineNo), marks, nodeTable.rows,
                &run->groups,   &run->lists, &run->odd, &run->breaks};
  reportLine(run->form, f);
}

}  // namespace

int runSummaryCompare(const char* dataPath, bool allLines, bool fastMode, ReportForm form, bool* flagged) {
  SummaryRun run;
  run.dataPath = dataPath;
  run.allLines = allLines;
  run.form = form;
  run.endSeen.assign(static_cast<size_t>(nodeTable.count), 0);
  loadMarkedLines(dataPath, &run.marked);
  takeConfigProblems(&run);
  uint64_t lineNo = 0;
  for (bool done = false; !done;) {
    switch (readNextLines(fastMode)) {
      case StepResult::kMatch: {
        ++lineNo;
        // All nodes read the same line: nothing to group unless it is shown
        // or its markers set a rule that one line for all can break.
        unsigned marks = marksAt(&run, lineNo);
        if (allLines || (marks & kMarksWithRules) != 0) takeLine(&run, lineNo, marks);
        break;
      }
      case StepResult::kMismatch:
        ++lineNo;
        takeLine(&run, lineNo, marksAt(&run, lineNo));
        break;
      case StepResult::kAllEnded:
        // Files that end together at the last line ended no earlier than
        // the rest: no early end.
        *flagged = summaryFlags(run.summary);
        reportSummary(form, run.summary, *flagged ? 1 : 0);
        done = true;
        break;
      case StepResult::kSomeEnded:
        // The nodes that still read go on being compared among themselves.
        ++lineNo;
        takeEnds(&run, lineNo);
        takeLine(&run, lineNo, marksAt(&run, lineNo));
        break;
      case StepResult::kFailed:
        return 1;
    }
    if (outFailed()) return 1;
  }
  return 0;
}
