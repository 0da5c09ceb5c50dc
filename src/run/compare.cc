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
  Summary summary;
  std::vector<MarkedLine> marked;  // the data file's marked lines, in line order
  size_t nextMarked = 0;           // the first of them not behind the current line
  LineGroups groups;
  RuleBreaks breaks;
  std::vector<std::string> lists;
  std::vector<char> endSeen;  // per row: its end has been reported
  std::vector<uint16_t> ended;
  std::vector<uint16_t> reading;
  std::string endedList;
  std::string readingList;
  std::string oddList;
  std::vector<ConfigProblem> problems;
  std::vector<uint16_t> entryNodes;
  std::string entryList;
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
void reportConfigProblems(SummaryRun* run) {
  findConfigProblems(&run->problems);
  for (const ConfigProblem& p : run->problems) {
    switch (p.kind) {
      case ConfigProblemKind::kNumberRepeated:
        addRepeatedNumber(&run->summary, nodeTable.rows[p.rows[0]].node, static_cast<int>(p.rows.size()));
        break;
      case ConfigProblemKind::kOneFile:
        run->entryNodes.clear();
        for (int row : p.rows) run->entryNodes.push_back(nodeTable.rows[row].node);
        formatNodeList(&run->entryNodes, &run->entryList);
        addOneFile(&run->summary, run->entryList);
        break;
    }
  }
}

// Reports the rows whose file ended at line lineNo, when nodes still read:
// the stepper marks a row at the step that finds its end.
void reportEnds(SummaryRun* run, uint64_t lineNo) {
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
  formatNodeList(&run->ended, &run->endedList);
  formatNodeList(&run->reading, &run->readingList);
  // The nodes that end here have read line lineNo - 1; when that is the
  // last line of a version, that is most likely why they end.
  std::string_view version = lineNo > 1 ? versionEndingAt(*run, lineNo - 1) : std::string_view();
  writeEarlyEnd(lineNo, run->endedList, run->readingList, version);
  addEarlyEnd(&run->summary, lineNo, run->endedList, version);
}

// Line lineNo, with the markers marks, read by the rows that have not
// ended: grouped, checked, classified and written as the summary report asks.
void reportLine(SummaryRun* run, uint64_t lineNo, unsigned marks) {
  groupRows(nodeTable.rows, nodeTable.count, &run->groups);
  bool differs = run->groups.groups.size() > 1;
  std::string_view header = differs ? kMismatchHeader : kMatchHeader;
  bool show = run->allLines;
  if ((marks & kMarksWithRules) != 0 && checkRules(marks, nodeTable.rows, &run->groups, &run->breaks)) {
    // A broken rule is shown whether the nodes differ or agree.
    addConflict(&run->summary, lineNo, run->breaks.wrongNumber, run->breaks.shared);
    header = kConflictHeader;
    show = true;
  } else if (differs) {
    if ((marks & kMarksExpected) != 0) {
      ++run->summary.expected;
    } else {
      run->oddList.clear();
      if (!noMajority(run->groups)) listOddNodes(nodeTable.rows, &run->groups, &run->oddList);
      addUnexpected(&run->summary, lineNo, run->oddList);
      show = true;
    }
  }
  if (!show) return;
  listGroups(nodeTable.rows, &run->groups, &run->lists);
  writeGroupBlock(header, lineNo, describeLine(run->dataPath, lineNo), marks, nodeTable.rows, run->groups,
                  run->lists);
}

}  // namespace

int runSummaryCompare(const char* dataPath, bool allLines, bool fastMode, bool* flagged) {
  SummaryRun run;
  run.dataPath = dataPath;
  run.allLines = allLines;
  run.endSeen.assign(static_cast<size_t>(nodeTable.count), 0);
  loadMarkedLines(dataPath, &run.marked);
  reportConfigProblems(&run);
  uint64_t lineNo = 0;
  for (bool done = false; !done;) {
    switch (readNextLines(fastMode)) {
      case StepResult::kMatch: {
        ++lineNo;
        // All nodes read the same line: nothing to group unless it is shown
        // or its markers set a rule that one line for all can break.
        unsigned marks = marksAt(&run, lineNo);
        if (allLines || (marks & kMarksWithRules) != 0) reportLine(&run, lineNo, marks);
        break;
      }
      case StepResult::kMismatch:
        ++lineNo;
        reportLine(&run, lineNo, marksAt(&run, lineNo));
        break;
      case StepResult::kAllEnded:
        // Files that end together at the last line ended no earlier than
        // the rest: no early end.
        writeSummary(run.summary);
        *flagged = summaryFlags(run.summary);
        done = true;
        break;
      case StepResult::kSomeEnded:
        // The nodes that still read go on being compared among themselves.
        ++lineNo;
        reportEnds(&run, lineNo);
        reportLine(&run, lineNo, marksAt(&run, lineNo));
        break;
      case StepResult::kFailed:
        return 1;
    }
    if (outFailed()) return 1;
  }
  return 0;
}
