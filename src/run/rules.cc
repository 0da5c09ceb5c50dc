#include "run/rules.h"

#include <algorithm>
#include <string_view>

#include "run/describe.h"

namespace {

std::string_view lineOf(const NodeEntry* rows, const LineGroups& groups, int g) {
  const NodeEntry& row = rows[groups.rows[groups.groups[g].first]];
  return {row.lineBuf, row.lineLen};
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSlash(char c) { return c == '\\' || c == '/'; }
char foldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A rooted name or one with a drive and a root: every node that runs it
// reaches the same place. A relative name is resolved in each node's own
// directory, so it names a place of that node's alone.
bool namesAbsolutePlace(std::string_view line) {
  if (!line.empty() && isSlash(line[0])) return true;
  return line.size() >= 3 && isAsciiLetter(line[0]) && line[1] == ':' && isSlash(line[2]);
}

// Orders lines by length, then by bytes with ASCII letters folded.
int compareFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t k = 0; k < a.size(); ++k) {
    char x = foldCase(a[k]);
    char y = foldCase(b[k]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
  }
  return 0;
}

// The number the line holds, blanks and tabs around it dropped, or -1 when
// it holds anything else (a sign, a letter, nothing) or more than a node
// number can be.
long nodeNumberIn(std::string_view line) {
  size_t begin = line.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return -1;
  size_t end = line.find_last_not_of(" \t") + 1;
  long value = 0;
  for (size_t k = begin; k < end; ++k) {
    if (line[k] < '0' || line[k] > '9') return -1;
    value = value * 10 + (line[k] - '0');
    if (value > 65535) return -1;
  }
  return value;
}

void checkNodeNumbers(const NodeEntry* rows, LineGroups* groups, RuleBreaks* out) {
  for (size_t g = 0; g < groups->groups.size(); ++g) {
    long number = nodeNumberIn(lineOf(rows, *groups, static_cast<int>(g)));
    const LineGroup& group = groups->groups[g];
    for (int k = group.first; k < group.first + group.size; ++k) {
      uint16_t node = rows[groups->rows[k]].node;
      if (number != node) out->wrongNumber.push_back(node);
    }
  }
  std::sort(out->wrongNumber.begin(), out->wrongNumber.end());
}

// Groups differ byte for byte; places that differ only in the case of a
// letter are one place all the same, so such groups are taken together.
void checkSharedPlaces(const NodeEntry* rows, LineGroups* groups, RuleBreaks* out) {
  out->places.clear();
  for (size_t g = 0; g < groups->groups.size(); ++g) {
    if (namesAbsolutePlace(lineOf(rows, *groups, static_cast<int>(g)))) out->places.push_back(static_cast<int>(g));
  }
  std::sort(out->places.begin(), out->places.end(), [&](int a, int b) {
    int c = compareFolded(lineOf(rows, *groups, a), lineOf(rows, *groups, b));
    return c != 0 ? c < 0 : a < b;
  });
  size_t n = out->places.size();
  for (size_t k = 0; k < n;) {
    size_t end = k + 1;
    std::string_view place = lineOf(rows, *groups, out->places[k]);
    while (end < n && compareFolded(place, lineOf(rows, *groups, out->places[end])) == 0) ++end;
    int holders = 0;
    for (size_t m = k; m < end; ++m) holders += groups->groups[out->places[m]].size;
    if (holders > 1) {
      std::vector<uint16_t>& nodes = out->shared.emplace_back();
      for (size_t m = k; m < end; ++m) {
        const LineGroup& group = groups->groups[out->places[m]];
        for (int r = group.first; r < group.first + group.size; ++r) nodes.push_back(rows[groups->rows[r]].node);
      }
      std::sort(nodes.begin(), nodes.end());
    }
    k = end;
  }
  // Each place's nodes are one list; a reader takes them by their first node.
  std::stable_sort(out->shared.begin(), out->shared.end(),
            [](const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) { return a.front() < b.front(); });
}

}  // namespace

bool checkRules(unsigned marks, const NodeEntry* rows, LineGroups* groups, RuleBreaks* out) {
  out->wrongNumber.clear();
  out->shared.clear();
  if ((marks & kMarkMustMatch) != 0) checkNodeNumbers(rows, groups, out);
  if ((marks & kMarkOnePerNode) != 0) checkSharedPlaces(rows, groups, out);
  return !out->wrongNumber.empty() || !out->shared.empty();
}
