// The compare loop and its report.
#ifndef NODEDIFF_RUN_COMPARE_H_
#define NODEDIFF_RUN_COMPARE_H_

#include <cstdint>
#include <string_view>

// Steps every node file from the first line to the end of the longest and
// writes a block for every mismatch, for every match too when allLines is
// set, and for every line at which some files have ended. Returns 0 when
// every file has ended, or 1 after its messages on standard error.
int runCompare(const char* dataPath, bool allLines, bool fastMode);

// Line lineNo (from 1) of the data file, which describes that line of
// PCBOARD.DAT: opened, read from its start and closed for every call. The
// text stays valid until the next call. Returns "<< can't open data file >>"
// when it cannot be opened, "<< line not documented >>" when it is shorter,
// and "<< can't read data file >>" when a read fails.
std::string_view describeLine(const char* dataPath, uint64_t lineNo);

#endif  // NODEDIFF_RUN_COMPARE_H_
