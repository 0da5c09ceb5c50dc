// Rows of a node table made from (node, line) pairs, for the tests of the
// units that work on a line's groups.
#ifndef NODEDIFF_RUN_GROUPS_TEST_H_
#define NODEDIFF_RUN_GROUPS_TEST_H_

#include <string>
#include <utility>
#include <vector>

#include "nodes/node_table.h"
#include "run/groups.h"

// Rows of a node table made from (node, line) pairs; a line of "EOF" is a
// node whose file has ended.
struct Rows {
  explicit Rows(const std::vector<std::pair<unsigned, std::string>>& nodes) : lines(nodes.size()) {
    for (size_t i = 0; i < nodes.size(); ++i) {
      NodeEntry row{};
      row.node = static_cast<uint16_t>(nodes[i].first);
      row.atEnd = nodes[i].second == "EOF";
      lines[i] = nodes[i].second;
      row.lineBuf = lines[i].data();
      row.lineLen = lines[i].size();
      rows.push_back(row);
    }
  }
  std::vector<std::string> lines;
  std::vector<NodeEntry> rows;
};

// The groups as "list=line", in their order.
inline std::vector<std::string> grouped(const Rows& r) {
  LineGroups groups;
  groupRows(r.rows.data(), static_cast<int>(r.rows.size()), &groups);
  std::vector<std::vector<uint16_t>> lists;
  listGroups(r.rows.data(), groups, &lists);
  std::vector<std::string> out;
  for (size_t g = 0; g < groups.groups.size(); ++g) {
    const NodeEntry& first = r.rows[groups.rows[groups.groups[g].first]];
    std::string list;
    formatNodeList(lists[g], &list);
    out.push_back(list + "=" + std::string(first.lineBuf, first.lineLen));
  }
  return out;
}

#endif  // NODEDIFF_RUN_GROUPS_TEST_H_
