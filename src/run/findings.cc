#include "run/findings.h"

#include "run/json_report.h"
#include "run/monitor.h"
#include "run/report.h"

// -m writes nothing before the run ends: the outcome is its first line. It
// keeps the summary and what -k kept.
//
// The text report shows the configuration's problems and the node changes
// only among the summary's entries, and has said at its start what the
// start record says.

void reportStart(ReportForm form, const LocalTime* now) {
  switch (form) {
    case ReportForm::kText:
      break;
    case ReportForm::kJson:
      writeStartRecord(now);
      break;
    case ReportForm::kMonitor:
      break;
  }
}

void reportConfigProblem(ReportForm form, const ConfigFinding& f) {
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

void reportEnd(ReportForm form, const EndFinding& f) {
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

void reportLine(ReportForm form, const LineFinding& f) {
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

void reportNodeChange(ReportForm form, const NodeChange& c) {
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

void reportDrift(ReportForm form, const LineDrift& drift) {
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

void reportKept(ReportForm form, std::string_view path, uint64_t nodes, uint64_t lines) {
  switch (form) {
    case ReportForm::kText:
      writeStateKept(path, nodes, lines);
      break;
    case ReportForm::kJson:
      writeKeptRecord(path, nodes, lines);
      break;
    case ReportForm::kMonitor:
      monitorKept(nodes, lines);
      break;
  }
}

void reportSummary(ReportForm form, const Summary& s, int status) {
  switch (form) {
    case ReportForm::kText:
      writeSummary(s);
      break;
    case ReportForm::kJson:
      writeSummaryRecord(s, status);
      break;
    case ReportForm::kMonitor:
      monitorSummary(s);
      break;
  }
}
