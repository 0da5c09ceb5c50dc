/*
 * Turns each finding of the compare into a count and, while there is room, an entry for the
 * closing list. The add functions raise their counter before they ask keep for an entry, so the
 * totals stay exact when the list is full and keep returns null. summaryFlags judges by the
 * counters alone, not by the entries.
 */
#include "run/summary.h"

namespace {

// Keeps an entry while there is room; returns the kept entry, or null once
// the list is full and the entry is only counted.
SummaryEntry* keep(Summary* s, SummaryEntryKind kind, uint64_t lineNo) {
  if (s->entries.size() >= kMaxSummaryEntries) {
    ++s->omitted;
    return nullptr;
  }
  // The pointer returned holds only until the next entry is added, which may move the vector's
  // storage; callers fill the entry at once.
  SummaryEntry& e = s->entries.emplace_back();
  e.kind = kind;
  e.lineNo = lineNo;
  return &e;
}

}  // namespace

void addRepeatedNumber(Summary* s, unsigned number, const std::vector<uint64_t>& configLines) {
  ++s->configProblems;
  SummaryEntry* e = keep(s, SummaryEntryKind::kNumberRepeated, 0);
  if (e == nullptr) return;
  e->number = number;
  e->configLines = configLines;
}

void addOneFile(Summary* s, const std::vector<uint16_t>& nodes) {
  ++s->configProblems;
  SummaryEntry* e = keep(s, SummaryEntryKind::kOneFile, 0);
  if (e != nullptr) e->nodes = nodes;
}

void addUnreadable(Summary* s, SummaryEntryKind kind, unsigned number, std::string_view file,
                   std::string_view reason) {
  ++s->configProblems;
  // Set before room is asked for, so a full list cannot hide that the check is incomplete.
  s->incomplete = true;
  SummaryEntry* e = keep(s, kind, 0);
  if (e == nullptr) return;
  e->number = number;
  e->file = file;
  e->reason = reason;
}

void addUnexpected(Summary* s, uint64_t lineNo, const std::vector<uint16_t>& oddNodes) {
  ++s->unexpected;
  SummaryEntry* e = keep(s, oddNodes.empty() ? SummaryEntryKind::kNoMajority : SummaryEntryKind::kOddNodes, lineNo);
  if (e != nullptr) e->nodes = oddNodes;
}

void addEarlyEnd(Summary* s, uint64_t lineNo, const std::vector<uint16_t>& ended,
                 const std::vector<uint16_t>& reading, std::string_view version) {
  ++s->earlyEnds;
  SummaryEntry* e = keep(s, SummaryEntryKind::kEnded, lineNo);
  if (e == nullptr) return;
  e->nodes = ended;
  e->reading = reading;
  e->version = version;
}

void addConflict(Summary* s, uint64_t lineNo, const std::vector<uint16_t>& wrongNumber,
                 const std::vector<std::vector<uint16_t>>& shared) {
  // A line counts once here but can add two entries, one for each rule it breaks. With 99 entries
  // held, the first is kept and the second only raises omitted.
  ++s->conflicts;
  if (!wrongNumber.empty()) {
    SummaryEntry* e = keep(s, SummaryEntryKind::kWrongNumber, lineNo);
    if (e != nullptr) e->nodes = wrongNumber;
  }
  if (!shared.empty()) {
    SummaryEntry* e = keep(s, SummaryEntryKind::kShared, lineNo);
    if (e != nullptr) e->places = shared;
  }
}

void addNodeChange(Summary* s, SummaryEntryKind kind, unsigned number) {
  // Node changes and drifted lines share this counter: two changes and three drifted lines make 5.
  ++s->drift;
  SummaryEntry* e = keep(s, kind, 0);
  if (e != nullptr) e->number = number;
}

void addDrift(Summary* s, uint64_t lineNo, const std::vector<uint16_t>& drifted) {
  ++s->drift;
  SummaryEntry* e = keep(s, SummaryEntryKind::kDrifted, lineNo);
  if (e != nullptr) e->nodes = drifted;
}

bool summaryFlags(const Summary& s) {
  // Expected differences do not flag. The incomplete mark needs no test of its own here, since
  // addUnreadable raises configProblems along with it.
  return s.unexpected > 0 || s.earlyEnds > 0 || s.conflicts > 0 || s.configProblems > 0 || s.drift > 0;
}
