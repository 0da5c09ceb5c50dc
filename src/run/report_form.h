// The owner of the report's form: the one place that knows which form the
// run writes, and the one way into its writers, the text report (report.h),
// the records (json_report.h) and the monitoring line (monitor.h). Everything the run shows on standard
// output goes through here, from the banner to the closing line; every
// fatal line is followed by what the form adds to it.
#ifndef NODEDIFF_RUN_REPORT_FORM_H_
#define NODEDIFF_RUN_REPORT_FORM_H_

#include <cstdint>
#include <string_view>

#include "nodes/node_table.h"
#include "platform/platform.h"
#include "run/findings.h"
#include "run/known_good.h"
#include "run/summary.h"

enum class ReportForm {
  kText,  // the report for people: the default report, and -s
  kJson,  // -j: one record a finding, for programs
  kMonitor,  // -m: one line and a plugin's status for a monitoring system, written as the run ends
};

// Opens the report in form, first, before anything of the run is written:
// the text's banner, or records from the first byte, with every fatal line
// followed by its record. now is the run's time, null where the clock could
// not be read. keeps tells that the run keeps the known-good state (-k):
// the records then tell the summary after the state is kept.
void reportOpen(ReportForm form, bool keeps, const LocalTime* now);

// In place of a compare, for an argument that is not a switch: the usage
// text that -? asks for (asked), or a mistyped switch, arg. -m tells the
// mistyped switch in its line alone.
void reportUsageError(bool asked, std::string_view arg);

// The listing: each node as the configuration loads (a NodeListed), and
// its end once the load is complete.
void reportListedNode(const NodeEntry& row);
void reportListingEnd();

// The blocks of the report without -s, in line order: a line on which the
// nodes differ (or match, when every line is shown) with every node's line,
// and a line at which some files have ended.
void reportNodeLines(bool match, uint64_t lineNo, std::string_view description);
void reportEndOfSome(uint64_t lineNo);

// After the load: the run itself (the text report's banner and listing
// have been written by then; the records begin here).
void reportStart();

// In the order of the summary's entries, before the first line.
void reportConfigProblem(const ConfigFinding& f);

// In line order, where it happens.
void reportEnd(const EndFinding& f);
void reportLine(const LineFinding& f);

// A node number whose place in the known-good state has changed, after the
// configuration's problems, in the order of the summary's entries.
void reportNodeChange(const NodeChange& c);

// After the line's other finding, a line that has drifted from the
// known-good state.
void reportDrift(const LineDrift& drift);

// Once every file has ended: the counts, with the run's exit status.
// Under -k the records hold it back for reportKept.
void reportSummary(const Summary& s, int status);

// Under -k, once the state is kept: its file, and the nodes and lines kept;
// the records name the log of kept states too. A run that keeps its state
// ends with status 0.
void reportKept(std::string_view path, uint64_t nodes, uint64_t lines, std::string_view log);

// Last, after a completed compare: the text's closing line.
void reportClose();

// At the run's end, whichever it is: what the form writes once the outcome
// is known (-m's whole report, whose first line tells it), once. status is
// the ExitStatus the run ends with; returns the exit status in the form's
// terms: -m's plugin status (0 to 3), status itself otherwise.
int reportFinish(int status);

#endif  // NODEDIFF_RUN_REPORT_FORM_H_
