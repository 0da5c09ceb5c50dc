// What the summary report keeps while the compare runs: which differences a
// sysop must look at, the counts, and the first entries of the list that
// closes the report. It counts and keeps the node lists it is given.
#ifndef NODEDIFF_RUN_SUMMARY_H_
#define NODEDIFF_RUN_SUMMARY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The closing list shows this many entries; the rest are only counted, so
// that memory does not grow with the length of the files.
constexpr size_t kMaxSummaryEntries = 100;

enum class SummaryEntryKind {
  kNumberRepeated,  // number is a node number that the entries at configLines give
  kOneFile,         // nodes lists the entries that name one file
  kOddNodes,        // nodes lists every node outside the one largest group
  kNoMajority,      // two or more groups share the largest size; nodes is empty
  kEnded,           // nodes lists the nodes whose file ended at the line, reading those that read on
  kWrongNumber,     // nodes lists the nodes whose line is not their own number
  kShared,          // places holds the nodes of each place that two or more share
  kNodeNew,         // number is in the configuration, not in the known-good state
  kNodeGone,        // number is in the known-good state, no longer in the configuration
  kNodeOtherFile,   // number's file is not the one kept in the known-good state
  kDrifted,         // nodes lists the nodes whose line is not the one kept
  kNodeUnopened,    // number's entry, of file, could not be opened for reason
  kDataFileUnread,  // the data file, file, could not be read for reason
};

// Node lists are ascending.
struct SummaryEntry {
  SummaryEntryKind kind = SummaryEntryKind::kOddNodes;
  uint64_t lineNo = 0;  // the line, for the entries of lines
  std::vector<uint16_t> nodes;
  std::vector<uint16_t> reading;                // kEnded
  std::vector<std::vector<uint16_t>> places;    // kShared
  unsigned number = 0;                          // kNumberRepeated
  std::vector<uint64_t> configLines;            // kNumberRepeated: where its entries begin
  std::string version;  // kEnded: the version whose last line is lineNo - 1, or empty
  std::string file;     // kNodeUnopened, kDataFileUnread: the file's name, as listed
  std::string reason;   // kNodeUnopened, kDataFileUnread: why, as the system says it
};

struct Summary {
  uint64_t unexpected = 0;      // lines that differ without a marker
  uint64_t expected = 0;        // lines that differ and are marked as differing per node
  uint64_t earlyEnds = 0;       // lines at which some files ended while others read on
  uint64_t conflicts = 0;       // lines that break a rule of their markers
  uint64_t configProblems = 0;  // repeated node numbers, files named more than once, files not read
  bool incomplete = false;      // a node or the data file could not be read: the check is not whole
  bool stateRead = false;       // a known-good state was read: drift is counted
  uint64_t drift = 0;           // lines that drifted from the known-good state, and node changes
  std::vector<SummaryEntry> entries;  // in the order written, at most kMaxSummaryEntries
  uint64_t omitted = 0;               // entries beyond those kept
};

// Counts a node number that the entries beginning at configLines give.
void addRepeatedNumber(Summary* s, unsigned number, const std::vector<uint64_t>& configLines);

// Counts a file that the entries of nodes name.
void addOneFile(Summary* s, const std::vector<uint16_t>& nodes);

// Counts a file the check could not read, a configuration problem that
// leaves the check incomplete: kind is kNodeUnopened, for the entry of
// number, or kDataFileUnread.
void addUnreadable(Summary* s, SummaryEntryKind kind, unsigned number, std::string_view file,
                   std::string_view reason);

// Counts a line that differs without a marker: oddNodes lists the nodes
// outside its one largest group, or is empty when it has none.
void addUnexpected(Summary* s, uint64_t lineNo, const std::vector<uint16_t>& oddNodes);

// Counts an early end at lineNo, where the nodes of ended ended and those of
// reading read on; version is the version whose last line is lineNo - 1,
// or empty.
void addEarlyEnd(Summary* s, uint64_t lineNo, const std::vector<uint16_t>& ended,
                 const std::vector<uint16_t>& reading, std::string_view version = {});

// Counts a line that breaks a rule: wrongNumber lists the nodes that break
// the one, shared the nodes of each place shared against the other; empty
// for a rule that none breaks.
void addConflict(Summary* s, uint64_t lineNo, const std::vector<uint16_t>& wrongNumber,
                 const std::vector<std::vector<uint16_t>>& shared);

// Counts a node number whose place in the known-good state has changed:
// kind is kNodeNew, kNodeGone or kNodeOtherFile.
void addNodeChange(Summary* s, SummaryEntryKind kind, unsigned number);

// Counts a line at which the nodes in drifted differ from the known-good state.
void addDrift(Summary* s, uint64_t lineNo, const std::vector<uint16_t>& drifted);

// True when the summary counts anything a sysop must look at: the run's
// exit status is 1 then.
bool summaryFlags(const Summary& s);

#endif  // NODEDIFF_RUN_SUMMARY_H_
