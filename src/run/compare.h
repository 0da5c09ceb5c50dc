// The compare loop.
#ifndef NODEDIFF_RUN_COMPARE_H_
#define NODEDIFF_RUN_COMPARE_H_

#include <vector>

#include "run/describe.h"
#include "run/findings.h"
#include "run/kept_log.h"
#include "run/known_good.h"

// Steps every node file from the first line to the end of the longest and
// writes a block for every mismatch, for every match too when allLines is
// set, and for every line at which some files have ended. Returns 0 when
// every file has ended, or 1 after a fatal message or once standard output
// has been lost: the caller ends the failed run.
int runCompare(const char* dataPath, bool allLines, bool fastMode);

// The fatal message of a state that the reader could not take (status not
// kOk): damaged, or not read, with the system's reason.
void reportKeptStatus(KeptStatus status, const KnownGoodReader* reader, const char* statePath);

// The known-good state in a summary compare: read, when reader is not null
// (checked by startReading, which found changes), and kept, when writer is
// not null (started by startKeeping). statePath names it in messages.
struct KnownGoodUse {
  const char* statePath = nullptr;
  KnownGoodReader* reader = nullptr;
  const std::vector<NodeChange>* changes = nullptr;
  KnownGoodWriter* writer = nullptr;
  // Kept: what the entry of the log of kept states tells.
  KeptLog* log = nullptr;
};

// The same compare, written as the summary report in the run's form: with
// the data file's markers as loadMarkedLines read them (taken from marked),
// a data file that could not be read first among the configuration's own
// problems, all of them counted; at
// every line the nodes that still read are grouped by their line; the lines
// that break a rule of their markers and the differences that the data
// file does not mark as differing per node are written (every line when
// allLines is set), an early end once where it happens, and the summary
// last. With a state read, every line is also checked against its kept
// values, the lines that the state has beyond the longest file included, and
// each line that drifted gets a block after its other one; with a state
// kept, every line's groups go to the writer. Returns 0 when every file has
// ended, with *status the run's exit status (kStatusTrouble where a node
// or the data file could not be read, kStatusDiffer where the summary
// counts anything but expected differences), or 1 as runCompare.
int runSummaryCompare(const char* dataPath, MarkedLines* marked, bool allLines, bool fastMode,
                      const KnownGoodUse& known, int* status);

#endif  // NODEDIFF_RUN_COMPARE_H_
