#include "run/report_form.h"

#include "output/json.h"
#include "output/messages.h"
#include "output/output.h"
#include "run/exit_status.h"
#include "run/json_report.h"
#include "run/monitor.h"
#include "run/report.h"

// The text report shows the configuration's problems and the node changes
// only among the summary's entries, and has said at its start what the
// start record says. -m writes nothing before the run ends: it keeps the
// summary, what -k kept, and the first fatal line.

namespace {

ReportForm form = ReportForm::kText;
bool keeping = false;
bool haveTime = false;
LocalTime time{};
// The summary of a run that keeps its state, until the state is kept.
Summary heldSummary;

}  // namespace

void reportOpen(ReportForm f, bool keeps, const LocalTime* now) {
  form = f;
  keeping = keeps;
  haveTime = now != nullptr;
  if (now != nullptr) time = *now;
  switch (form) {
    case ReportForm::kText:
      // A report for people shows PCBOARD.DAT's code page 437 as a UTF-8
      // terminal needs it; a file or a pipe gets its bytes as they are.
      setFatalRecordWriter(nullptr);
      outCp437ForTerminal();
      writeBanner(now);
      break;
    case ReportForm::kJson:
      // Records for a program, from the first byte: no banner, no listing,
      // no text.
      jsonLinesStart();
      setFatalRecordWriter(jsonFatal);
      break;
    case ReportForm::kMonitor:
      // The lines a monitoring system shows, and nothing else: the entries
      // as the summary writes them.
      outReportOnly();
      outCp437ForTerminal();
      monitorStart();
      setFatalRecordWriter(monitorFatal);
      break;
  }
}

void reportUsageError(bool asked, std::string_view arg) {
  if (form == ReportForm::kMonitor) {
    // Asked for, the usage text goes to a person, as -j's does; a mistyped
    // switch is a check that cannot run.
    if (asked) {
      monitorWithout();
      reportUsage(kFastModeNodeLimit);
    } else {
      monitorFatal(unknownSwitchLine(arg));
    }
    return;
  }
  if (!asked) reportUnknownSwitch(arg);
  reportUsage(kFastModeNodeLimit);
}

void reportListedNode(const NodeEntry& row) {
  switch (form) {
    case ReportForm::kText:
      writeListedNode(row);
      break;
    case ReportForm::kJson:
      // The start record lists the nodes once the load is complete.
      break;
    case ReportForm::kMonitor:
      break;
  }
}

void reportListingEnd() {
  switch (form) {
    case ReportForm::kText:
      outText("\n");
      break;
    case ReportForm::kJson:
      break;
    case ReportForm::kMonitor:
      break;
  }
}

// The records are what -s finds: they have no part of the report without it.
void reportNodeLines(bool match, uint64_t lineNo, std::string_view description) {
  switch (form) {
    case ReportForm::kText:
      writeLineBlock(match ? kMatchHeader : kMismatchHeader, lineNo, description);
      break;
    case ReportForm::kJson:
      break;
    case ReportForm::kMonitor:
      break;
  }
}

void reportEndOfSome(uint64_t lineNo) {
  switch (form) {
    case ReportForm::kText:
      writeEndBlock(lineNo);
      break;
    case ReportForm::kJson:
      break;
    case ReportForm::kMonitor:
      break;
  }
}

void reportStart() {
  switch (form) {
    case ReportForm::kText:
      break;
    case ReportForm::kJson:
      writeStartRecord(haveTime ? &time : nullptr);
      break;
    case ReportForm::kMonitor:
      break;
  }
}

void reportConfigProblem(const ConfigFinding& f) {
  switch (form) {
    case ReportForm::kText:
      break;
    case ReportForm::kJson:
      writeConfigRecord(f);
      break;
    case ReportForm::kMonitor:
      break;
  }
}

void reportEnd(const EndFinding& f) {
  switch (form) {
    case ReportForm::kText:
      writeEarlyEnd(f);
      break;
    case ReportForm::kJson:
      writeEndRecord(f);
      break;
    case ReportForm::kMonitor:
      break;
  }
}

void reportLine(const LineFinding& f) {
  switch (form) {
    case ReportForm::kText:
      writeGroupBlock(f);
      break;
    case ReportForm::kJson:
      writeLineRecord(f);
      break;
    case ReportForm::kMonitor:
      break;
  }
}

void reportNodeChange(const NodeChange& c) {
  switch (form) {
    case ReportForm::kText:
      break;
    case ReportForm::kJson:
      writeNodeChangeRecord(c);
      break;
    case ReportForm::kMonitor:
      break;
  }
}

void reportDrift(const LineDrift& drift) {
  switch (form) {
    case ReportForm::kText:
      writeDriftBlock(drift);
      break;
    case ReportForm::kJson:
      writeDriftRecord(drift);
      break;
    case ReportForm::kMonitor:
      break;
  }
}

void reportSummary(const Summary& s, int status) {
  switch (form) {
    case ReportForm::kText:
      // Above the state's line.
      writeSummary(s);
      break;
    case ReportForm::kJson:
      // The records tell the status last, after the state's own record.
      if (keeping) {
        heldSummary = s;
      } else {
        writeSummaryRecord(s, status);
      }
      break;
    case ReportForm::kMonitor:
      monitorSummary(s);
      break;
  }
}

void reportKept(std::string_view path, uint64_t nodes, uint64_t lines, std::string_view log) {
  switch (form) {
    case ReportForm::kText:
      writeStateKept(path, nodes, lines);
      break;
    case ReportForm::kJson:
      writeKeptRecord(path, nodes, lines, log);
      writeSummaryRecord(heldSummary, kStatusAlike);
      break;
    case ReportForm::kMonitor:
      monitorKept(nodes, lines);
      break;
  }
}

void reportClose() {
  switch (form) {
    case ReportForm::kText:
      outText("***  Compare completed  ***\n");
      break;
    case ReportForm::kJson:
      break;
    case ReportForm::kMonitor:
      break;
  }
}

int reportFinish(int status) {
  switch (form) {
    case ReportForm::kText:
    case ReportForm::kJson:
      break;
    case ReportForm::kMonitor:
      return writeMonitorReport(status, nodeTable.count);
  }
  return status;
}
