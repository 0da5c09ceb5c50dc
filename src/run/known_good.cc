#include "run/known_good.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "output/output.h"

namespace {

constexpr std::string_view kHeader = "nodediff known-good state 1";
constexpr size_t kReadSize = 256 * 1024;
constexpr size_t kWriteSize = 256 * 1024;
// No record of a state that the program writes is longer: a node list of
// every number and a name of any length the systems take fit many times.
constexpr size_t kMaxRecord = 1 << 20;
constexpr size_t kNumbers = 65536;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number as the writer writes it: decimal digits, no leading zero but in
// "0" itself, at most max. Moves *p past it.
bool takeNumber(const char** p, const char* end, uint64_t max, uint64_t* out) {
  const char* first = *p;
  const char* s = first;
  uint64_t n = 0;
  // Nineteen digits fit in 64 bits whatever they are: the dearer check of
  // every digit is for the numbers longer than that, which no state holds.
  const char* sure = end - s > 19 ? s + 19 : end;
  for (; s != sure; ++s) {
    unsigned digit = static_cast<unsigned char>(*s) - unsigned{'0'};
    if (digit > 9) break;
    n = n * 10 + digit;
  }
  if (s == first || (*first == '0' && s - first > 1)) return false;
  for (; s != end && isDigit(*s); ++s) {
    uint64_t digit = static_cast<uint64_t>(*s - '0');
    if (n > max || n > (max - digit) / 10) return false;
    n = n * 10 + digit;
  }
  if (n > max) return false;
  *p = s;
  *out = n;
  return true;
}

// A text of the format, known when compiled: a few bytes compared in place.
template <size_t N>
bool takeText(const char** p, const char* end, const char (&text)[N]) {
  constexpr size_t size = N - 1;
  if (static_cast<size_t>(end - *p) < size || std::memcmp(*p, text, size) != 0) return false;
  *p += size;
  return true;
}

// A node list as formatNodeList writes it for distinct numbers: ascending
// runs "a" or "a-b" (a < b), separated by ",", each run starting beyond the
// one before it plus one. Into *ranges.
bool parseNodeList(std::string_view list, std::vector<std::pair<uint16_t, uint16_t>>* ranges) {
  ranges->clear();
  const char* p = list.data();
  const char* end = p + list.size();
  for (;;) {
    uint64_t first, last;
    if (!takeNumber(&p, end, kNumbers - 1, &first)) return false;
    last = first;
    if (p != end && *p == '-') {
      ++p;
      if (!takeNumber(&p, end, kNumbers - 1, &last) || last <= first) return false;
    }
    if (!ranges->empty() && first <= static_cast<uint64_t>(ranges->back().second) + 1) return false;
    ranges->push_back({static_cast<uint16_t>(first), static_cast<uint16_t>(last)});
    if (p == end) return true;
    if (*p != ',') return false;
    ++p;
  }
}

void appendNumber(std::string* out, uint64_t n) {
  char text[kDecimalLength];
  out->append(text, writeDecimal(n, text));
}

// The parts of a line record "line N LIST 'VALUE'".
struct LineRecord {
  uint64_t lineNo;
  std::string_view list;
  std::string_view value;
};

bool parseLineRecord(std::string_view record, LineRecord* out) {
  const char* p = record.data();
  const char* end = p + record.size();
  if (!takeText(&p, end, "line ") || !takeNumber(&p, end, UINT64_MAX, &out->lineNo) || out->lineNo == 0 ||
      !takeText(&p, end, " ")) {
    return false;
  }
  const char* list = p;
  while (p != end && *p != ' ') ++p;
  out->list = std::string_view(list, static_cast<size_t>(p - list));
  if (out->list.empty()) return false;
  // The value lies between the quote after the list and the record's last
  // byte, which is a quote too; a line is at most one piece long.
  if (!takeText(&p, end, " '") || p == end || end[-1] != '\'') return false;
  out->value = std::string_view(p, static_cast<size_t>(end - 1 - p));
  return out->value.size() <= kMaxPieceLength;
}

// Expects the record of line lineNo with the node list list next; 0, the
// number after the largest, expects none.
void expectLine(ExpectedRecord* e, uint64_t lineNo, std::string_view list) {
  e->text.clear();
  e->lineNo = lineNo;
  if (lineNo == 0 || list.empty()) return;
  e->text.append("line ");
  appendNumber(&e->text, lineNo);
  e->digitsEnd = e->text.size();
  e->text.push_back(' ');
  e->text.append(list);
  e->text.append(" '");
}

// Expects the line after the expected one, with the same list: its number
// counted up in the text itself.
void expectNext(ExpectedRecord* e) {
  if (e->text.empty()) return;
  if (e->lineNo == UINT64_MAX) {
    e->text.clear();
    return;
  }
  ++e->lineNo;
  size_t k = e->digitsEnd;
  while (k > 5 && e->text[k - 1] == '9') e->text[--k] = '0';
  if (k > 5) {
    ++e->text[k - 1];
  } else {
    e->text.insert(e->text.begin() + 5, '1');
    ++e->digitsEnd;
  }
}

// The record as the expected one, when it begins so: what parseLineRecord
// finds in it, without looking at the number or the list again.
bool takeExpected(const ExpectedRecord& e, std::string_view record, LineRecord* out) {
  size_t n = e.text.size();
  if (n == 0 || record.size() <= n || record.back() != '\'' || std::memcmp(record.data(), e.text.data(), n) != 0) {
    return false;
  }
  out->lineNo = e.lineNo;
  out->list = std::string_view(e.text).substr(e.digitsEnd + 1, n - e.digitsEnd - 3);
  out->value = record.substr(n, record.size() - 1 - n);
  return out->value.size() <= kMaxPieceLength;
}

bool isLineRecord(std::string_view record) { return record.substr(0, 5) == "line "; }

void setBit(std::vector<uint64_t>* bits, unsigned n) { (*bits)[n / 64] |= uint64_t{1} << (n % 64); }
bool hasBit(const std::vector<uint64_t>& bits, unsigned n) { return ((bits[n / 64] >> (n % 64)) & 1) != 0; }
void clearBit(std::vector<uint64_t>* bits, unsigned n) { (*bits)[n / 64] &= ~(uint64_t{1} << (n % 64)); }

// The next record into *record (valid until the next call), its line feed
// removed. Returns 1, 0 at the end of the file, or a status: a file that
// ends inside a record is cut short.
int nextRecordSlow(KnownGoodReader* r, std::string_view* record, KeptStatus* status) {
  r->carry.clear();
  for (;;) {
    if (r->pos < r->len) {
      const char* p = r->block.data() + r->pos;
      size_t left = r->len - r->pos;
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', left));
      if (lf != nullptr) {
        size_t n = static_cast<size_t>(lf - p);
        r->pos += n + 1;
        if (r->carry.empty()) {
          *record = std::string_view(p, n);
        } else {
          r->carry.append(p, n);
          *record = r->carry;
        }
        if (record->size() > kMaxRecord) break;
        return 1;
      }
      r->carry.append(p, left);
      r->pos = r->len;
      if (r->carry.size() > kMaxRecord) break;
    }
    if (r->fileEnded) {
      if (r->carry.empty()) return 0;
      break;
    }
    long got = platformReadAt(r->fd, r->block.data(), r->block.size(), r->nextRead);
    if (got < 0) {
      *status = KeptStatus::kUnreadable;
      r->error = static_cast<int>(got);
      return -1;
    }
    r->nextRead += got;
    r->len = static_cast<size_t>(got);
    r->pos = 0;
    if (got == 0) r->fileEnded = true;
  }
  *status = KeptStatus::kDamaged;
  return -1;
}

// The same, for the record that lies whole in the block, as most do, and
// is taken here without a call.
inline int nextRecord(KnownGoodReader* r, std::string_view* record, KeptStatus* status) {
  if (r->pos < r->len) {
    const char* p = r->block.data() + r->pos;
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', r->len - r->pos));
    if (lf != nullptr && static_cast<size_t>(lf - p) <= kMaxRecord) {
      size_t n = static_cast<size_t>(lf - p);
      r->carry.clear();
      r->pos += n + 1;
      *record = std::string_view(p, n);
      return 1;
    }
  }
  return nextRecordSlow(r, record, status);
}

void seekTo(KnownGoodReader* r, int64_t offset) {
  r->nextRead = offset;
  r->len = 0;
  r->pos = 0;
  r->fileEnded = false;
}

// The file offset of the next record.
int64_t recordOffset(const KnownGoodReader& r) { return r.nextRead - static_cast<int64_t>(r.len - r.pos); }

// Takes the next record as the pending one: a line record, or the end record
// (already checked), which ends the lines. A line that goes back is damage.
KeptStatus takePending(KnownGoodReader* r) {
  std::string_view record;
  KeptStatus status = KeptStatus::kOk;
  int got = nextRecord(r, &record, &status);
  if (got < 0) return status;
  if (got == 0) return KeptStatus::kDamaged;
  if (!isLineRecord(record)) {
    r->atEnd = true;
    return KeptStatus::kOk;
  }
  LineRecord line;
  bool expected = takeExpected(r->expected, record, &line);
  if (!expected && !parseLineRecord(record, &line)) return KeptStatus::kDamaged;
  if (line.lineNo < r->pendingLine) return KeptStatus::kDamaged;
  r->pendingLine = line.lineNo;
  r->pendingList = line.list;
  r->pendingValue = line.value;
  r->pendingEvery = expected || (!r->everyRow.empty() && line.list == r->everyRow);
  if (expected) {
    expectNext(&r->expected);
  } else {
    expectLine(&r->expected, line.lineNo + 1, r->everyRow);
  }
  return KeptStatus::kOk;
}

// The table's node numbers as the check meets them: each number once, in
// ascending order, with the row of its first entry.
struct Numbers {
  const NodeEntry* rows;
  const std::vector<int>* byNumber;
  size_t next = 0;
};

// Reports, as new, every number of the table below limit not reported yet;
// returns the row of the first entry of limit itself, or -1.
int numbersUpTo(Numbers* n, unsigned limit, std::vector<NodeChange>* changes) {
  const std::vector<int>& byNumber = *n->byNumber;
  while (n->next < byNumber.size()) {
    int row = byNumber[n->next];
    unsigned node = n->rows[row].node;
    if (node > limit) return -1;
    while (n->next < byNumber.size() && n->rows[byNumber[n->next]].node == node) ++n->next;
    if (node == limit) return row;
    changes->push_back({static_cast<uint16_t>(node), NodeChangeKind::kNew});
  }
  return -1;
}

// True when every node of ranges has a node record.
bool allKnown(const KnownGoodReader& r, const std::vector<std::pair<uint16_t, uint16_t>>& ranges) {
  for (const auto& [first, last] : ranges) {
    for (unsigned n = first; n <= last; ++n) {
      if (!hasBit(r.known, n)) return false;
    }
  }
  return true;
}

// The nodes of one line's records are each at most once there; seen holds
// those of the current line, cleared when the line changes.
bool markSeen(KnownGoodReader* r, const std::vector<std::pair<uint16_t, uint16_t>>& ranges) {
  for (const auto& [first, last] : ranges) {
    for (unsigned n = first; n <= last; ++n) {
      if (hasBit(r->seen, n)) return false;
      setBit(&r->seen, n);
    }
    r->seenRanges.push_back({first, last});
  }
  return true;
}

void clearSeen(KnownGoodReader* r) {
  for (const auto& [first, last] : r->seenRanges) {
    for (unsigned n = first; n <= last; ++n) clearBit(&r->seen, n);
  }
  r->seenRanges.clear();
}

// The check of the whole file, from its first byte.
KeptStatus checkWhole(KnownGoodReader* r, const NodeEntry* rows, std::vector<NodeChange>* changes) {
  std::string_view record;
  KeptStatus status = KeptStatus::kOk;
  int got = nextRecord(r, &record, &status);
  if (got < 0) return status;
  if (got == 0 || record != kHeader) return KeptStatus::kDamaged;
  Numbers numbers{rows, &r->rowsByNumber};
  uint64_t nodeRecords = 0;
  int64_t previousNode = -1;
  // The node records.
  for (;;) {
    r->linesStart = recordOffset(*r);
    got = nextRecord(r, &record, &status);
    if (got < 0) return status;
    if (got == 0) return KeptStatus::kDamaged;
    if (record.substr(0, 5) != "node ") break;
    const char* p = record.data() + 5;
    const char* end = record.data() + record.size();
    uint64_t node;
    if (!takeNumber(&p, end, kNumbers - 1, &node) || static_cast<int64_t>(node) <= previousNode ||
        !takeText(&p, end, " '") || p == end || end[-1] != '\'') {
      return KeptStatus::kDamaged;
    }
    previousNode = static_cast<int64_t>(node);
    ++nodeRecords;
    setBit(&r->known, static_cast<unsigned>(node));
    std::string_view name(p, static_cast<size_t>(end - 1 - p));
    int row = numbersUpTo(&numbers, static_cast<unsigned>(node), changes);
    if (row < 0) {
      changes->push_back({static_cast<uint16_t>(node), NodeChangeKind::kGone});
    } else if (name != rows[row].fileName) {
      changes->push_back({static_cast<uint16_t>(node), NodeChangeKind::kOtherFile});
    }
  }
  numbersUpTo(&numbers, kNumbers, changes);
  // The line records, each line's in the order of groups: most nodes
  // first, of equal size the lowest node first.
  uint64_t lastLine = 0;
  uint64_t size = 0;
  unsigned lowest = 0;
  LineRecord line;
  // The first record of a line cannot repeat a node of its own list, which
  // ascends: its nodes are marked as seen only once a second record comes.
  bool firstUnmarked = false;
  expectLine(&r->expected, 0, {});
  while (isLineRecord(record)) {
    bool expected = takeExpected(r->expected, record, &line);
    if (!expected && (!parseLineRecord(record, &line) || line.lineNo < lastLine)) return KeptStatus::kDamaged;
    bool newLine = line.lineNo != lastLine;
    if (newLine) {
      clearSeen(r);
    } else if (firstUnmarked) {
      if (!markSeen(r, r->lastRanges)) return KeptStatus::kDamaged;
      firstUnmarked = false;
    }
    if (!expected && line.list != r->lastList) {
      if (!parseNodeList(line.list, &r->lastRanges) || !allKnown(*r, r->lastRanges)) return KeptStatus::kDamaged;
      r->lastList.assign(line.list);
      r->lastNodes = 0;
      for (const auto& [first, last] : r->lastRanges) r->lastNodes += static_cast<uint64_t>(last - first) + 1;
    }
    uint64_t nodes = r->lastNodes;
    unsigned first = r->lastRanges[0].first;
    if (!newLine && (nodes > size || (nodes == size && first < lowest))) return KeptStatus::kDamaged;
    if (newLine) {
      firstUnmarked = true;
    } else if (!markSeen(r, r->lastRanges)) {
      return KeptStatus::kDamaged;
    }
    lastLine = line.lineNo;
    size = nodes;
    lowest = first;
    if (expected) {
      expectNext(&r->expected);
    } else {
      expectLine(&r->expected, lastLine + 1, r->lastList);
    }
    got = nextRecord(r, &record, &status);
    if (got < 0) return status;
    if (got == 0) return KeptStatus::kDamaged;
  }
  clearSeen(r);
  // The end record, and nothing after it.
  const char* p = record.data();
  const char* end = p + record.size();
  uint64_t nodes, lines;
  if (!takeText(&p, end, "end ") || !takeNumber(&p, end, UINT64_MAX, &nodes) || !takeText(&p, end, " nodes ") ||
      !takeNumber(&p, end, UINT64_MAX, &lines) || !takeText(&p, end, " lines") || p != end ||
      nodes != nodeRecords || lines != lastLine) {
    return KeptStatus::kDamaged;
  }
  got = nextRecord(r, &record, &status);
  if (got < 0) return status;
  return got == 0 ? KeptStatus::kOk : KeptStatus::kDamaged;
}

void flushSome(KnownGoodWriter* w, size_t atLeast) {
  if (w->buf.size() < atLeast) return;
  if (!w->failed) {
    int code = platformWriteFile(w->fd, w->buf.data(), w->buf.size());
    if (code != 0) {
      w->failed = true;
      w->error = code;
    }
  }
  w->buf.clear();
}

}  // namespace

std::string knownGoodBackup(const std::string& statePath) {
  size_t n = statePath.size();
  auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
  if (n >= 4 && statePath[n - 4] == '.' && lower(statePath[n - 3]) == 's' && lower(statePath[n - 2]) == 'a' &&
      lower(statePath[n - 1]) == 'v') {
    std::string backup = statePath;
    backup[n - 3] = statePath[n - 3] == 'S' ? 'B' : 'b';
    backup[n - 1] = statePath[n - 1] == 'V' ? 'K' : 'k';
    return backup;
  }
  return statePath + ".bak";
}

InputStatus openKnownGood(const char* path, RunInput* in) { return openRunInput(path, InputOpen::kFirst, in); }

int knownGoodBackupId(const char* path, PlatformFileId* id) {
  int fd = platformOpenRead(path, id);
  if (fd < 0) return 1;
  platformClose(fd);
  return 0;
}

KeptStatus startReading(KnownGoodReader* r, int fd, const NodeEntry* rows, int count,
                        std::vector<NodeChange>* changes) {
  r->fd = fd;
  r->block.resize(kReadSize);
  r->known.assign(kNumbers / 64, 0);
  r->seen.assign(kNumbers / 64, 0);
  r->lastList.clear();
  r->rowsByNumber.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) r->rowsByNumber[static_cast<size_t>(i)] = i;
  std::stable_sort(r->rowsByNumber.begin(), r->rowsByNumber.end(),
                   [rows](int a, int b) { return rows[a].node < rows[b].node; });
  changes->clear();
  seekTo(r, 0);
  KeptStatus status = checkWhole(r, rows, changes);
  if (status != KeptStatus::kOk) return status;
  r->takesPart.assign(static_cast<size_t>(count), 0);
  bool everyRowOnce = true;
  std::vector<uint16_t> numbers;
  for (int i = 0; i < count; ++i) {
    r->takesPart[static_cast<size_t>(i)] = hasBit(r->known, rows[i].node) ? 1 : 0;
    everyRowOnce = everyRowOnce && r->takesPart[static_cast<size_t>(i)] != 0;
    numbers.push_back(rows[i].node);
  }
  for (size_t k = 1; everyRowOnce && k < r->rowsByNumber.size(); ++k) {
    everyRowOnce = rows[r->rowsByNumber[k]].node != rows[r->rowsByNumber[k - 1]].node;
  }
  r->everyRow.clear();
  if (everyRowOnce) {
    std::sort(numbers.begin(), numbers.end());
    formatNodeList(numbers, &r->everyRow);
  }
  // In step with the compare from the first line record on.
  seekTo(r, r->linesStart);
  expectLine(&r->expected, 1, r->everyRow);
  r->pendingLine = 0;
  r->atEnd = false;
  return takePending(r);
}

KeptStatus readKeptLine(KnownGoodReader* r, uint64_t lineNo, const NodeEntry* rows, int count,
                        const std::string_view* now, KeptLine* out) {
  out->count = 0;
  out->everyRow = false;
  out->asNow = false;
  bool firstAsNow = false;
  // Most lines are one record for every row, its value the one all rows
  // have now: told in the block itself, nothing copied.
  if (now != nullptr && !r->atEnd && r->pendingLine == lineNo && r->pendingEvery && r->pendingValue == *now) {
    KeptStatus status = takePending(r);
    if (status != KeptStatus::kOk) return status;
    if (r->atEnd || r->pendingLine != lineNo) {
      out->count = 1;
      out->everyRow = true;
      out->asNow = true;
      return KeptStatus::kOk;
    }
    firstAsNow = true;
  }
  out->valueOfRow.assign(static_cast<size_t>(count), firstAsNow ? 0 : -1);
  if (firstAsNow) {
    if (out->values.empty()) out->values.emplace_back();
    out->values[0].assign(*now);
    out->count = 1;
  }
  while (!r->atEnd && r->pendingLine <= lineNo) {
    if (r->pendingLine == lineNo) {
      if (out->values.size() <= out->count) out->values.emplace_back();
      // The record lies in the read buffer only until the next one is read.
      out->values[out->count].assign(r->pendingValue);
      int index = static_cast<int>(out->count++);
      if (r->pendingEvery) {
        std::fill(out->valueOfRow.begin(), out->valueOfRow.end(), index);
        out->everyRow = out->count == 1;
      } else {
        if (!parseNodeList(r->pendingList, &r->ranges)) return KeptStatus::kDamaged;
        // Both the ranges and the rows by number ascend: one walk.
        size_t k = 0;
        const std::vector<int>& byNumber = r->rowsByNumber;
        for (const auto& [first, last] : r->ranges) {
          while (k < byNumber.size() && rows[byNumber[k]].node < first) ++k;
          for (; k < byNumber.size() && rows[byNumber[k]].node <= last; ++k) {
            out->valueOfRow[static_cast<size_t>(byNumber[k])] = index;
          }
        }
      }
    }
    KeptStatus status = takePending(r);
    if (status != KeptStatus::kOk) return status;
  }
  return KeptStatus::kOk;
}

void stopReading(KnownGoodReader* r) {
  if (r->fd >= 0) platformClose(r->fd);
  r->fd = -1;
}

void startKeeping(KnownGoodWriter* w, const char* statePath, const NodeEntry* rows, int count) {
  w->fd = platformCreateBeside(statePath, &w->newPath);
  w->failed = w->fd < 0;
  w->error = w->fd < 0 ? w->fd : 0;
  // A name that could not be made is not this run's to remove.
  if (w->failed) w->newPath.clear();
  w->buf.reserve(kWriteSize + kMaxPieceLength * 2);
  w->buf.append(kHeader);
  w->buf.push_back('\n');
  std::vector<int> byNumber(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) byNumber[static_cast<size_t>(i)] = i;
  std::stable_sort(byNumber.begin(), byNumber.end(), [rows](int a, int b) { return rows[a].node < rows[b].node; });
  std::vector<uint16_t> numbers;
  for (int i = 0; i < count; ++i) numbers.push_back(rows[i].node);
  std::sort(numbers.begin(), numbers.end());
  formatNodeList(numbers, &w->everyRow);
  w->rows = count;
  for (size_t k = 0; k < byNumber.size(); ++k) {
    const NodeEntry& row = rows[byNumber[k]];
    // A number used twice is kept by its first entry.
    if (k > 0 && rows[byNumber[k - 1]].node == row.node) continue;
    w->buf.append("node ");
    appendNumber(&w->buf, row.node);
    w->buf.append(" '");
    w->buf.append(row.fileName);
    w->buf.append("'\n");
    ++w->nodes;
    flushSome(w, kWriteSize);
  }
}

void keepLine(KnownGoodWriter* w, uint64_t lineNo, const NodeEntry* rows, const LineGroups& groups,
              const std::vector<std::vector<uint16_t>>& lists) {
  if (w->failed) return;
  for (size_t g = 0; g < groups.groups.size(); ++g) {
    const NodeEntry& row = rows[groups.rows[static_cast<size_t>(groups.groups[g].first)]];
    w->buf.append("line ");
    appendNumber(&w->buf, lineNo);
    w->buf.push_back(' ');
    formatNodeList(lists[g], &w->list);
    w->buf.append(w->list);
    w->buf.append(" '");
    w->buf.append(row.lineBuf, row.lineLen);
    w->buf.append("'\n");
    w->lastLine = lineNo;
    flushSome(w, kWriteSize);
  }
}

void keepSharedLine(KnownGoodWriter* w, uint64_t lineNo, const NodeEntry& row) {
  if (w->failed || w->rows == 0) return;
  // Most lines follow one that all rows shared too: the text made for it,
  // its number counted up.
  if (w->shared.text.empty() || w->shared.lineNo != lineNo) expectLine(&w->shared, lineNo, w->everyRow);
  w->buf.append(w->shared.text);
  expectNext(&w->shared);
  w->buf.append(row.lineBuf, row.lineLen);
  w->buf.append("'\n");
  w->lastLine = lineNo;
  flushSome(w, kWriteSize);
}

int finishKeeping(KnownGoodWriter* w, const char* statePath, const char* backupPath) {
  w->buf.append("end ");
  appendNumber(&w->buf, static_cast<uint64_t>(w->nodes));
  w->buf.append(" nodes ");
  appendNumber(&w->buf, w->lastLine);
  w->buf.append(" lines\n");
  flushSome(w, 0);
  if (w->failed) {
    abandonKeeping(w);
    return w->error < 0 ? w->error : -EIO;
  }
  // The new state whole on the disk, then in the state's place: a step
  // that must follow the flush and come before the state is replaced goes
  // between the two.
  int fd = w->fd;
  w->fd = -1;
  if (int code = platformFinishNew(fd, w->newPath.c_str()); code != 0) {
    w->newPath.clear();
    return code;
  }
  if (int code = platformReplaceFile(w->newPath.c_str(), statePath, backupPath); code != 0) {
    w->newPath.clear();
    return code;
  }
  w->newPath.clear();
  return 0;
}

void abandonKeeping(KnownGoodWriter* w) {
  if (w->fd >= 0 || !w->newPath.empty()) platformDiscardNew(w->fd, w->newPath.c_str());
  w->fd = -1;
  w->newPath.clear();
}
