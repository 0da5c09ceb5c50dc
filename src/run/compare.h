// The compare loop.
#ifndef NODEDIFF_RUN_COMPARE_H_
#define NODEDIFF_RUN_COMPARE_H_

// Steps every node file from the first line to the end of the longest and
// writes a block for every mismatch, for every match too when allLines is
// set, and for every line at which some files have ended. Returns 0 when
// every file has ended, or 1 after its messages on standard error.
int runCompare(const char* dataPath, bool allLines, bool fastMode);

#endif  // NODEDIFF_RUN_COMPARE_H_
