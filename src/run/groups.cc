#include "run/groups.h"

#include <algorithm>
#include <cstring>

#include "output/output.h"

namespace {

bool sameLine(const NodeEntry& a, const NodeEntry& b) {
  return a.lineLen == b.lineLen && std::memcmp(a.lineBuf, b.lineBuf, a.lineLen) == 0;
}

// Orders lines by length, then bytes: any total order that keeps equal
// lines together will do.
int compareLines(const NodeEntry& a, const NodeEntry& b) {
  if (a.lineLen != b.lineLen) return a.lineLen < b.lineLen ? -1 : 1;
  return std::memcmp(a.lineBuf, b.lineBuf, a.lineLen);
}

void appendNumber(std::string* out, unsigned n) {
  char text[kDecimalLength];
  out->append(text, writeDecimal(n, text));
}

}  // namespace

void groupRows(const NodeEntry* rows, int count, LineGroups* out) {
  out->rows.clear();
  out->groups.clear();
  for (int i = 0; i < count; ++i) {
    if (!rows[i].atEnd) out->rows.push_back(i);
  }
  if (out->rows.empty()) return;
  // Most lines that reach here differ on one node or on all; the common
  // case of one line for all is settled in one pass.
  bool allSame = true;
  for (size_t k = 1; allSame && k < out->rows.size(); ++k) {
    allSame = sameLine(rows[out->rows[0]], rows[out->rows[k]]);
  }
  if (allSame) {
    out->groups.push_back({0, static_cast<int>(out->rows.size())});
    return;
  }
  // Sorted by line, then by table position: each group is one stretch, its
  // rows in table order.
  std::sort(out->rows.begin(), out->rows.end(), [rows](int a, int b) {
    int c = compareLines(rows[a], rows[b]);
    return c != 0 ? c < 0 : a < b;
  });
  int n = static_cast<int>(out->rows.size());
  for (int k = 0; k < n;) {
    int end = k + 1;
    while (end < n && sameLine(rows[out->rows[k]], rows[out->rows[end]])) ++end;
    out->groups.push_back({k, end - k});
    k = end;
  }
  // The lowest node number of each group, taken once, not per comparison.
  // The groups are few next to the rows only when the line differs on few
  // nodes; sorting them is O(g log g) either way.
  std::vector<uint16_t>& lowest = out->lowest;
  lowest.assign(out->groups.size(), 0);
  for (size_t g = 0; g < out->groups.size(); ++g) {
    const LineGroup& group = out->groups[g];
    uint16_t low = rows[out->rows[group.first]].node;
    for (int k = group.first + 1; k < group.first + group.size; ++k) low = std::min(low, rows[out->rows[k]].node);
    lowest[g] = low;
  }
  std::vector<int>& order = out->order;
  order.resize(out->groups.size());
  for (size_t g = 0; g < order.size(); ++g) order[g] = static_cast<int>(g);
  const std::vector<int>& members = out->rows;
  const std::vector<LineGroup>& groups = out->groups;
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    if (groups[a].size != groups[b].size) return groups[a].size > groups[b].size;
    if (lowest[a] != lowest[b]) return lowest[a] < lowest[b];
    return members[groups[a].first] < members[groups[b].first];
  });
  std::vector<LineGroup>& sorted = out->sorted;
  sorted.clear();
  for (int g : order) sorted.push_back(groups[g]);
  out->groups.swap(sorted);
}

void formatNodeList(const std::vector<uint16_t>& ascending, std::string* out) {
  out->clear();
  size_t n = ascending.size();
  for (size_t k = 0; k < n;) {
    size_t end = k + 1;
    while (end < n && ascending[end] == ascending[end - 1] + 1) ++end;
    if (!out->empty()) out->push_back(',');
    appendNumber(out, ascending[k]);
    if (end - k > 1) {
      out->push_back('-');
      appendNumber(out, ascending[end - 1]);
    }
    k = end;
  }
}

void listGroups(const NodeEntry* rows, const LineGroups& groups, std::vector<std::vector<uint16_t>>* lists) {
  lists->resize(groups.groups.size());
  for (size_t g = 0; g < groups.groups.size(); ++g) {
    const LineGroup& group = groups.groups[g];
    std::vector<uint16_t>& nodes = (*lists)[g];
    nodes.clear();
    for (int k = group.first; k < group.first + group.size; ++k) nodes.push_back(rows[groups.rows[k]].node);
    std::sort(nodes.begin(), nodes.end());
  }
}

bool noMajority(const LineGroups& groups) {
  return groups.groups.size() > 1 && groups.groups[1].size == groups.groups[0].size;
}

void listOddNodes(const NodeEntry* rows, const LineGroups& groups, std::vector<uint16_t>* out) {
  out->clear();
  for (size_t g = 1; g < groups.groups.size(); ++g) {
    const LineGroup& group = groups.groups[g];
    for (int k = group.first; k < group.first + group.size; ++k) out->push_back(rows[groups.rows[k]].node);
  }
  std::sort(out->begin(), out->end());
}
