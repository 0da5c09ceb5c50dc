// Advancing every node's file by one line, in lock step.
#ifndef NODEDIFF_LINES_LINE_STEPPER_H_
#define NODEDIFF_LINES_LINE_STEPPER_H_

#include "lines/step_result.h"

// Reads the next line of every node in nodeTable that has not ended into its
// lineBuf, marks the nodes whose file ends now, and classifies the step.
// Lines are compared only while no node has ended; after every step,
// kSomeEnded included, each row that has not ended holds the line it has
// just read, so that a report can compare those rows among themselves.
// fastMode must be what loadNodeConfig was given: fast mode reads the open
// streams, normal mode opens each file at its saved position, reads one line
// and closes it.
// Returns kFailed after a "Fatal error - " message on standard error; the
// rows not yet visited in that step are left as they were.
StepResult readNextLines(bool fastMode);

#endif  // NODEDIFF_LINES_LINE_STEPPER_H_
