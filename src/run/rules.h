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
  // The rows that break each rule, by node number; empty when none does.
  // "(must match the configuration)": ascending.
  std::vector<uint16_t> wrongNumber;
  // "(one per node)": the nodes of each place that two or more hold,
  // ascending, the places in the order of their lowest node.
  std::vector<std::vector<uint16_t>> shared;

  // Scratch, kept so that a run of lines allocates only while it grows.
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
