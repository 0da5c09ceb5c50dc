#include "run/compare.h"

#include <cstdint>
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
#include "run/summary.h"

int runCompare(const char* dataPath, bool allLines, bool fastMode) {
  uint64_t lineNo = 0;
  for (;;) {
    // Every result is handled here, so that a result added to StepResult
    // later is a compiler warning until it is.
    switch (readNextLines(fastMode)) {
      case StepResult::kMatch:
        ++lineNo;
        if (allLines) writeLineBlock(kMatchHeader, lineNo, dataPath);
        break;
      case StepResult::kMismatch:
        ++lineNo;
        writeLineBlock(kMismatchHeader, lineNo, dataPath);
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

// What the summary compare carries from line to line. The buffers keep
// their storage, so that a run allocates only while they grow.
struct SummaryRun {
  const char* dataPath;
  bool allLines;
  Summary summary;
  LineGroups groups;
  std::vector<std::string> lists;
  std::vector<char> endSeen;  // per row: its end has been reported
  std::vector<uint16_t> ended;
  std::vector<uint16_t> reading;
  std::string endedList;
  std::string readingList;
};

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
  writeEarlyEnd(lineNo, run->endedList, run->readingList);
  addEarlyEnd(&run->summary, lineNo, run->endedList);
}

// Line lineNo, read by the rows that have not ended: grouped, classified
// and written as the summary report asks.
void reportLine(SummaryRun* run, uint64_t lineNo) {
  groupRows(nodeTable.rows, nodeTable.count, &run->groups);
  bool differs = run->groups.groups.size() > 1;
  if (!differs && !run->allLines) return;
  std::string_view description = describeLine(run->dataPath, lineNo);
  bool show = run->allLines;
  if (differs) {
    if (isExpectedDifference(description)) {
      ++run->summary.expected;
    } else {
      addUnexpected(&run->summary, lineNo, nodeTable.rows, run->groups);
      show = true;
    }
  }
  if (!show) return;
  listGroups(nodeTable.rows, run->groups, &run->lists);
  writeGroupBlock(differs ? kMismatchHeader : kMatchHeader, lineNo, description, nodeTable.rows, run->groups,
                  run->lists);
}

}  // namespace

int runSummaryCompare(const char* dataPath, bool allLines, bool fastMode, bool* flagged) {
  SummaryRun run;
  run.dataPath = dataPath;
  run.allLines = allLines;
  run.endSeen.assign(static_cast<size_t>(nodeTable.count), 0);
  uint64_t lineNo = 0;
  for (bool done = false; !done;) {
    switch (readNextLines(fastMode)) {
      case StepResult::kMatch:
        ++lineNo;
        // All nodes read the same line: nothing to group unless it is shown.
        if (allLines) reportLine(&run, lineNo);
        break;
      case StepResult::kMismatch:
        ++lineNo;
        reportLine(&run, lineNo);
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
        reportLine(&run, lineNo);
        break;
      case StepResult::kFailed:
        return 1;
    }
    if (outFailed()) return 1;
  }
  return 0;
}
