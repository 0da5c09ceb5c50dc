// What one step of the line stepper found.
#ifndef NODEDIFF_LINES_STEP_RESULT_H_
#define NODEDIFF_LINES_STEP_RESULT_H_

enum class StepResult {
  kMatch = 0,      // every node read a line, and all lines are equal
  kMismatch = 1,   // every node read a line, and at least two differ
  kAllEnded = 2,   // every node has ended (also when there are none)
  kSomeEnded = 3,  // some nodes, not all, have ended
  kFailed = 4,     // a file error; its message is on standard error
};

#endif  // NODEDIFF_LINES_STEP_RESULT_H_
