// The owner of the report's form: which writer each part goes to, and where
// the records put the summary of a run that keeps its state.
#include "run/report_form.h"

#include <string>

#include <gtest/gtest.h>

#include "output/messages.h"
#include "output/output.h"
#include "run/exit_status.h"
#include "run/summary.h"
#include "test_util.h"

namespace {

// What the report opened in form writes for fn, the opening itself left out.
std::string reportOf(ReportForm form, bool keeps, void (*fn)(const Summary&)) {
  Summary s;
  s.unexpected = 3;
  std::string out = captureOutput([&] {
                      reportOpen(form, keeps, nullptr);
                      fn(s);
                    }).out;
  // The text's banner ends in its two empty lines.
  if (form == ReportForm::kText) out.erase(0, out.find(systemForm("\n\n\n")) + systemForm("\n\n\n").size());
  // Back to the text, which adds nothing to a fatal line.
  captureOutput([] { reportOpen(ReportForm::kText, false, nullptr); });
  return out;
}

TEST(ReportForm, RecordsOfARunThatKeepsItsStateTellTheSummaryLastWithStatus0) {
  auto summaryThenKept = [](const Summary& s) {
    reportSummary(s, 1);
    reportKept("S", 2, 9, "L");
  };
  std::string kept = "{\"type\":\"kept\",\"file\":\"S\",\"nodes\":2,\"lines\":9,\"log\":\"L\"}\n";
  std::string summary = "{\"type\":\"summary\",\"unexpected\":3,\"expected\":0,\"early_ends\":0,\"conflicts\":0,"
                        "\"configuration_problems\":0,\"known_good\":false,\"drift\":0,\"status\":";
  EXPECT_EQ(reportOf(ReportForm::kJson, true, summaryThenKept), kept + summary + "0}\n");
  // Without -k the summary is the last record, with the run's status.
  EXPECT_EQ(reportOf(ReportForm::kJson, false, [](const Summary& s) { reportSummary(s, 1); }), summary + "1}\n");
  // The text has it above the state's line.
  std::string text = reportOf(ReportForm::kText, true, summaryThenKept);
  EXPECT_LT(text.find("Summary - unexpected differences: 3"), text.find("Known-good state kept - 'S'")) << text;
}

TEST(ReportForm, FatalLineHasItsRecordInTheRecordsAlone) {
  auto fatal = [](const Summary&) { reportFatalNumber(Fatal::kTooFewNodes, 2); };
  EXPECT_EQ(reportOf(ReportForm::kJson, false, fatal),
            "{\"type\":\"fatal\",\"format\":\"nodediff\",\"version\":1,\"message\":\"Fatal error - fewer than 2 nodes in "
            "configuration file\"}\n");
  EXPECT_EQ(reportOf(ReportForm::kText, false, fatal), "");
}

// The time the run was opened with, or none where the clock failed: a run
// without one does not tell the time of a run before it.
TEST(ReportForm, StartRecordOfARunWhoseClockFailedHasANullTime) {
  const LocalTime then{2027, 0, 1, 21, 5, 9, 5};
  std::string timed = captureOutput([&] {
                        reportOpen(ReportForm::kJson, false, &then);
                        reportStart();
                      }).out;
  EXPECT_NE(timed.find("\"time\":\"2027-01-01T21:05:09\","), std::string::npos) << timed;
  std::string untimed = reportOf(ReportForm::kJson, false, [](const Summary&) { reportStart(); });
  EXPECT_NE(untimed.find("\"time\":null,"), std::string::npos) << untimed;
}

// The exit statuses that reportFinish gave, first and at a call after it.
int finished = -1;
int again = -1;

TEST(ReportForm, MonitorWritesItsReportWhenTheRunEndsWithThePluginStatus) {
  auto summaryThenKept = [](const Summary& s) {
    reportSummary(s, 1);
    reportKept("S", 2, 9, "L");
    finished = reportFinish(kStatusAlike);
  };
  const std::string counts = " | unexpected=3 expected=0 early_ends=0 conflicts=0 configuration_problems=0 drift=0\n";
  EXPECT_EQ(reportOf(ReportForm::kMonitor, true, summaryThenKept),
            systemForm("NODEDIFF OK - known-good state kept - 2 nodes, 9 lines" + counts));
  EXPECT_EQ(finished, 0);
  // The first fatal line, with its reason, and nothing before the end.
  auto fatal = [](const Summary&) {
    reportFatal(Fatal::kCantOpenNodeFile, "/bbs/n|3/PCBOARD.DAT", "No such file or directory");
    reportFatal(Fatal::kCantWriteStdout);
    EXPECT_EQ(outFlush(), 0);
    finished = reportFinish(kStatusTrouble);
    // Once written, a failure after it is UNKNOWN, and nothing more is written.
    again = reportFinish(kStatusAlike);
  };
  EXPECT_EQ(reportOf(ReportForm::kMonitor, false, fatal),
            systemForm("NODEDIFF UNKNOWN - Fatal error - can't open PCBOARD.DAT file - '/bbs/n/3/PCBOARD.DAT' - No "
                       "such file or directory\n"));
  EXPECT_EQ(finished, 3);
  EXPECT_EQ(again, 3);
  // A report opened again starts without the fatal line of the run before.
  auto otherFatal = [](const Summary&) {
    reportFatal(Fatal::kCantReadConfig, "C");
    finished = reportFinish(kStatusTrouble);
  };
  EXPECT_EQ(reportOf(ReportForm::kMonitor, false, otherFatal),
            systemForm("NODEDIFF UNKNOWN - Fatal error - can't read configuration file - 'C'\n"));
  EXPECT_EQ(finished, 3);
}

}  // namespace
