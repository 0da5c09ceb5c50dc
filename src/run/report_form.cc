#include "run/report_form.h"

#include "output/json.h"
#include "output/messages.h"
#include "output/output.h"
#include "run/exit_status.h"
#include "run/json_report.h"
#include "run/report.h"

// The text report shows the configuration's problems and the node changes
// only among the summary's entries, and has said at its start what the
// start record says.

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
  }
}

void reportListedNode(const NodeEntry& row) {
  switch (form) {
    case ReportForm::kText:
      writeListedNode(row);
      break;
    case ReportForm::kJson:
      // The start record lists the nodes once the load is complete.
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
  }
}

void reportEndOfSome(uint64_t lineNo) {
  switch (form) {
    case ReportForm::kText:
      writeEndBlock(lineNo);
      break;
    case ReportForm::kJson:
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
  }
}

void reportConfigProblem(const ConfigFinding& f) {
  switch (form) {
    case ReportForm::kText:
      break;
    case ReportForm::kJson:
      writeConfigRecord(f);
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
  }
}

void reportNodeChange(const NodeChange& c) {
  switch (form) {
    case ReportForm::kText:
      break;
    case ReportForm::kJson:
      writeNodeChangeRecord(c);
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
  }
}

void reportKept(std::string_view path, uint64_t nodes, uint64_t lines) {
  switch (form) {
    case ReportForm::kText:
      writeStateKept(path, nodes, lines);
      break;
    case ReportForm::kJson:
      writeKeptRecord(path, nodes, lines);
      writeSummaryRecord(heldSummary, kStatusAlike);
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
  }
}
