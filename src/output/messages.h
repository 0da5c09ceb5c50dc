// The texts nodediff writes to standard error. Each text has one owner here;
// the code that meets a condition names it and supplies the one value it
// shows.
#ifndef NODEDIFF_OUTPUT_MESSAGES_H_
#define NODEDIFF_OUTPUT_MESSAGES_H_

#include <cstddef>
#include <string_view>

enum class Fatal {
  kNoOwnPath,
  kCantOpenConfig,      // configuration path
  kCantReadConfig,      // configuration path
  kInvalidConfigLine,   // the line on which the entry begins
  kTooManyNodes,        // the capacity of the node table
  kTooFewNodes,         // the fewest nodes a summary compares
  kInvalidFilename,     // the name as written
  kNoMemoryFilename,
  kNoMemoryBuffer,
  kNoMemory,
  kCantOpenNodeFile,    // canonical name
  kFastModeLimit,       // the fast-mode node limit
  kStdoutIsNodeFile,    // canonical name
  kStdoutIsConfig,      // canonical name
  kStdoutIsDataFile,    // canonical name
  kStderrIsRunInput,    // the node's canonical name, or the full name
  kCantReopenNodeFile,  // canonical name
  kCantReadNodeFile,    // canonical name
  kCantWriteStdout,
  kNumberRepeatedNotKept,  // the node number, and the entries that use it
  kCantKeepKnownGood,      // the state file's name
  kCantReadKnownGood,      // the state file's name
  kKnownGoodDamaged,       // the state file's name
  kKnownGoodIsReadFile,    // the name of the state file or of its backup
  kStdoutIsKnownGood,      // the state file's name
  kCantReadDataFile,       // the data file's name
  kKnownGoodMissing,       // the state file's name, where its backup or its log is there
  kStdoutIsKeptFile,       // the name of the state's backup or of its log
  kStderrIsKeptFile,       // the name of the state's backup or of its log
  kCantWriteKeptLog,       // the log's name, with the system's reason
};

// A fatal line as it is written: the parts of its text with its values
// between them (the values at the odd places: a name, or a number), and the
// system's reason for it, or empty for none.
struct FatalLine {
  std::string_view parts[5];
  size_t count;
  std::string_view reason;
};

// What the report form adds to every fatal line after the line itself (the
// record of a report for programs), or null for nothing. Set by the owner of
// the report form alone.
using FatalRecordWriter = void (*)(const FatalLine& line);
void setFatalRecordWriter(FatalRecordWriter writer);

// Writes the "Fatal error - " line for f to standard error, with arg where
// the text shows a value (texts without a value ignore arg) and reason, when
// given, after it; then its record, when the report form has one. The one
// writer of every fatal line. Allocates nothing, so it works when memory has
// run out.
void reportFatal(Fatal f, std::string_view arg = {}, std::string_view reason = {});

// From now on a message whose cause is the system's answer ends with " - "
// and that answer, and its record carries it as "reason": the summary
// report's, read by a sysop who must know why. Without it every message
// stays as the report has always written it.
void reportFatalReasons();

// reportFatal for a failure whose cause is code, the negative result of the
// call that failed (platformErrorText tells it; a code of 0 or more tells
// nothing). A reason of the system's usual length asks for no memory.
void reportFatalCause(Fatal f, std::string_view arg, int code);

// The same, with a number as the value.
void reportFatalNumber(Fatal f, unsigned value);

// The same for a text with two numbers.
void reportFatalNumbers(Fatal f, unsigned first, unsigned second);

// "***  Abnormal program end  ***", the last line of every failed run. When
// standard output has been lost and that was not reported yet, its
// "can't write to standard output" line comes first, so that a run that
// fails for another reason still tells that its report is incomplete. A
// reader of standard output that has gone is no failure to tell: a run lost
// to it alone ends without a word.
void reportAbnormalEnd();

// "Unknown switch - '<arg>'", before the usage text for an argument that is
// not a switch and not -?.
void reportUnknownSwitch(std::string_view arg);

// That line, in the pieces of a fatal line, without writing it: -m tells a
// mistyped switch in its own line alone.
FatalLine unknownSwitchLine(std::string_view arg);

// The usage text, for any argument that is not a switch. fastModeLimit is
// the number of nodes fast mode takes.
void reportUsage(unsigned fastModeLimit);

#endif  // NODEDIFF_OUTPUT_MESSAGES_H_
