// What the summary compare finds, as data: handed to the owner of the report
// form (report_form.h), which has each finding formatted by the writer of
// that form alone; the compare only tells what it found.
#ifndef NODEDIFF_RUN_FINDINGS_H_
#define NODEDIFF_RUN_FINDINGS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nodes/node_table.h"
#include "run/groups.h"
#include "run/rules.h"

// A problem of the configuration itself, found after the load. Node lists
// are ascending.
struct ConfigFinding {
  ConfigProblemKind kind = ConfigProblemKind::kNumberRepeated;
  unsigned number = 0;                                // kNumberRepeated: the number; kUnopened: the node
  const std::vector<uint64_t>* configLines = nullptr;  // kNumberRepeated: where its entries begin
  const std::vector<uint16_t>* nodes = nullptr;        // kOneFile: the entries' nodes
  std::string_view file;                              // kOneFile, kUnopened, kDataFile: the file, as listed
  std::string_view reason;                            // kUnopened, kDataFile: why it could not be read
};

// The line at which the nodes of ended ended while those of reading read on.
struct EndFinding {
  uint64_t lineNo;
  const std::vector<uint16_t>* ended;    // ascending
  const std::vector<uint16_t>* reading;  // ascending
  std::string_view version;              // the version whose last line is lineNo - 1, or empty
};

enum class LineKind {
  kMatch,       // the nodes agree (shown under -a)
  kExpected,    // they differ where the data file expects it (shown under -a)
  kUnexpected,  // they differ where it does not
  kConflict,    // a rule of the line's markers is broken, whether they differ or not
};

// A line to be shown, with its groups in their order.
struct LineFinding {
  LineKind kind;
  uint64_t lineNo;
  std::string_view description;
  unsigned marks;  // the line's LineMarker bits
  const NodeEntry* rows;
  const LineGroups* groups;
  const std::vector<std::vector<uint16_t>>* lists;  // per group: its nodes, ascending
  const std::vector<uint16_t>* odd;                 // kUnexpected: outside the largest group; empty without one
  const RuleBreaks* breaks;                         // kConflict
};

// What a line has drifted from the known-good state: for every pair of a
// value now and a value then, the drifted nodes that share it, in the order
// of groups. A value that is not there (no line now, or none then) is absent.
struct DriftValue {
  bool present = false;
  std::string text;
};
struct DriftPair {
  std::vector<uint16_t> nodes;  // ascending
  DriftValue now;
  DriftValue then;
};
struct LineDrift {
  uint64_t lineNo = 0;
  std::string_view description;
  unsigned marks = 0;            // the line's LineMarker bits
  size_t count = 0;              // pairs in use
  std::vector<DriftPair> pairs;  // [0, count); storage reused from line to line
};

#endif  // NODEDIFF_RUN_FINDINGS_H_
