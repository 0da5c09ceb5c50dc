// The rules that the data file's markers set for a line, decided on the
// line's groups: a node's own number, and a place that no two nodes share.
#ifndef NODEDIFF_RUN_RULES_H_
#define NODEDIFF_RUN_RULES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "nodes/node_table.h"
#include "run/groups.h"

struct RuleBreaks {
  // The node lists of the rows that break each rule; empty when none does.
  std::string wrongNumber;  // "(must match the configuration)"
  std::string shared;       // "(one per node)"

  // Scratch, kept so that a run of lines allocates only while it grows.
  std::vector<uint16_t> nodes;
  std::vector<int> places;  // the groups whose line names an absolute place
};

// Checks the rules that marks (LineMarker bits) name against the groups
// that groupRows gave for rows: under kMarkMustMatch a row's line must be
// its node number (decimal digits, blanks and tabs around them allowed);
// under kMarkOnePerNode no two rows may hold one absolute place, compared
// without the case of ASCII letters. Fills *out and returns true when any
// row breaks a rule.
bool checkRules(unsigned marks, const NodeEntry* rows, LineGroups* groups, RuleBreaks* out);

#endif  // NODEDIFF_RUN_RULES_H_
