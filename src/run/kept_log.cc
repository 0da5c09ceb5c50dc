#include "run/kept_log.h"

#include <cstdio>

#include "output/output.h"
#include "run/groups.h"

namespace {

void appendNumber(std::string* out, uint64_t n) {
  char text[kDecimalLength];
  out->append(text, writeDecimal(n, text));
}

// A value quoted, or "(no line)" where it is not there.
void appendValue(std::string* out, const DriftValue& v) {
  if (!v.present) {
    out->append("(no line)");
    return;
  }
  out->push_back('\'');
  out->append(v.text);
  out->push_back('\'');
}

}  // namespace

void logNodeChanges(KeptLog* log, const std::vector<NodeChange>& changes) {
  log->stateRead = true;
  for (const NodeChange& c : changes) {
    log->lines.append("  node ");
    appendNumber(&log->lines, c.node);
    switch (c.kind) {
      case NodeChangeKind::kNew:
        log->lines.append(" is new\n");
        break;
      case NodeChangeKind::kGone:
        log->lines.append(" is gone\n");
        break;
      case NodeChangeKind::kOtherFile:
        log->lines.append(" reads another file - was '");
        log->lines.append(c.was);
        log->lines.append("'\n");
        break;
    }
  }
}

void logDrift(KeptLog* log, const LineDrift& drift) {
  std::string list;
  for (size_t k = 0; k < drift.count; ++k) {
    const DriftPair& pair = drift.pairs[k];
    log->lines.append("  line ");
    appendNumber(&log->lines, drift.lineNo);
    log->lines.append(" on nodes ");
    formatNodeList(pair.nodes, &list);
    log->lines.append(list);
    log->lines.append(": ");
    appendValue(&log->lines, pair.now);
    log->lines.append(" was ");
    appendValue(&log->lines, pair.then);
    log->lines.push_back('\n');
  }
}

void formatLogEntry(const KeptLog& log, const LocalTime* now, std::string_view user, uint64_t nodes, uint64_t lines,
                    std::string* out) {
  out->clear();
  if (now != nullptr) {
    int offset = now->utcOffset;
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d %c%02d%02d", now->year, now->month + 1, now->day,
                  now->hour, now->minute, now->second, sign, offset / 60 % 100, offset % 60);
    out->append(text);
  } else {
    out->append("(clock not available)");
  }
  out->append(" kept by ");
  out->append(user);
  out->append(" - ");
  appendNumber(out, nodes);
  out->append(" nodes, ");
  appendNumber(out, lines);
  out->append(" lines\n");
  if (!log.stateRead) {
    out->append("  no state read before\n");
  } else if (log.lines.empty()) {
    out->append("  no change\n");
  } else {
    out->append(log.lines);
  }
}

int appendLogEntry(KeptLogFile* f, const char* path, std::string_view entry, int* error) {
  f->fd = platformOpenAppend(path, &f->sizeBefore);
  if (f->fd < 0) {
    *error = platformLastError();
    return 1;
  }
  if (platformWriteFile(f->fd, entry.data(), entry.size()) != 0 || platformSyncFile(f->fd) != 0) {
    *error = platformLastError();
    withdrawLogEntry(f);
    return 1;
  }
  return 0;
}

void withdrawLogEntry(KeptLogFile* f) {
  if (f->fd < 0) return;
  // Where even that fails, the entry lacks its empty line, as one cut by a
  // crash does, and the state file shows that it was not kept.
  (void)platformTruncateFile(f->fd, f->sizeBefore);
  platformClose(f->fd);
  f->fd = -1;
}

int closeLogEntry(KeptLogFile* f, std::string_view tail) {
  if (f->fd < 0) return 1;
  // Not flushed: a crash that loses the tail leaves an entry that says it
  // was cut, and the state file tells which way it went. The run pays one
  // flush of the log, not two.
  int failed = platformWriteFile(f->fd, tail.data(), tail.size()) != 0 ? 1 : 0;
  platformClose(f->fd);
  f->fd = -1;
  return failed;
}
