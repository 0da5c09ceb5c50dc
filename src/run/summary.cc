#include "run/summary.h"

namespace {

// Keeps an entry while there is room; returns the kept entry, or null once
// the list is full and the entry is only counted.
SummaryEntry* keep(Summary* s, SummaryEntryKind kind, uint64_t lineNo) {
  if (s->entries.size() >= kMaxSummaryEntries) {
    ++s->omitted;
    return nullptr;
  }
  s->entries.push_back({kind, lineNo, {}});
  return &s->entries.back();
}

}  // namespace

bool isExpectedDifference(std::string_view description) {
  return description.find("(differs per node)") != std::string_view::npos ||
         description.find("(often differs per node)") != std::string_view::npos;
}

std::string_view yesNoMeaning(std::string_view description, std::string_view value) {
  // An empty meaning is "", not a null view: it is written by copying from it.
  if (description.find("(yes/no)") == std::string_view::npos) return "";
  // PCBoard itself reads only -1 as yes; anything but the two values it
  // writes is shown as it is, not guessed at.
  if (value == "-1") return " (yes)";
  if (value == "0") return " (no)";
  return "";
}

void addUnexpected(Summary* s, uint64_t lineNo, const NodeEntry* rows, const LineGroups& groups) {
  ++s->unexpected;
  bool noMajority = groups.groups.size() > 1 && groups.groups[1].size == groups.groups[0].size;
  SummaryEntry* e = keep(s, noMajority ? SummaryEntryKind::kNoMajority : SummaryEntryKind::kOddNodes, lineNo);
  if (e == nullptr || noMajority) return;
  static std::vector<uint16_t> odd;
  odd.clear();
  for (size_t g = 1; g < groups.groups.size(); ++g) {
    const LineGroup& group = groups.groups[g];
    for (int k = group.first; k < group.first + group.size; ++k) odd.push_back(rows[groups.rows[k]].node);
  }
  formatNodeList(&odd, &e->nodes);
}

void addEarlyEnd(Summary* s, uint64_t lineNo, const std::string& endedList) {
  ++s->earlyEnds;
  SummaryEntry* e = keep(s, SummaryEntryKind::kEnded, lineNo);
  if (e != nullptr) e->nodes = endedList;
}

bool summaryFlags(const Summary& s) { return s.unexpected > 0 || s.earlyEnds > 0; }
