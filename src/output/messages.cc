#include "output/messages.h"

#include <string>

#include "output/output.h"
#include "platform/platform.h"

namespace {

// Every fatal text is the part before its value and the part after it; a
// text with two values has the part between them in after and the rest in
// last.
struct FatalText {
  const char* before;
  const char* after;
  const char* last = nullptr;
};

FatalText fatalText(Fatal f) {
  switch (f) {
    case Fatal::kNoOwnPath:
      return {"Fatal error - can't find the program's own path\n", nullptr};
    case Fatal::kCantOpenConfig:
      return {"Fatal error - can't open configuration file - '", "'\n"};
    case Fatal::kCantReadConfig:
      return {"Fatal error - can't read configuration file - '", "'\n"};
    case Fatal::kInvalidConfigLine:
      return {"Fatal error - invalid line in configuration file - line ", "\n"};
    case Fatal::kTooManyNodes:
      return {"Fatal error - more than ", " nodes in configuration file\n"};
    case Fatal::kTooFewNodes:
      return {"Fatal error - fewer than ", " nodes in configuration file\n"};
    case Fatal::kInvalidFilename:
      return {"Fatal error - invalid filename - '", "'\n"};
    case Fatal::kNoMemoryFilename:
      return {"Fatal error - can't allocate memory for filename\n", nullptr};
    case Fatal::kNoMemoryBuffer:
      return {"Fatal error - can't allocate memory for buffer\n", nullptr};
    case Fatal::kNoMemory:
      return {"Fatal error - can't allocate memory\n", nullptr};
    case Fatal::kCantOpenNodeFile:
      return {"Fatal error - can't open PCBOARD.DAT file - '", "'\n"};
    case Fatal::kFastModeLimit:
      // "with 10 or more" although fast mode takes 10 nodes: it is the text
      // sysops know, kept as it stands on purpose.
      return {"Fatal error - unable to use 'fast mode' with ", " or more nodes\n"};
    case Fatal::kStdoutIsNodeFile:
      return {"Fatal error - standard output is the PCBOARD.DAT file - '", "'\n"};
    case Fatal::kStdoutIsConfig:
      return {"Fatal error - standard output is the configuration file - '", "'\n"};
    case Fatal::kStdoutIsDataFile:
      return {"Fatal error - standard output is the data file - '", "'\n"};
    case Fatal::kStderrIsRunInput:
      return {"Fatal error - standard error is a file the run reads - '", "'\n"};
    case Fatal::kCantReopenNodeFile:
      return {"Fatal error - can't reopen PCBOARD.DAT file - '", "'\n"};
    case Fatal::kCantReadNodeFile:
      return {"Fatal error - can't read PCBOARD.DAT file - '", "'\n"};
    case Fatal::kCantWriteStdout:
      return {"Fatal error - can't write to standard output\n", nullptr};
    case Fatal::kNumberRepeatedNotKept:
      return {"Fatal error - node number ", " used ", " times - no known-good state kept\n"};
    case Fatal::kCantKeepKnownGood:
      return {"Fatal error - can't keep known-good state - '", "'\n"};
    case Fatal::kCantReadKnownGood:
      return {"Fatal error - can't read known-good state file - '", "'\n"};
    case Fatal::kKnownGoodDamaged:
      return {"Fatal error - known-good state file is damaged - '", "'\n"};
    case Fatal::kKnownGoodIsReadFile:
      return {"Fatal error - known-good state file is a file the run reads - '", "'\n"};
    case Fatal::kStdoutIsKnownGood:
      return {"Fatal error - standard output is the known-good state file - '", "'\n"};
    case Fatal::kCantReadDataFile:
      return {"Fatal error - can't read data file - '", "'\n"};
    case Fatal::kKnownGoodMissing:
      return {"Fatal error - known-good state file is missing but was kept before - '", "'\n"};
    case Fatal::kStdoutIsKeptFile:
      return {"Fatal error - standard output is a file that -k keeps - '", "'\n"};
    case Fatal::kStderrIsKeptFile:
      return {"Fatal error - standard error is a file that -k keeps - '", "'\n"};
    case Fatal::kCantWriteKeptLog:
      return {"Fatal error - can't write known-good log - '", "'\n"};
  }
  return {"Fatal error - unknown\n", nullptr};
}

bool reasonsShown = false;
// The reason of a message, with room made once for the longest the system
// gives: a message whose reason fits asks for no memory.
std::string reasonText;
// A fatal message has been written: the run failed for a reason of its own.
bool fatalReported = false;

FatalRecordWriter recordWriter = nullptr;

// The one writer of a fatal line: its text with the values first and second
// (unused by texts with fewer), reason after them, then its record.
void writeFatal(Fatal f, std::string_view first, std::string_view second, std::string_view reason) {
  fatalReported = true;
  FatalText t = fatalText(f);
  FatalLine line{};
  line.reason = reason;
  std::string_view* part = line.parts;
  *part++ = t.before;
  if (t.after != nullptr) {
    *part++ = first;
    *part++ = t.after;
    if (t.last != nullptr) {
      *part++ = second;
      *part++ = t.last;
    }
  }
  line.count = static_cast<size_t>(part - line.parts);
  if (reason.empty()) {
    errTexts(line.parts, line.count);
  } else {
    // The reason goes before the line feed that ends every text.
    std::string_view& last = line.parts[line.count - 1];
    std::string_view text[] = {line.parts[0], line.parts[1], line.parts[2], line.parts[3], line.parts[4], {}, {}, {}};
    text[line.count - 1] = last.substr(0, last.size() - 1);
    text[line.count] = " - ";
    text[line.count + 1] = reason;
    text[line.count + 2] = "\n";
    errTexts(text, line.count + 3);
  }
  // A monitoring tool reads why the records end where they do.
  if (recordWriter != nullptr) recordWriter(line);
}

}  // namespace

void setFatalRecordWriter(FatalRecordWriter writer) { recordWriter = writer; }

void reportFatal(Fatal f, std::string_view arg, std::string_view reason) { writeFatal(f, arg, {}, reason); }

void reportFatalReasons() {
  reasonsShown = true;
  reasonText.reserve(1024);
}

void reportFatalCause(Fatal f, std::string_view arg, int code) {
  if (!reasonsShown || code >= 0) {
    reportFatal(f, arg);
    return;
  }
  platformErrorText(code, &reasonText);
  reportFatal(f, arg, reasonText);
}

// The view takes its length from writeDecimal, so 10 gives two characters and no terminator is
// needed. The buffer outlives the call that uses the view.
void reportFatalNumber(Fatal f, unsigned value) {
  char text[kDecimalLength];
  reportFatal(f, std::string_view(text, writeDecimal(value, text)));
}

void reportFatalNumbers(Fatal f, unsigned first, unsigned second) {
  char a[kDecimalLength];
  char b[kDecimalLength];
  writeFatal(f, std::string_view(a, writeDecimal(first, a)), std::string_view(b, writeDecimal(second, b)), {});
}

void reportAbnormalEnd() {
  outFlush();
  bool otherFailure = fatalReported;
  bool readerGone = outReaderGone();
  if (outLossToReport() && !readerGone) reportFatalCause(Fatal::kCantWriteStdout, {}, outFailCode());
  // A reader that has gone has read all it wanted: nothing is wrong to say,
  // unless the run failed for a reason of its own too.
  if (readerGone && !otherFailure) return;
  errText("***  Abnormal program end  ***\n");
}

FatalLine unknownSwitchLine(std::string_view arg) { return {{"Unknown switch - '", arg, "'\n"}, 3, {}}; }

void reportUnknownSwitch(std::string_view arg) {
  FatalLine line = unknownSwitchLine(arg);
  errTexts(line.parts, line.count);
}

void reportUsage(unsigned fastModeLimit) {
  char limit[kDecimalLength];
  size_t limitLen = writeDecimal(fastModeLimit, limit);
  std::string_view parts[] = {
      "Usage:  NODEDIFF [-a] [-f] [-s] [-k] [-j] [-m]\n"
      "          -a = requests that all lines from the PCBOARD.DAT files be\n"
      "               included in the output (even if they match)\n"
      "          -f = requests that NODEDIFF run in 'fast mode'\n"
      "               (not available when more than ",
      std::string_view(limit, limitLen),
      " nodes are being compared)\n"
      "          -s = requests a summary: nodes grouped by their values, only\n"
      "               unexpected differences shown, exit status 1 if any\n"
      "          -k = keeps every node's lines as the known-good state, as -s\n"
      "               runs; -s then also shows every line changed since\n"
      "          -j = writes what -s finds as JSON Lines, one record a line\n"
      "          -m = writes one line for a monitoring system, status 0 to 3\n",
  };
  errTexts(parts, 3);
}
