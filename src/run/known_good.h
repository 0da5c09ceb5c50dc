// The known-good state: every node's lines as the sysop accepted them with
// -k, in a text file of its own beside the program, which every -s run reads
// back to tell what has changed since. This unit owns its format, its
// writer and its reader:
//
//   nodediff known-good state 1
//   node 1 '/bbs/NODE1/PCBOARD.DAT'
//   node 2 '/bbs/NODE2/PCBOARD.DAT'
//   line 1 1-2 '*** PCBoard Version 14.5 & 15.0 data file ***'
//   line 52 1 'COM1:'
//   line 52 2 'COM2:'
//   end 2 nodes 52 lines
//
// LF line ends on every system, bytes as they are, no time: the same nodes
// kept twice give the same bytes. A node record for every node number,
// ascending, with its file's name as the listing shows it; for every line,
// one record for every group of nodes that hold one value, in the order of
// group lines, node lists written as group lines write them; a node without
// the line has no record there. A value runs from the first quote after the
// node list to the last quote of the record, so it may hold quotes. The end
// record counts the node records and gives the largest line number.
//
// As an editor or a checkout may leave it, a state read back may have a
// CR before the LF of any line and a UTF-8 byte-order mark before its first
// record; both are dropped. Any other CR is damage.
//
// The reader checks the whole file once, then reads it again in step with
// the compare, from the same open file: it holds one line's records at a
// time, whatever the size of the state. Both readings take a digest of
// every byte: a file rewritten between them (a backup copied back during a
// long run) is damage once the second reaches the end, not a mix of two
// states.
#ifndef NODEDIFF_RUN_KNOWN_GOOD_H_
#define NODEDIFF_RUN_KNOWN_GOOD_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nodes/node_table.h"
#include "output/run_input.h"
#include "platform/platform.h"
#include "run/groups.h"

// The state file's backup, beside it: "sav" of its extension made "bak" in
// the same case (nodediff.sav -> nodediff.bak, NODEDIFF.SAV -> NODEDIFF.BAK),
// or ".bak" appended to a name without ".sav".
std::string knownGoodBackup(const std::string& statePath);

// The log of the states kept, beside the state as its backup is, named by
// the same rule with "log" (nodediff.log, NODEDIFF.LOG, or ".log" appended).
std::string knownGoodLog(const std::string& statePath);

// The one open of the state file, for reading: the run's one open of the
// files it reads (openRunInput), which fills *in; in->error is -ENOENT when
// no state has been kept yet.
[[nodiscard]] InputStatus openKnownGood(const char* path, RunInput* in);

// The identity of the backup, a file the run writes and never reads, into
// *id. Returns 0, or 1 when the name opens no file.
[[nodiscard]] int knownGoodBackupId(const char* path, PlatformFileId* id);

// What became of a node number between the state and the configuration;
// small, for a state may hold every number there is.
enum class NodeChangeKind : uint8_t {
  kNew,        // in the configuration, not in the state
  kGone,       // in the state, no longer in the configuration
  kOtherFile,  // its first entry's file is listed under another name than the one kept
};

struct NodeChange {
  uint16_t node;
  NodeChangeKind kind;
  std::string was;  // kOtherFile: the file's name as the state holds it
};

// The kept values of one line, for the rows of the table.
struct KeptLine {
  size_t count = 0;                 // values in use
  bool everyRow = false;            // one value, kept for every row that takes part
  bool asNow = false;               // everyRow, its value the one asked about: values and valueOfRow not filled
  std::vector<std::string> values;  // [0, count): the value of each record; storage reused
  std::vector<int> valueOfRow;      // per row: the index of its kept value, or -1 for none
};

enum class KeptStatus {
  kOk = 0,
  kUnreadable = 1,  // a read failed
  kDamaged = 2,     // not exactly the format
};

// The reader of a state: made by createKnownGoodReader, freed by
// stopReading; what it holds is its own business.
struct KnownGoodReader;

[[nodiscard]] KnownGoodReader* createKnownGoodReader();

// Checks the whole state open as fd (which the reader takes and closes in
// stopReading) against rows[0..count-1], the table: *changes gets every node
// number of either that has changed, ascending. On kOk the reader stands at
// the first line for readKeptLine.
[[nodiscard]] KeptStatus startReading(KnownGoodReader* r, int fd, const NodeEntry* rows, int count,
                                      std::vector<NodeChange>* changes);

// True for a row whose node number is in the state: its lines are compared
// with the kept ones.
[[nodiscard]] bool rowTakesPart(const KnownGoodReader* r, int row);

// The kept values of line lineNo into *out; lines are asked for in
// ascending order, each once. now, when not null, is the value every row
// has now: a line kept as one record of that value for every row is only
// told (out->asNow). kDamaged also where the file is no longer the one
// startReading checked, found at the latest with its end record.
[[nodiscard]] KeptStatus readKeptLine(KnownGoodReader* r, uint64_t lineNo, const NodeEntry* rows, int count,
                                      const std::string_view* now, KeptLine* out);

// The line of the next kept record not yet read, or 0 when none is left.
[[nodiscard]] uint64_t nextKeptLine(const KnownGoodReader* r);

// After kUnreadable: the negative code of the read that failed
// (platformErrorText tells it).
[[nodiscard]] int readFailure(const KnownGoodReader* r);

// Closes the state and frees the reader; null is no reader.
void stopReading(KnownGoodReader* r);

struct KnownGoodWriter {
  std::string everyRow;  // the node list of every row, for the lines that all rows share
  std::string list;      // scratch: one group's node list
  int rows = 0;
  int fd = -1;
  std::string newPath;
  std::string buf;
  bool failed = false;
  int error = 0;          // once failed: the negative code of the step that failed
  int nodes = 0;          // node records written
  uint64_t lastLine = 0;  // the largest line number written
  bool ended = false;     // the end record has been written
};

// Starts the new state beside statePath, with its node records for
// rows[0..count-1]. A failure, here or later, is remembered for
// finishKeeping to report.
void startKeeping(KnownGoodWriter* w, const char* statePath, const NodeEntry* rows, int count);

// The records of line lineNo: one per group of groups, with its nodes from
// lists (ascending), written as group lines write them.
void keepLine(KnownGoodWriter* w, uint64_t lineNo, const NodeEntry* rows, const LineGroups& groups,
              const std::vector<std::vector<uint16_t>>& lists);

// The record of line lineNo where every row of the table has it, as row
// has it: what keepLine writes for one group of them all, without the groups.
void keepSharedLine(KnownGoodWriter* w, uint64_t lineNo, const NodeEntry& row);

// Ends the new state with its end record, flushes it to the disk and
// closes it. Returns 0, the negative code of the step that failed
// (platformErrorText tells it), or 1 where the writer itself refused what
// it was given (or it failed before): the new file is then gone.
[[nodiscard]] int endKeeping(KnownGoodWriter* w);

// Ends the new state (endKeeping, unless done), then makes it the state
// file, the previous one its backup. Returns 0, or as endKeeping does when
// any step failed: the state file is then the previous state, byte for
// byte, and the new file is gone.
[[nodiscard]] int finishKeeping(KnownGoodWriter* w, const char* statePath, const char* backupPath);

// Removes the new state of a run that does not get as far as keeping it.
// Allocates nothing.
void abandonKeeping(KnownGoodWriter* w);

#endif  // NODEDIFF_RUN_KNOWN_GOOD_H_
