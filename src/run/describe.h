// The descriptions of the lines of PCBOARD.DAT, from the data file.
#ifndef NODEDIFF_RUN_DESCRIBE_H_
#define NODEDIFF_RUN_DESCRIBE_H_

#include <cstdint>
#include <string_view>

// Line lineNo (from 1) of the data file, which describes that line of
// PCBOARD.DAT: opened, read from its start and closed for every call. A
// line of any length counts as one line, and a longer one is cut to its
// first 255 characters. The text stays valid until the next call. Returns
// "<< can't open data file >>" when it cannot be opened, "<< line not
// documented >>" when it is shorter, and "<< can't read data file >>" when
// a read fails.
std::string_view describeLine(const char* dataPath, uint64_t lineNo);

#endif  // NODEDIFF_RUN_DESCRIBE_H_
