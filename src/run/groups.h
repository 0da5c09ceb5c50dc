// The nodes that read a line, grouped by what they read, and node lists as
// the summary report writes them ("1-4,6").
#ifndef NODEDIFF_RUN_GROUPS_H_
#define NODEDIFF_RUN_GROUPS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "nodes/node_table.h"

struct LineGroup {
  int first;  // index of the group's first row in LineGroups::rows
  int size;   // configuration entries in the group
};

struct LineGroups {
  // The row indices of the table that take part, each group's rows together
  // and in table order; a group's first row is its first entry.
  std::vector<int> rows;
  // Largest first; of equal size, lowest node number first; of the same
  // lowest number too, the first entry in the configuration first.
  std::vector<LineGroup> groups;

  // Scratch of groupRows and the listings, kept so that a run of lines
  // allocates only while they grow.
  std::vector<uint16_t> lowest;  // per group: its lowest node number
  std::vector<int> order;        // the groups' order while they are sorted
  std::vector<LineGroup> sorted;
};

// Groups rows[0..count-1] whose file has not ended by their line, compared
// byte for byte. out's storage is reused from call to call, so a run of
// lines allocates only while the groups grow. O(n log n) in the rows.
void groupRows(const NodeEntry* rows, int count, LineGroups* out);

// The node numbers, ascending, each run of consecutive numbers as "a-b",
// separated by ",": 1, 2, 3, 4 and 6 are "1-4,6"; a number given twice is
// written twice (1, 2, 2, 3 are "1-2,2-3"). Replaces *out.
void formatNodeList(const std::vector<uint16_t>& ascending, std::string* out);

// The node numbers of every group of groups, ascending, in the order of the
// groups, into lists (its storage reused).
void listGroups(const NodeEntry* rows, const LineGroups& groups, std::vector<std::vector<uint16_t>>* lists);

// True when two or more groups share the largest size.
bool noMajority(const LineGroups& groups);

// The node numbers of every row outside the largest group, ascending, into *out.
void listOddNodes(const NodeEntry* rows, const LineGroups& groups, std::vector<uint16_t>* out);

#endif  // NODEDIFF_RUN_GROUPS_H_
