// What the summary report keeps while the compare runs: which differences a
// sysop must look at, the counts, and the first entries of the list that
// closes the report.
#ifndef NODEDIFF_RUN_SUMMARY_H_
#define NODEDIFF_RUN_SUMMARY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nodes/node_table.h"
#include "run/groups.h"

// The closing list shows this many entries; the rest are only counted, so
// that memory does not grow with the length of the files.
constexpr size_t kMaxSummaryEntries = 100;

enum class SummaryEntryKind {
  kOddNodes,    // nodes lists every node outside the one largest group
  kNoMajority,  // two or more groups share the largest size; nodes is empty
  kEnded,       // nodes lists the nodes whose file ended at the line
};

struct SummaryEntry {
  SummaryEntryKind kind;
  uint64_t lineNo;
  std::string nodes;
};

struct Summary {
  uint64_t unexpected = 0;  // lines that differ without a marker
  uint64_t expected = 0;    // lines that differ and are marked as differing per node
  uint64_t earlyEnds = 0;   // lines at which some files ended while others read on
  std::vector<SummaryEntry> entries;  // in line order, at most kMaxSummaryEntries
  uint64_t omitted = 0;               // entries beyond those kept
};

// True when a line whose description (as the report shows it) is
// description may differ from node to node by design: the data file marks
// such lines with "(differs per node)" or "(often differs per node)".
bool isExpectedDifference(std::string_view description);

// What a group line shows after the quoted value of a line whose description
// marks it "(yes/no)": " (yes)" when value is exactly "-1", " (no)" when it
// is exactly "0", and nothing for any other value, or for a line without
// the marker. Only the meaning is added; whether a difference is expected is
// not its business.
std::string_view yesNoMeaning(std::string_view description, std::string_view value);

// Counts a line that differs without a marker, its groups as groupRows gave
// them for rows, and keeps its entry while there is room.
void addUnexpected(Summary* s, uint64_t lineNo, const NodeEntry* rows, const LineGroups& groups);

// Counts an early end at lineNo, where the nodes in endedList ended.
void addEarlyEnd(Summary* s, uint64_t lineNo, const std::string& endedList);

// True when the summary counts anything a sysop must look at: the run's
// exit status is 1 then.
bool summaryFlags(const Summary& s);

#endif  // NODEDIFF_RUN_SUMMARY_H_
