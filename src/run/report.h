// The blocks of the report on standard output, one writer for each.
#ifndef NODEDIFF_RUN_REPORT_H_
#define NODEDIFF_RUN_REPORT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nodes/node_table.h"
#include "platform/platform.h"
#include "run/findings.h"
#include "run/groups.h"
#include "run/summary.h"

// The run time as the date line shows it: "Thu Mar 02 09:05:07 1995".
struct RunTimeText {
  char text[32];
};
RunTimeText formatRunTime(const LocalTime& t);

// The banner that opens the report for people, with the run's time, or null
// where the clock could not be read.
void writeBanner(const LocalTime* now);

// A node of the listing: "%5u => <its file>", as the configuration loads.
void writeListedNode(const NodeEntry& row);

// The headers of the line blocks, ahead of the line number.
inline constexpr std::string_view kMatchHeader = "Line matches  - line ";
inline constexpr std::string_view kMismatchHeader = "Line mismatch - line ";
inline constexpr std::string_view kConflictHeader = "Line conflict - line ";

// "Line matches  - line N" or "Line mismatch - line N" (header), the
// description as given, every node's line in table order, and an empty line.
// Text of PCBOARD.DAT and of the data file goes through outCp437.
void writeLineBlock(std::string_view header, uint64_t lineNo, std::string_view description);

// The block for line lineNo when some files have ended: the end mark for
// every node that has ended, the line of every other node, in table order.
// It has no description.
void writeEndBlock(uint64_t lineNo);

// The summary report's block for a line: its header (by kind), the
// description, and one line per group in the order of groups, each with its
// node list, right-aligned to the widest of them (at least 5 columns).
void writeGroupBlock(const LineFinding& f);

// The summary report's one line for an early end, and an empty line.
void writeEarlyEnd(const EndFinding& f);

// "Line drift - line N", the description, each pair as a group line of the
// value now and a "was" line of the value then, right-aligned to the widest
// node list (at least 5 columns), and an empty line.
void writeDriftBlock(const LineDrift& drift);

// The line that tells that the state of nodes nodes and lines lines was
// kept in the file at path, and an empty line.
void writeStateKept(std::string_view path, uint64_t nodes, uint64_t lines);

// The text of a summary entry, as the summary writes it after its indent
// and before its line end, into *out: "line 3: odd nodes 2". A version's
// name in it is code page 437, as the data file has it; a file's name and
// the system's reason are as summaryEntryHoldsNames tells; the rest is ASCII.
void formatSummaryEntry(const SummaryEntry& e, std::string* out);

// True for an entry that holds a file's name and the system's reason (of a
// file that could not be read), which are written as names are, not as
// code page 437.
bool summaryEntryHoldsNames(const SummaryEntry& e);

// The summary that closes the summary report: the counts, the kept entries,
// how many were left out (when any were), and an empty line.
void writeSummary(const Summary& s);

#endif  // NODEDIFF_RUN_REPORT_H_
