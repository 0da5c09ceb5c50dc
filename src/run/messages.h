// The texts nodediff writes to standard error. Each text has one owner here;
// the code that meets a condition names it and supplies the one value it
// shows.
#ifndef NODEDIFF_RUN_MESSAGES_H_
#define NODEDIFF_RUN_MESSAGES_H_

#include <string_view>

enum class Fatal {
  kNoOwnPath,
  kCantOpenConfig,      // configuration path
  kCantReadConfig,      // configuration path
  kInvalidConfigLine,
  kTooManyNodes,
  kInvalidFilename,     // the name as written
  kNoMemoryFilename,
  kNoMemoryBuffer,
  kCantOpenNodeFile,    // canonical name
  kCantSaveInitialPos,  // canonical name
  kFastModeLimit,
  kCantReopenNodeFile,  // canonical name
  kCantRestorePos,      // canonical name
  kCantSavePos,         // canonical name
  kCantReadNodeFile,    // canonical name
  kCantWriteStdout,
};

// Writes the "Fatal error - " line for f to standard error, with arg where
// the text shows a value; texts without a value ignore arg.
void reportFatal(Fatal f, std::string_view arg = {});

// "***  Abnormal program end  ***", the last line of every failed run.
void reportAbnormalEnd();

// The compare loop met a step result it does not know.
void reportUnexpectedResult();

// The usage text, for any argument that is not a switch.
void reportUsage();

#endif  // NODEDIFF_RUN_MESSAGES_H_
