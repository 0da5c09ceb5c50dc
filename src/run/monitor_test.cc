/*
 * Checks the line and plugin status that monitorFirstLine gives for a table of run outcomes, and
 * the character replacement of monitorOneLine. A table row carries the inputs of a MonitorOutcome
 * together with the whole line and the status expected from them. counts builds the summary that
 * goes in and perf the performance data expected to come out, so a row with a summary passes the
 * same figures to both. The report's file-level state (monitorStart, monitorFatal,
 * writeMonitorReport) is not involved, so rows don't depend on one another or on their order.
 */
#include "run/monitor.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run/exit_status.h"

namespace {

// The summary's own entries stay empty: monitorFirstLine takes the entry texts from
// MonitorOutcome::entries and reads only the counts, stateRead and omitted from the summary.
Summary counts(uint64_t unexpected, uint64_t expected, uint64_t earlyEnds, uint64_t conflicts, uint64_t problems,
               bool stateRead, uint64_t drift, uint64_t omitted = 0) {
  Summary s;
  s.unexpected = unexpected;
  s.expected = expected;
  s.earlyEnds = earlyEnds;
  s.conflicts = conflicts;
  s.configProblems = problems;
  s.stateRead = stateRead;
  s.drift = drift;
  s.omitted = omitted;
  return s;
}

// The labels are spelled out here instead of being taken from the code under test, so a renamed or
// reordered label fails the rows that have a summary. There is no stateRead argument, as "drift=0"
// stands in this tail whether or not a state was read.
std::string perf(int unexpected, int expected, int earlyEnds, int conflicts, int problems, int drift) {
  return " | unexpected=" + std::to_string(unexpected) + " expected=" + std::to_string(expected) +
         " early_ends=" + std::to_string(earlyEnds) + " conflicts=" + std::to_string(conflicts) +
         " configuration_problems=" + std::to_string(problems) + " drift=" + std::to_string(drift);
}

// Rows are initialized by position, so a field added anywhere but at the end shifts the values of
// every row.
struct FirstLineCase {
  const char* name;
  int status;  // as -s ends
  // An empty optional is handed over as a null summary, for a run that ended before its summary;
  // the expected line then has no " | " tail.
  std::optional<Summary> summary;
  std::vector<std::string> entries;
  bool kept;
  std::string error;
  std::string line;
  int plugin;
};

// A status of differ splits by the counts: drift 2 with nothing but expected differences beside it
// is a warning, while drift 1 next to one unexpected difference is critical, because driftOnly
// needs the other four problem counts at 0. Under trouble, an error text wins over the entries,
// and the entries win over "compare incomplete".
TEST(MonitorFirstLine, StatusTextAndCountsForEveryOutcome) {
  const std::vector<std::string> one = {"line 3: odd nodes 2"};
  // Two more than the first line shows. With nothing omitted the line ends in 5 - 3 = "2 more";
  // with 99 entries that the summary only counted it is 5 + 99 - 3 = "101 more".
  const std::vector<std::string> five = {"configuration: nodes 1,5 name one file", "line 3: odd nodes 2",
                                         "line 4: no majority", "line 7: ended 3", "line 9: drifted on nodes 1-2"};
  const FirstLineCase cases[] = {
      {"AgreeingWithoutAStateSaysDriftIsNotChecked", kStatusAlike, counts(0, 0, 0, 0, 0, false, 0), {}, false, "",
       "NODEDIFF OK - 4 nodes agree, drift: not checked" + perf(0, 0, 0, 0, 0, 0), kMonitorOk},
      {"ExpectedDifferencesWithAStateReadAgree", kStatusAlike, counts(0, 6, 0, 0, 0, true, 0), {}, false, "",
       "NODEDIFF OK - 4 nodes agree" + perf(0, 6, 0, 0, 0, 0), kMonitorOk},
      // -k ends with 0 whatever it found; the entries follow on later lines.
      {"KeptStateIsOkAndShowsNoEntries", kStatusAlike, counts(1, 0, 1, 0, 0, false, 0), five, true, "",
       "NODEDIFF OK - known-good state kept - 4 nodes, 323 lines" + perf(1, 0, 1, 0, 0, 0), kMonitorOk},
      {"DriftAloneIsAWarning", kStatusDiffer, counts(0, 2, 0, 0, 0, true, 2),
       {"known good: node 5 is new", "line 9: drifted on nodes 1-2"}, false, "",
       "NODEDIFF WARNING - known good: node 5 is new; line 9: drifted on nodes 1-2" + perf(0, 2, 0, 0, 0, 2),
       kMonitorWarning},
      {"DriftWithAnUnexpectedDifferenceIsCritical", kStatusDiffer, counts(1, 0, 0, 0, 0, true, 1),
       {"line 3: odd nodes 2", "line 3: drifted on nodes 2"}, false, "",
       "NODEDIFF CRITICAL - line 3: odd nodes 2; line 3: drifted on nodes 2" + perf(1, 0, 0, 0, 0, 1),
       kMonitorCritical},
      {"UnexpectedDifferenceIsCritical", kStatusDiffer, counts(1, 0, 0, 0, 0, false, 0), one, false, "",
       "NODEDIFF CRITICAL - line 3: odd nodes 2" + perf(1, 0, 0, 0, 0, 0), kMonitorCritical},
      {"EarlyEndIsCritical", kStatusDiffer, counts(0, 0, 1, 0, 0, true, 0), {"line 7: ended 3"}, false, "",
       "NODEDIFF CRITICAL - line 7: ended 3" + perf(0, 0, 1, 0, 0, 0), kMonitorCritical},
      {"ConflictIsCritical", kStatusDiffer, counts(0, 0, 0, 1, 0, true, 0), {"line 1: wrong node number on nodes 2"},
       false, "", "NODEDIFF CRITICAL - line 1: wrong node number on nodes 2" + perf(0, 0, 0, 1, 0, 0),
       kMonitorCritical},
      {"ConfigurationProblemIsCritical", kStatusDiffer, counts(0, 0, 0, 0, 1, true, 0),
       {"configuration: nodes 1,5 name one file"}, false, "",
       "NODEDIFF CRITICAL - configuration: nodes 1,5 name one file" + perf(0, 0, 0, 0, 1, 0), kMonitorCritical},
      {"ThreeEntriesHaveNoMore", kStatusDiffer, counts(2, 0, 1, 0, 0, false, 0),
       {five[1], five[2], five[3]}, false, "",
       "NODEDIFF CRITICAL - line 3: odd nodes 2; line 4: no majority; line 7: ended 3" + perf(2, 0, 1, 0, 0, 0),
       kMonitorCritical},
      {"EntriesBeyondTheThirdAreCounted", kStatusDiffer, counts(2, 0, 1, 0, 1, true, 1), five, false, "",
       "NODEDIFF CRITICAL - configuration: nodes 1,5 name one file; line 3: odd nodes 2; line 4: no majority; ... 2 "
       "more" + perf(2, 0, 1, 0, 1, 1),
       kMonitorCritical},
      // The entries the summary only counts are among those not shown.
      {"EntriesOnlyCountedAreCountedToo", kStatusDiffer, counts(103, 0, 0, 0, 0, false, 0, 99), five, false, "",
       "NODEDIFF CRITICAL - configuration: nodes 1,5 name one file; line 3: odd nodes 2; line 4: no majority; ... "
       "101 more" + perf(103, 0, 0, 0, 0, 0),
       kMonitorCritical},
      {"PipeInAnEntryIsASlash", kStatusDiffer, counts(0, 0, 1, 0, 0, false, 0),
       {"line 2: ended 3 (15.0|b ends at line 1)"}, false, "",
       "NODEDIFF CRITICAL - line 2: ended 3 (15.0/b ends at line 1)" + perf(0, 0, 1, 0, 0, 0),
       kMonitorCritical},
      {"FatalErrorBeforeTheSummaryHasNoCounts", kStatusTrouble, std::nullopt, {}, false,
       "Fatal error - can't open PCBOARD.DAT file - '/bbs/a|b/PCBOARD.DAT'",
       "NODEDIFF UNKNOWN - Fatal error - can't open PCBOARD.DAT file - '/bbs/a/b/PCBOARD.DAT'", kMonitorUnknown},
      {"LineEndsInANameAreQuestionMarks", kStatusTrouble, std::nullopt, {}, false,
       "Fatal error - can't open PCBOARD.DAT file - '/bbs/a\nb\r/PCBOARD.DAT'",
       "NODEDIFF UNKNOWN - Fatal error - can't open PCBOARD.DAT file - '/bbs/a?b?/PCBOARD.DAT'", kMonitorUnknown},
      {"UnknownSwitch", kStatusTrouble, std::nullopt, {}, false, "Unknown switch - '-x'",
       "NODEDIFF UNKNOWN - Unknown switch - '-x'", kMonitorUnknown},
      {"FatalErrorAfterTheSummaryHasItsCounts", kStatusTrouble, counts(1, 0, 0, 0, 0, false, 0), one, false,
       "Fatal error - can't keep known-good state - '/var/lib/nodediff/nodediff.sav'",
       "NODEDIFF UNKNOWN - Fatal error - can't keep known-good state - '/var/lib/nodediff/nodediff.sav'" +
           perf(1, 0, 0, 0, 0, 0),
       kMonitorUnknown},
      // A compare that completed but could not check everything.
      {"TroubleAfterACompletedCompareShowsTheEntries", kStatusTrouble, counts(1, 0, 0, 0, 0, true, 0), one, false, "",
       "NODEDIFF UNKNOWN - line 3: odd nodes 2" + perf(1, 0, 0, 0, 0, 0), kMonitorUnknown},
      {"TroubleWithNothingToShowSaysSo", kStatusTrouble, counts(0, 0, 0, 0, 0, true, 0), {}, false, "",
       "NODEDIFF UNKNOWN - compare incomplete" + perf(0, 0, 0, 0, 0, 0), kMonitorUnknown},
  };
  for (const FirstLineCase& c : cases) {
    // All rows run in one test body, so the row's name has to be attached for a failure to tell
    // which one it was.
    SCOPED_TRACE(c.name);
    MonitorOutcome o;
    o.status = c.status;
    // The outcome only points into the row (summary, entries, and error as a view), which is fine
    // because the table outlives the loop.
    o.summary = c.summary ? &*c.summary : nullptr;
    o.entries = &c.entries;
    o.nodes = 4;
    // The kept figures are set for every row, so the rows with kept false also show that they stay
    // out of the line unless kept is true.
    o.kept = c.kept;
    o.keptNodes = 4;
    o.keptLines = 323;
    o.error = c.error;
    // Text from before must vanish: the function has to assign to the line, not append to it.
    std::string line = "left over";
    EXPECT_EQ(monitorFirstLine(o, &line), c.plugin);
    EXPECT_EQ(line, c.line);
  }
}

TEST(MonitorOneLine, PipesAndLineEndsFromTheGivenPlaceOn) {
  // A pipe at the given place itself is replaced, one before it is not.
  std::string text = "|a||b\r\nc|d";
  // Place 3 is the second of the two adjacent pipes. CR and LF each become a "?" of their own, so
  // the text keeps its length and places found earlier stay valid.
  monitorOneLine(&text, 3);
  EXPECT_EQ(text, "|a|/b??c/d");
  // Without a place it starts at 0 and picks up the two pipes left before; what was already
  // replaced doesn't change again.
  monitorOneLine(&text);
  EXPECT_EQ(text, "/a//b??c/d");
}

}  // namespace
