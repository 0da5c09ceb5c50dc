#include "run/known_good.h"

#include <algorithm>
#include <cstring>

#include "output/output.h"

namespace {

constexpr std::string_view kHeader = "nodediff known-good state 1";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr size_t kReadSize = 256 * 1024;
constexpr size_t kWriteSize = 256 * 1024;
// No record of a state that the program writes is longer: a node list of
// every number and a name of any length the systems take fit many times.
constexpr size_t kMaxRecord = 1 << 20;
constexpr size_t kNumbers = 65536;

using Ranges = std::vector<std::pair<uint16_t, uint16_t>>;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number as the writer writes it: decimal digits, no leading zero but in
// "0" itself, at most max. Moves *p past it.
bool takeNumber(const char** p, const char* end, uint64_t max, uint64_t* out) {
  const char* s = *p;
  uint64_t n = 0;
  for (; s != end && isDigit(*s); ++s) {
    uint64_t digit = static_cast<uint64_t>(*s - '0');
    if (n > (max - digit) / 10) return false;
    n = n * 10 + digit;
  }
  if (s == *p || (**p == '0' && s - *p > 1)) return false;
  *p = s;
  *out = n;
  return true;
}

// A text of the format, known when compiled.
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
bool parseNodeList(const char* p, const char* end, Ranges* ranges) {
  ranges->clear();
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

enum class RecordKind { kHeader, kNode, kLine, kEnd };

// One record of the format:
//   header  nodediff known-good state 1
//   node    node NUMBER 'NAME'           number, text
//   line    line NUMBER LIST 'VALUE'     number, ranges, text
//   end     end NODES nodes LINES lines  number (NODES), lines
// text points into the record.
struct Record {
  RecordKind kind = RecordKind::kHeader;
  uint64_t number = 0;
  uint64_t lines = 0;
  std::string_view text;
};

// The one reading of the format: false for a record that is none of it.
bool parseRecord(std::string_view record, Record* out, Ranges* ranges) {
  const char* p = record.data();
  const char* end = p + record.size();
  if (std::memchr(p, '\r', record.size()) != nullptr) return false;
  // A quoted text runs from the quote after its number or list to the
  // record's last byte, which is a quote too.
  auto quoted = [&]() {
    if (!takeText(&p, end, " '") || p == end || end[-1] != '\'') return false;
    out->text = std::string_view(p, static_cast<size_t>(end - 1 - p));
    return true;
  };
  if (takeText(&p, end, "line ")) {
    out->kind = RecordKind::kLine;
    if (!takeNumber(&p, end, UINT64_MAX, &out->number) || out->number == 0 || !takeText(&p, end, " ")) return false;
    const char* list = p;
    while (p != end && *p != ' ') ++p;
    return parseNodeList(list, p, ranges) && quoted() && out->text.size() <= kMaxPieceLength;
  }
  if (takeText(&p, end, "node ")) {
    out->kind = RecordKind::kNode;
    return takeNumber(&p, end, kNumbers - 1, &out->number) && quoted();
  }
  if (takeText(&p, end, "end ")) {
    out->kind = RecordKind::kEnd;
    return takeNumber(&p, end, UINT64_MAX, &out->number) && takeText(&p, end, " nodes ") &&
           takeNumber(&p, end, UINT64_MAX, &out->lines) && takeText(&p, end, " lines") && p == end;
  }
  out->kind = RecordKind::kHeader;
  return record == kHeader;
}

// The digest of the bytes read, a word at a time: not a defence against
// anyone, only a way to tell two readings of a file apart.
uint64_t mix(uint64_t h, uint64_t word) {
  h = (h ^ word) * 0x9E3779B97F4A7C15u;
  return h ^ (h >> 29);
}

uint64_t digestOf(uint64_t h, std::string_view bytes) {
  const char* p = bytes.data();
  size_t n = bytes.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    h = mix(h, word);
  }
  uint64_t tail = 0;
  std::memcpy(&tail, p, n);
  return mix(mix(h, tail), bytes.size());
}

// The bits of word w that lie in [first, last].
uint64_t maskOf(unsigned w, unsigned first, unsigned last) {
  unsigned low = w == first / 64 ? first % 64 : 0;
  unsigned high = w == last / 64 ? last % 64 : 63;
  return (~uint64_t{0} >> (63 - high)) & (~uint64_t{0} << low);
}

bool allSet(const std::vector<uint64_t>& bits, unsigned first, unsigned last) {
  for (unsigned w = first / 64; w <= last / 64; ++w) {
    uint64_t m = maskOf(w, first, last);
    if ((bits[w] & m) != m) return false;
  }
  return true;
}

bool noneSet(const std::vector<uint64_t>& bits, unsigned first, unsigned last) {
  for (unsigned w = first / 64; w <= last / 64; ++w) {
    if ((bits[w] & maskOf(w, first, last)) != 0) return false;
  }
  return true;
}

void setRange(std::vector<uint64_t>* bits, unsigned first, unsigned last, bool on) {
  for (unsigned w = first / 64; w <= last / 64; ++w) {
    uint64_t m = maskOf(w, first, last);
    (*bits)[w] = on ? (*bits)[w] | m : (*bits)[w] & ~m;
  }
}

}  // namespace

struct KnownGoodReader {
  int fd = -1;
  int error = 0;  // after kUnreadable: the negative code of the read that failed
  // The read buffer and where in the file it stands.
  std::vector<char> block;
  size_t len = 0;
  size_t pos = 0;
  int64_t nextRead = 0;
  bool fileEnded = false;
  bool atStart = true;  // no record read yet
  std::string carry;    // a record that runs over the end of the block
  // The digest of the records read since the first byte, and the one the
  // check took of the whole file.
  uint64_t digest = 0;
  uint64_t checked = 0;
  // Found by the check: which node numbers the state has (a bit per
  // number), which rows take part and how many.
  std::vector<uint64_t> known;
  std::vector<char> takesPart;
  int partRows = 0;
  // The table's rows ordered by node number.
  std::vector<int> rowsByNumber;
  // The next line record not yet taken in step, and its nodes; atEnd once
  // the end record has been read.
  Record pending;
  Ranges ranges;
  bool atEnd = false;
  // The check's scratch: the nodes of the current line's records.
  std::vector<uint64_t> seen;
  Ranges seenRanges;
};

namespace {

void rewind(KnownGoodReader* r) {
  r->nextRead = 0;
  r->len = 0;
  r->pos = 0;
  r->fileEnded = false;
  r->atStart = true;
  r->digest = 0;
}

// The next record into *record (valid until the next call), its LF and a CR
// before it removed, and a byte-order mark before the first. Returns 1, 0 at
// the end of the file, or -1 with *status: a file that ends inside a record
// is cut short.
int nextRecord(KnownGoodReader* r, std::string_view* record, KeptStatus* status) {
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
        r->digest = digestOf(r->digest, *record);
        if (!record->empty() && record->back() == '\r') record->remove_suffix(1);
        if (r->atStart && record->substr(0, kByteOrderMark.size()) == kByteOrderMark) {
          record->remove_prefix(kByteOrderMark.size());
        }
        r->atStart = false;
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

// The next record, parsed into *out (its nodes into r->ranges). Returns as
// nextRecord does; a record that is not the format is damage.
int readRecord(KnownGoodReader* r, Record* out, KeptStatus* status) {
  std::string_view record;
  int got = nextRecord(r, &record, status);
  if (got <= 0) return got;
  if (parseRecord(record, out, &r->ranges)) return 1;
  *status = KeptStatus::kDamaged;
  return -1;
}

// The next record as it must come: one there, or damage.
KeptStatus expectRecord(KnownGoodReader* r, Record* out) {
  KeptStatus status = KeptStatus::kOk;
  int got = readRecord(r, out, &status);
  return got < 0 ? status : got == 0 ? KeptStatus::kDamaged : KeptStatus::kOk;
}

// The end of the file after the end record; the bytes read must be those
// the check read.
KeptStatus expectFileEnd(KnownGoodReader* r) {
  Record after;
  KeptStatus status = KeptStatus::kOk;
  int got = readRecord(r, &after, &status);
  if (got < 0) return status;
  return got == 0 ? KeptStatus::kOk : KeptStatus::kDamaged;
}

// Takes the next line record in step as the pending one, passing over the
// header and the node records before the first; the end record ends the
// lines, where the digest must be the check's. A line that goes back is
// damage.
KeptStatus takePending(KnownGoodReader* r) {
  uint64_t before = r->pending.kind == RecordKind::kLine ? r->pending.number : 0;
  for (;;) {
    KeptStatus status = expectRecord(r, &r->pending);
    if (status != KeptStatus::kOk) return status;
    switch (r->pending.kind) {
      case RecordKind::kLine:
        return r->pending.number < before ? KeptStatus::kDamaged : KeptStatus::kOk;
      case RecordKind::kEnd:
        r->atEnd = true;
        status = expectFileEnd(r);
        if (status != KeptStatus::kOk) return status;
        return r->digest == r->checked ? KeptStatus::kOk : KeptStatus::kDamaged;
      case RecordKind::kHeader:
      case RecordKind::kNode:
        if (before != 0) return KeptStatus::kDamaged;
        break;
    }
  }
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
    changes->push_back({static_cast<uint16_t>(node), NodeChangeKind::kNew, {}});
  }
  return -1;
}

void clearSeen(KnownGoodReader* r) {
  for (const auto& [first, last] : r->seenRanges) setRange(&r->seen, first, last, false);
  r->seenRanges.clear();
}

// The check of the whole file, from its first byte.
KeptStatus checkWhole(KnownGoodReader* r, const NodeEntry* rows, std::vector<NodeChange>* changes) {
  Record record;
  KeptStatus status = expectRecord(r, &record);
  if (status != KeptStatus::kOk) return status;
  if (record.kind != RecordKind::kHeader) return KeptStatus::kDamaged;
  Numbers numbers{rows, &r->rowsByNumber};
  uint64_t nodeRecords = 0;
  int64_t previousNode = -1;
  // The node records, ascending.
  for (;;) {
    status = expectRecord(r, &record);
    if (status != KeptStatus::kOk) return status;
    if (record.kind != RecordKind::kNode) break;
    if (static_cast<int64_t>(record.number) <= previousNode) return KeptStatus::kDamaged;
    previousNode = static_cast<int64_t>(record.number);
    ++nodeRecords;
    unsigned node = static_cast<unsigned>(record.number);
    setRange(&r->known, node, node, true);
    int row = numbersUpTo(&numbers, node, changes);
    if (row < 0) {
      changes->push_back({static_cast<uint16_t>(node), NodeChangeKind::kGone, {}});
    } else if (record.text != rows[row].fileName) {
      changes->push_back({static_cast<uint16_t>(node), NodeChangeKind::kOtherFile, std::string(record.text)});
    }
  }
  numbersUpTo(&numbers, kNumbers, changes);
  // The line records, ascending, each line's in the order of groups: most
  // nodes first, of equal size the lowest node first; each node known and
  // at most once in a line.
  uint64_t lastLine = 0;
  uint64_t size = 0;
  unsigned lowest = 0;
  while (record.kind == RecordKind::kLine) {
    if (record.number < lastLine) return KeptStatus::kDamaged;
    bool newLine = record.number != lastLine;
    if (newLine) clearSeen(r);
    uint64_t nodes = 0;
    for (const auto& [first, last] : r->ranges) {
      if (!allSet(r->known, first, last) || !noneSet(r->seen, first, last)) return KeptStatus::kDamaged;
      setRange(&r->seen, first, last, true);
      r->seenRanges.push_back({first, last});
      nodes += static_cast<uint64_t>(last - first) + 1;
    }
    unsigned first = r->ranges[0].first;
    if (!newLine && (nodes > size || (nodes == size && first < lowest))) return KeptStatus::kDamaged;
    lastLine = record.number;
    size = nodes;
    lowest = first;
    status = expectRecord(r, &record);
    if (status != KeptStatus::kOk) return status;
  }
  clearSeen(r);
  // The end record, and nothing after it.
  if (record.kind != RecordKind::kEnd || record.number != nodeRecords || record.lines != lastLine) {
    return KeptStatus::kDamaged;
  }
  return expectFileEnd(r);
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

namespace {

// The file beside the state named as the state is, with "sav" of its
// extension made ext (three lower-case letters) in the same case, or "."
// and ext appended to a name without ".sav".
std::string besideState(const std::string& statePath, const char (&ext)[4]) {
  size_t n = statePath.size();
  auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
  auto upper = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); };
  if (n >= 4 && statePath[n - 4] == '.' && lower(statePath[n - 3]) == 's' && lower(statePath[n - 2]) == 'a' &&
      lower(statePath[n - 1]) == 'v') {
    std::string beside = statePath;
    for (size_t k = 0; k < 3; ++k) {
      char c = statePath[n - 3 + k];
      beside[n - 3 + k] = c >= 'A' && c <= 'Z' ? upper(ext[k]) : ext[k];
    }
    return beside;
  }
  return statePath + "." + ext;
}

}  // namespace

std::string knownGoodBackup(const std::string& statePath) { return besideState(statePath, "bak"); }

std::string knownGoodLog(const std::string& statePath) { return besideState(statePath, "log"); }

InputStatus openKnownGood(const char* path, RunInput* in) { return openRunInput(path, InputOpen::kFirst, in); }

int knownGoodBackupId(const char* path, PlatformFileId* id) {
  int fd = platformOpenRead(path, id);
  if (fd < 0) return 1;
  platformClose(fd);
  return 0;
}

KnownGoodReader* createKnownGoodReader() { return new KnownGoodReader; }

KeptStatus startReading(KnownGoodReader* r, int fd, const NodeEntry* rows, int count,
                        std::vector<NodeChange>* changes) {
  r->fd = fd;
  r->block.resize(kReadSize);
  r->known.assign(kNumbers / 64, 0);
  r->seen.assign(kNumbers / 64, 0);
  r->rowsByNumber.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) r->rowsByNumber[static_cast<size_t>(i)] = i;
  std::stable_sort(r->rowsByNumber.begin(), r->rowsByNumber.end(),
                   [rows](int a, int b) { return rows[a].node < rows[b].node; });
  changes->clear();
  rewind(r);
  KeptStatus status = checkWhole(r, rows, changes);
  if (status != KeptStatus::kOk) return status;
  r->checked = r->digest;
  r->takesPart.assign(static_cast<size_t>(count), 0);
  r->partRows = 0;
  for (int i = 0; i < count; ++i) {
    r->takesPart[static_cast<size_t>(i)] = allSet(r->known, rows[i].node, rows[i].node) ? 1 : 0;
    r->partRows += r->takesPart[static_cast<size_t>(i)];
  }
  // In step with the compare, from the first byte again.
  rewind(r);
  r->pending = Record{};
  r->atEnd = false;
  return takePending(r);
}

bool rowTakesPart(const KnownGoodReader* r, int row) { return r->takesPart[static_cast<size_t>(row)] != 0; }

uint64_t nextKeptLine(const KnownGoodReader* r) { return r->atEnd ? 0 : r->pending.number; }

KeptStatus readKeptLine(KnownGoodReader* r, uint64_t lineNo, const NodeEntry* rows, int count,
                        const std::string_view* now, KeptLine* out) {
  out->count = 0;
  out->everyRow = false;
  out->asNow = false;
  out->valueOfRow.assign(static_cast<size_t>(count), -1);
  int covered = 0;
  const std::vector<int>& byNumber = r->rowsByNumber;
  while (!r->atEnd && r->pending.number <= lineNo) {
    if (r->pending.number == lineNo) {
      if (out->values.size() <= out->count) out->values.emplace_back();
      // The record lies in the read buffer only until the next one is read.
      out->values[out->count].assign(r->pending.text);
      int index = static_cast<int>(out->count++);
      for (const auto& [first, last] : r->ranges) {
        auto k = std::lower_bound(byNumber.begin(), byNumber.end(), first,
                                  [rows](int row, unsigned node) { return rows[row].node < node; });
        for (; k != byNumber.end() && rows[*k].node <= last; ++k) {
          out->valueOfRow[static_cast<size_t>(*k)] = index;
          ++covered;
        }
      }
    }
    KeptStatus status = takePending(r);
    if (status != KeptStatus::kOk) return status;
  }
  out->everyRow = out->count == 1 && covered == r->partRows;
  out->asNow = out->everyRow && now != nullptr && out->values[0] == *now;
  return KeptStatus::kOk;
}

int readFailure(const KnownGoodReader* r) { return r->error; }

void stopReading(KnownGoodReader* r) {
  if (r == nullptr) return;
  if (r->fd >= 0) platformClose(r->fd);
  delete r;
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
    // A record ends at its LF, and a CR within one is damage: a name with
    // either (a link through a directory so named) would be a state that
    // no run reads again, so none is kept.
    if (std::string_view(row.fileName).find_first_of("\r\n") != std::string_view::npos) w->failed = true;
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
  w->buf.append("line ");
  appendNumber(&w->buf, lineNo);
  w->buf.push_back(' ');
  w->buf.append(w->everyRow);
  w->buf.append(" '");
  w->buf.append(row.lineBuf, row.lineLen);
  w->buf.append("'\n");
  w->lastLine = lineNo;
  flushSome(w, kWriteSize);
}

int endKeeping(KnownGoodWriter* w) {
  if (w->ended) return w->newPath.empty() ? 1 : 0;
  w->ended = true;
  w->buf.append("end ");
  appendNumber(&w->buf, static_cast<uint64_t>(w->nodes));
  w->buf.append(" nodes ");
  appendNumber(&w->buf, w->lastLine);
  w->buf.append(" lines\n");
  flushSome(w, 0);
  if (w->failed) {
    abandonKeeping(w);
    // Refused by this writer itself, a name no run could read back: no
    // answer of the system's to tell.
    return w->error < 0 ? w->error : 1;
  }
  // The new state whole on the disk; what must follow the flush and come
  // before the state is replaced (its entry in the log) goes between this
  // and finishKeeping.
  int fd = w->fd;
  w->fd = -1;
  if (int code = platformFinishNew(fd, w->newPath.c_str()); code != 0) {
    w->newPath.clear();
    return code;
  }
  return 0;
}

int finishKeeping(KnownGoodWriter* w, const char* statePath, const char* backupPath) {
  if (int code = endKeeping(w); code != 0) return code;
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
