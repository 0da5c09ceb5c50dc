#include "lines/line_stepper.h"

#include <cstring>

#include "text/text_reader.h"
#include "nodes/node_table.h"
#include "output/messages.h"
#include "output/output.h"
#include "output/run_input.h"
#include "platform/platform.h"

namespace {

// One line of a node in normal mode: open, one read at the saved position
// (more only for a line longer than a read), close. Returns what
// textReadPiece returns, or with *reopenFailed set when the name no longer
// opens as a regular file (the open's negative code), or opens standard
// output's or standard error's file (0; an output that has taken a node
// file's place would be read back as that node's lines): nothing more of
// the run goes into that one.
int readRowAtSavedPos(NodeEntry* row, size_t* len, bool* reopenFailed) {
  RunInput in;
  InputStatus opened = openRunInput(row->fileName, InputOpen::kAgain, &in);
  if (opened != InputStatus::kOpened) {
    if (opened == InputStatus::kIsStdout) outDiscard();
    *reopenFailed = true;
    // The system's answer, where it gave one.
    return opened == InputStatus::kCantOpen ? in.error : 0;
  }
  char buf[kStepReadSize];
  TextReader r;
  textStart(&r, in.fd, buf, sizeof buf, row->savedPos);
  int got = textReadPiece(&r, row->lineBuf, len);
  platformClose(in.fd);
  if (got >= 0) row->savedPos = textTell(&r);
  return got;
}

}  // namespace

StepResult readNextLines(bool fastMode) {
  int ended = 0;
  for (int i = 0; i < nodeTable.count; ++i) {
    NodeEntry* row = &nodeTable.rows[i];
    if (row->atEnd) {
      ++ended;
      continue;
    }
    size_t len = 0;
    int got;
    if (fastMode) {
      got = textReadPiece(row->stream, row->lineBuf, &len);
    } else {
      bool reopenFailed = false;
      got = readRowAtSavedPos(row, &len, &reopenFailed);
      if (reopenFailed) {
        if (got < 0) {
          reportFatalCause(Fatal::kCantReopenNodeFile, row->fileName, got);
        } else {
          reportFatal(Fatal::kCantReopenNodeFile, row->fileName);
        }
        return StepResult::kFailed;
      }
    }
    if (got < 0) {
      reportFatalCause(Fatal::kCantReadNodeFile, row->fileName, got);
      return StepResult::kFailed;
    }
    if (got == 0) {
      row->atEnd = 1;
      ++ended;
    } else {
      row->lineLen = len;
    }
  }

  if (ended == nodeTable.count) return StepResult::kAllEnded;
  if (ended > 0) return StepResult::kSomeEnded;
  for (int i = 1; i < nodeTable.count; ++i) {
    const NodeEntry& a = nodeTable.rows[i - 1];
    const NodeEntry& b = nodeTable.rows[i];
    if (a.lineLen != b.lineLen || std::memcmp(a.lineBuf, b.lineBuf, a.lineLen) != 0) {
      return StepResult::kMismatch;
    }
  }
  return StepResult::kMatch;
}
