// The report of -m: the outcome of a summary run as the one line that a
// monitoring system reads from a check, with the plugin status that goes
// with it, and the summary's entries on the lines below it. Nothing is
// written before the run ends, for the first line tells how it ended.
#ifndef NODEDIFF_RUN_MONITOR_H_
#define NODEDIFF_RUN_MONITOR_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/messages.h"
#include "run/summary.h"

// The statuses a monitoring system tells by number.
enum MonitorStatus : int {
  kMonitorOk = 0,
  kMonitorWarning = 1,
  kMonitorCritical = 2,
  kMonitorUnknown = 3,
};

// What the first line is made of.
struct MonitorOutcome {
  int status = 0;                    // the ExitStatus that -s would end with
  const Summary* summary = nullptr;  // the summary, where the run reached it
  // The summary's entries, one text each, as the summary writes them
  // without their indent.
  const std::vector<std::string>* entries = nullptr;
  int nodes = 0;       // the entries of the configuration
  bool kept = false;   // -k has kept the state, of keptNodes nodes and keptLines lines
  uint64_t keptNodes = 0;
  uint64_t keptLines = 0;
  std::string_view error;  // the first line of the fatal or usage error's message, or empty
};

// The first line into *out, without its line end; returns the plugin
// status: UNKNOWN for -s's trouble (the error's text where there is one,
// the entries otherwise), OK for its 0 (the kept state under -k), WARNING
// for its 1 where drift is all the summary counts, CRITICAL for any other
// 1. The counts follow " | " as performance data wherever the summary was
// reached.
// A "|" and a line end in the text are written as monitorOneLine has them.
int monitorFirstLine(const MonitorOutcome& o, std::string* out);

// text from from on as one line of the report: a "|" as "/", as what
// follows a "|" is performance data to a monitoring system, and a line end
// (CR or LF) in it as "?".
void monitorOneLine(std::string* text, size_t from = 0);

// Readies the report before the run, with nothing kept yet: the room of its
// first line, so that a run that ends as memory runs out can still write it.
void monitorStart();

// What the run hands to the report while it runs: the summary, once every
// file has ended, and (-k) the nodes and lines of the state kept.
void monitorSummary(const Summary& s);
void monitorKept(uint64_t nodes, uint64_t lines);

// Keeps the first of the run's fatal lines (the first line of its text,
// the reason included), or a mistyped switch's, for the first line. Kept in
// a buffer of its own (a very long name is cut), so that a fatal error when
// memory has run out is kept too.
void monitorFatal(const FatalLine& line);

// The run writes no report: -m -? shows the usage text alone.
void monitorWithout();

// At the run's end: writes the report for a run that ends with the
// ExitStatus status as -s would, nodes entries configured, and returns the
// plugin status; once, and kMonitorUnknown at a later call (the run failed
// after it).
int writeMonitorReport(int status, int nodes);

#endif  // NODEDIFF_RUN_MONITOR_H_
