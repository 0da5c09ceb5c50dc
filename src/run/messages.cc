/*
 * Builds the texts for standard error, each as one complete string handed to errText in a single
 * call. For a fatal error, fatalText gives the fixed parts and reportFatal puts the value between
 * them: the caller's argument or, for the fast mode limit, kFastModeNodeLimit. The usage text
 * takes its number from that same constant, so the two cannot drift apart.
 */
#include "run/messages.h"

#include <string>

#include "nodes/node_table.h"
#include "run/output.h"

namespace {

// Every fatal text is the part before its value and the part after it.
struct FatalText {
  const char* before;
  // Null when the text shows no value; before then carries the newline itself.
  const char* after;
};

// The switch names every enumerator and has no default, so a compiler that checks for unhandled
// enumerators can point out a new Fatal without a text.
FatalText fatalText(Fatal f) {
  switch (f) {
    case Fatal::kNoOwnPath:
      return {"Fatal error - can't find the program's own path\n", nullptr};
    case Fatal::kCantOpenConfig:
      return {"Fatal error - can't open configuration file - '", "'\n"};
    case Fatal::kCantReadConfig:
      return {"Fatal error - can't read configuration file - '", "'\n"};
    case Fatal::kInvalidConfigLine:
      return {"Fatal error - invalid line in configuration file\n", nullptr};
    case Fatal::kTooManyNodes:
      return {"Fatal error - more than 1000 nodes in configuration file\n", nullptr};
    case Fatal::kInvalidFilename:
      return {"Fatal error - invalid filename - '", "'\n"};
    case Fatal::kNoMemoryFilename:
      return {"Fatal error - can't allocate memory for filename\n", nullptr};
    case Fatal::kNoMemoryBuffer:
      return {"Fatal error - can't allocate memory for buffer\n", nullptr};
    case Fatal::kCantOpenNodeFile:
      return {"Fatal error - can't open PCBOARD.DAT file - '", "'\n"};
    case Fatal::kCantSaveInitialPos:
      return {"Fatal error - can't save initial position in ", "\n"};
    case Fatal::kFastModeLimit:
      return {"Fatal error - unable to use 'fast mode' with ", " or more nodes\n"};
    case Fatal::kCantReopenNodeFile:
      return {"Fatal error - can't reopen PCBOARD.DAT file - '", "'\n"};
    case Fatal::kCantRestorePos:
      return {"Fatal error - can't restore current position for ", "\n"};
    case Fatal::kCantSavePos:
      return {"Fatal error - can't save current position for ", "\n"};
    case Fatal::kCantReadNodeFile:
      return {"Fatal error - can't read PCBOARD.DAT file - '", "'\n"};
    case Fatal::kCantWriteStdout:
      return {"Fatal error - can't write to standard output\n", nullptr};
  }
  // Reached only by a value that is none of the enumerators; it still gives reportFatal a complete
  // line.
  return {"Fatal error - unknown\n", nullptr};
}

}  // namespace

void reportFatal(Fatal f, std::string_view arg) {
  FatalText t = fatalText(f);
  std::string line = t.before;
  if (t.after != nullptr) {
    // The limit is a constant of the program, so arg is ignored for this text even though it shows
    // a value.
    if (f == Fatal::kFastModeLimit) {
      line += std::to_string(kFastModeNodeLimit);
    } else {
      line += arg;
    }
    // For kCantOpenConfig and the argument "a.cfg" the line ends as "configuration file - 'a.cfg'"
    // and a newline.
    line += t.after;
  }
  errText(line);
}

void reportAbnormalEnd() { errText("***  Abnormal program end  ***\n"); }

void reportUnexpectedResult() { errText("Fatal programming error - unexpected return value\n"); }

void reportUsage() {
  std::string usage =
      "Usage:  NODEDIFF [-a] [-f]\n"
      "          -a = requests that all lines from the PCBOARD.DAT files be\n"
      "               included in the output (even if they match)\n"
      "          -f = requests that NODEDIFF run in 'fast mode'\n"
      "               (not available when more than ";
  usage += std::to_string(kFastModeNodeLimit);
  usage += " nodes are being compared)\n";
  errText(usage);
}
