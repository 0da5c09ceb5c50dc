#include "run/monitor.h"

#include "output/output.h"
#include "run/exit_status.h"
#include "run/report.h"

namespace {

// The entries the first line shows; the rest are counted there.
constexpr size_t kFirstLineEntries = 3;

void appendEntries(const MonitorOutcome& o, std::string* out) {
  const std::vector<std::string>& entries = *o.entries;
  size_t shown = entries.size() < kFirstLineEntries ? entries.size() : kFirstLineEntries;
  for (size_t k = 0; k < shown; ++k) {
    if (k > 0) out->append("; ");
    out->append(entries[k]);
  }
  uint64_t all = entries.size() + o.summary->omitted;
  if (all > shown) {
    out->append("; ... ");
    appendDecimal(all - shown, out);
    out->append(" more");
  }
}

// Drift alone is a change since the state was kept, which may be the
// sysop's own: a warning, not an alarm.
bool driftOnly(const Summary& s) {
  return s.unexpected == 0 && s.earlyEnds == 0 && s.conflicts == 0 && s.configProblems == 0;
}

void appendCount(std::string_view label, uint64_t n, std::string* out) {
  out->append(label);
  out->append("=");
  appendDecimal(n, out);
}

}  // namespace

void monitorOneLine(std::string* text, size_t from) {
  for (size_t k = from; k < text->size(); ++k) {
    char& c = (*text)[k];
    if (c == '|') c = '/';
    if (c == '\r' || c == '\n') c = '?';
  }
}

int monitorFirstLine(const MonitorOutcome& o, std::string* out) {
  const Summary* s = o.summary;
  int status = kMonitorUnknown;
  if (s != nullptr && o.status == kStatusAlike) {
    status = kMonitorOk;
  } else if (s != nullptr && o.status == kStatusDiffer) {
    status = driftOnly(*s) ? kMonitorWarning : kMonitorCritical;
  }
  static const char* const kNames[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
  out->assign("NODEDIFF ");
  out->append(kNames[status]);
  out->append(" - ");
  size_t text = out->size();
  if (status == kMonitorUnknown && !o.error.empty()) {
    out->append(o.error);
  } else if (status == kMonitorOk && o.kept) {
    out->append("known-good state kept - ");
    appendDecimal(o.keptNodes, out);
    out->append(" nodes, ");
    appendDecimal(o.keptLines, out);
    out->append(" lines");
  } else if (status == kMonitorOk) {
    appendDecimal(static_cast<uint64_t>(o.nodes), out);
    out->append(" nodes agree");
    if (!s->stateRead) out->append(", drift: not checked");
  } else if (s != nullptr && (!o.entries->empty() || s->omitted > 0)) {
    appendEntries(o, out);
  } else {
    // A compare that could not check everything and has nothing to show.
    out->append("compare incomplete");
  }
  monitorOneLine(out, text);
  if (s == nullptr) return status;
  out->append(" | ");
  appendCount("unexpected", s->unexpected, out);
  appendCount(" expected", s->expected, out);
  appendCount(" early_ends", s->earlyEnds, out);
  appendCount(" conflicts", s->conflicts, out);
  appendCount(" configuration_problems", s->configProblems, out);
  appendCount(" drift", s->drift, out);
  return status;
}

namespace {

Summary summary;
bool haveSummary = false;
bool kept = false;
uint64_t keptNodes = 0;
uint64_t keptLines = 0;
std::string firstLine;
std::string entryText;
bool written = false;
bool without = false;

// The first fatal line of the run.
char noted[8192];
size_t notedLen = 0;
bool notedOne = false;

// Appends text to noted, as far as it has room.
void note(std::string_view text) {
  size_t room = sizeof noted - notedLen;
  size_t take = text.size() < room ? text.size() : room;
  for (size_t k = 0; k < take; ++k) noted[notedLen + k] = text[k];
  notedLen += take;
}

}  // namespace

void monitorFatal(const FatalLine& line) {
  if (notedOne) return;
  notedOne = true;
  // The texts of the program stand at the even places, each up to its
  // first line end; the values (names, numbers) at the odd ones, whole.
  for (size_t i = 0; i < line.count; ++i) {
    std::string_view part = line.parts[i];
    size_t end = i % 2 == 0 ? part.find('\n') : std::string_view::npos;
    note(part.substr(0, end));
    if (end != std::string_view::npos) break;
  }
  if (!line.reason.empty()) {
    note(" - ");
    note(line.reason);
  }
}

void monitorWithout() { without = true; }

void monitorStart() {
  haveSummary = false;
  kept = false;
  written = false;
  without = false;
  notedLen = 0;
  notedOne = false;
  // The longest error line, its name cut, and the counts fit.
  firstLine.reserve(16 * 1024);
}

void monitorSummary(const Summary& s) {
  summary = s;
  haveSummary = true;
}

void monitorKept(uint64_t nodes, uint64_t lines) {
  kept = true;
  keptNodes = nodes;
  keptLines = lines;
}

int writeMonitorReport(int status, int nodes) {
  // Memory that runs out while the report is made ends the run through here
  // once more: what is written by then is all there is.
  if (without) return status;
  if (written) return kMonitorUnknown;
  written = true;
  std::vector<std::string> entries;
  if (haveSummary) {
    for (const SummaryEntry& e : summary.entries) {
      formatSummaryEntry(e, &entryText);
      monitorOneLine(&entryText);
      entries.push_back(entryText);
    }
  }
  MonitorOutcome o{status, haveSummary ? &summary : nullptr, &entries, nodes, kept, keptNodes, keptLines,
                   std::string_view(noted, notedLen)};
  int plugin = monitorFirstLine(o, &firstLine);
  // An error's text holds names as the system gives them; the entries are
  // the summary's, whose versions are of code page 437.
  if (plugin == kMonitorUnknown && !o.error.empty()) {
    outText(firstLine);
  } else {
    outCp437Text(firstLine);
  }
  outText("\n");
  for (size_t k = 0; k < entries.size(); ++k) {
    // A file's name and the system's reason go as names do.
    if (summaryEntryHoldsNames(summary.entries[k])) {
      outText(entries[k]);
    } else {
      outCp437Text(entries[k]);
    }
    outText("\n");
  }
  if (haveSummary && summary.omitted > 0) {
    outText("... ");
    outNumber(summary.omitted);
    outText(" more\n");
  }
  return plugin;
}
