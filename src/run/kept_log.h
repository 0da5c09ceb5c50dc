// The log of the states kept: every -k that keeps its state appends one
// entry to a text file beside the state (knownGoodLog), so that who
// accepted which change, and when, can be told long after the state itself
// has been kept over again:
//
//   2027-01-05 03:12:44 +0100 kept by sysop - 13 nodes, 323 lines
//     node 12 reads another file - was '/bbs/NODE12/PCBOARD.DAT'
//     node 13 is new
//     line 29 on nodes 1-13: 'D:\PCB\MAIN\USERS' was 'C:\PCB\MAIN\USERS'
//     line 319 on nodes 12: '' was (no line)
//
// LF line ends on every system; values and names are the bytes the state
// holds. The first line is the run's local time and its offset from UTC,
// the user, and what was kept; then the node changes against the state read
// before, ascending, and every drifted line's pairs in the order of its
// drift block, or "no state read before", or "no change"; then an empty
// line. The entry is written, but for its empty line, before the state is
// replaced, and closed after: an entry without its empty line was cut by a
// crash, and the state file tells which way that went.
#ifndef NODEDIFF_RUN_KEPT_LOG_H_
#define NODEDIFF_RUN_KEPT_LOG_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "run/findings.h"
#include "run/known_good.h"

// What one run has to say in its entry, gathered while it compares.
struct KeptLog {
  bool stateRead = false;  // a state was read before: changes are told against it
  std::string lines;       // the entry's lines after its first, as they came
};

// The node changes against the state read (which it has been), ascending.
void logNodeChanges(KeptLog* log, const std::vector<NodeChange>& changes);

// A line that drifted: one entry line for each pair, in the block's order.
void logDrift(KeptLog* log, const LineDrift& drift);

// The whole entry but its final empty line into *out: now is the run's time
// (null where the clock could not be read), user who keeps the state, and
// nodes and lines what the kept line says.
void formatLogEntry(const KeptLog& log, const LocalTime* now, std::string_view user, uint64_t nodes, uint64_t lines,
                    std::string* out);

// The log file while an entry is written into it.
struct KeptLogFile {
  int fd = -1;
  int64_t sizeBefore = 0;  // its length before the entry
};

// Appends entry to the log at path (created where missing) and flushes it to
// the disk. Returns 0 with the log open in *f, or 1 with *error the system's
// code (platformLastError) after the log has been cut back to its length
// before, as far as the system lets it: nothing of a failed entry stays.
[[nodiscard]] int appendLogEntry(KeptLogFile* f, const char* path, std::string_view entry, int* error);

// Removes the entry again (the state was not kept after all, before the
// replace was tried) and closes the log.
void withdrawLogEntry(KeptLogFile* f);

// Closes the entry with tail ("\n", or the line that says the state was not
// kept and "\n") and the log, without a flush of its own. Returns 0, or 1
// when tail could not be written.
[[nodiscard]] int closeLogEntry(KeptLogFile* f, std::string_view tail);

#endif  // NODEDIFF_RUN_KEPT_LOG_H_
