// The descriptions of the lines of PCBOARD.DAT, from the data file, and the
// markers in them that the summary report acts on.
#ifndef NODEDIFF_RUN_DESCRIBE_H_
#define NODEDIFF_RUN_DESCRIBE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Line lineNo (from 1) of the data file, which describes that line of
// PCBOARD.DAT: opened, read from its start and closed for every call. A
// line of any length counts as one line, and a longer one is cut to its
// first 255 characters. The text stays valid until the next call. Returns
// "<< can't open data file >>" when it cannot be opened or has become
// standard output's or standard error's file (not read then), "<< line not
// documented >>" when it is shorter, and "<< can't read data file >>" when
// a read fails.
std::string_view describeLine(const char* dataPath, uint64_t lineNo);

// The markers a description carries, each written exactly so.
enum LineMarker : unsigned {
  kMarkPerNode = 1,      // "(differs per node)" or "(often differs per node)"
  kMarkOnePerNode = 2,   // "(one per node)": no two nodes may share a value
  kMarkMustMatch = 4,    // "(must match the configuration)": the node's own number
  kMarkVersionEnd = 8,   // "(V ends here)": the last line of version V
  kMarkYesNo = 16,       // "(yes/no)": -1 and 0 are shown with their meaning
};

// Any of the first three makes a difference at the line expected.
inline constexpr unsigned kMarksExpected = kMarkPerNode | kMarkOnePerNode | kMarkMustMatch;

struct MarkedLine {
  uint64_t lineNo;
  unsigned marks;       // LineMarker bits, never 0
  std::string version;  // V of the first "(V ends here)"; empty without one
};

// The markers of description (as the report shows it), and V of its first
// version-end marker into *version when it has one.
unsigned findMarkers(std::string_view description, std::string* version);

// What the value of a line whose marks (LineMarker bits) hold kMarkYesNo
// means: "yes" when it is exactly "-1", "no" when it is exactly "0", and
// nothing for any other value, or for a line without the marker. Only the
// meaning is told; whether a difference is expected is not its business.
std::string_view yesNoMeaning(unsigned marks, std::string_view value);

// The marked lines of the data file, and why it could not be read.
struct MarkedLines {
  std::vector<MarkedLine> lines;  // in line order
  int error = 0;                  // the negative code of a failed open or read, else 0
};

// The lines of the data file at dataPath that carry a marker, in line order:
// read once, so that a line's markers are known also where its nodes agree,
// and kept only for those lines, so that memory grows with the marked lines
// alone. A data file that cannot be opened or read, also part way, has none,
// and out->error tells why; so has one that is standard output's or
// standard error's file, for which nothing more is told.
void loadMarkedLines(const char* dataPath, MarkedLines* out);

#endif  // NODEDIFF_RUN_DESCRIBE_H_
