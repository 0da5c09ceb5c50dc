#include "run/compare.h"

#include <cstdint>

#include "lines/line_stepper.h"
#include "output/messages.h"
#include "output/output.h"
#include "run/report.h"

int runCompare(const char* dataPath, bool allLines, bool fastMode) {
  uint64_t lineNo = 0;
  for (;;) {
    // Every result is handled here, so that a result added to StepResult
    // later is a compiler warning until it is.
    switch (readNextLines(fastMode)) {
      case StepResult::kMatch:
        ++lineNo;
        if (allLines) writeLineBlock("Line matches  - line ", lineNo, dataPath);
        break;
      case StepResult::kMismatch:
        ++lineNo;
        writeLineBlock("Line mismatch - line ", lineNo, dataPath);
        break;
      case StepResult::kAllEnded:
        return 0;
      case StepResult::kSomeEnded:
        ++lineNo;
        writeEndBlock(lineNo);
        break;
      case StepResult::kFailed:
        reportAbnormalEnd();
        return 1;
    }
    // Nobody reads a report that cannot be written; stop at once.
    if (outFailed()) {
      reportAbnormalEnd();
      return 1;
    }
  }
}
