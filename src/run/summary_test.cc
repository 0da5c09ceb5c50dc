// The summary that closes the summary report: what it counts, the entries it
// keeps and their order, and the exit status they give.
#include "run/summary.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run/groups.h"
#include "run/groups_test.h"
#include "run/report.h"
#include "test_util.h"

namespace {

using Nodes = std::vector<uint16_t>;

// The odd-node list of a line, as the compare hands it to the summary.
Nodes oddNodes(const Rows& r) {
  LineGroups groups;
  groupRows(r.rows.data(), static_cast<int>(r.rows.size()), &groups);
  Nodes list;
  if (!noMajority(groups)) listOddNodes(r.rows.data(), groups, &list);
  return list;
}

std::string counts(int unexpected, int expected, int earlyEnds, int conflicts = 0, int problems = 0) {
  return "Summary - unexpected differences: " + std::to_string(unexpected) + ", expected per-node differences: " +
         std::to_string(expected) + ", early ends: " + std::to_string(earlyEnds) +
         ", per-node conflicts: " + std::to_string(conflicts) + ", configuration problems: " +
         std::to_string(problems) + ", drift: not checked\n";
}

// A summary of count unexpected differences at lines 1 to count, odd node 3
// of three nodes, written.
std::string summaryOf(int count) {
  Nodes odd = oddNodes(Rows({{1, "a"}, {2, "a"}, {3, "b"}}));
  Summary s;
  for (int line = 1; line <= count; ++line) addUnexpected(&s, static_cast<uint64_t>(line), odd);
  EXPECT_LE(s.entries.size(), kMaxSummaryEntries);
  return captureOutput([&] { writeSummary(s); }).out;
}

std::string entries(int from, int to) {
  std::string text;
  for (int line = from; line <= to; ++line) text += "    line " + std::to_string(line) + ": odd nodes 3\n";
  return text;
}

// The interesting step is from 100 to 101: the hundredth entry still fits and no closing remark is
// written, while the next raises the count to 101 and omitted to 1.
TEST(Summary, AtMostHundredEntriesAndTheRestCounted) {
  EXPECT_EQ(summaryOf(0), systemForm(counts(0, 0, 0) + "\n"));
  EXPECT_EQ(summaryOf(100), systemForm(counts(100, 0, 0) + entries(1, 100) + "\n"));
  EXPECT_EQ(summaryOf(101), systemForm(counts(101, 0, 0) + entries(1, 100) + "    ... 1 more\n\n"));
}

TEST(Summary, EveryKindOfEntrySharesTheHundred) {
  // Configuration entries come first and take their room; the conflict of
  // the last line counts twice in the entries left out, once in the count.
  Summary s;
  addRepeatedNumber(&s, 4, {2, 5});
  addOneFile(&s, {1, 3});
  for (int line = 1; line <= 97; ++line) addUnexpected(&s, static_cast<uint64_t>(line), {3});
  addEarlyEnd(&s, 98, {3}, {1, 2});
  addConflict(&s, 99, {2}, {{1, 2}});
  EXPECT_EQ(s.entries.size(), kMaxSummaryEntries);
  EXPECT_EQ(captureOutput([&] { writeSummary(s); }).out,
            systemForm(counts(97, 0, 1, 1, 2) + "    configuration: node number 4 used 2 times (configuration lines 2,5)\n" +
                       "    configuration: nodes 1,3 name one file\n" + entries(1, 97) +
                       "    line 98: ended 3\n    ... 2 more\n\n"));
}

TEST(Summary, EntryKindsInTheOrderGiven) {
  Summary s;
  s.expected = 2;
  addRepeatedNumber(&s, 7, {1, 4, 12});
  addOneFile(&s, {2, 2, 5});
  addEarlyEnd(&s, 3, {5}, {1, 2, 3, 4}, "15.0");
  addUnexpected(&s, 3, oddNodes(Rows({{1, "a"}, {2, "a"}, {3, "b"}, {4, "b"}, {5, "c"}})));
  // Odd nodes of several groups, listed ascending whatever the groups' order.
  addUnexpected(&s, 8, oddNodes(Rows({{1, "a"}, {2, "c"}, {3, "b"}, {4, "a"}, {5, "a"}, {6, "a"}, {7, "b"}})));
  addUnexpected(&s, 9, oddNodes(Rows({{1, "a"}, {2, "b"}})));
  addEarlyEnd(&s, 10, {1}, {2, 3, 4, 5, 6, 7});
  addConflict(&s, 10, {6, 7}, {{3, 7}, {5, 6}});
  addConflict(&s, 11, {}, {{3, 7}});
  EXPECT_EQ(captureOutput([&] { writeSummary(s); }).out,
            systemForm(counts(3, 2, 2, 2, 2) +
                       "    configuration: node number 7 used 3 times (configuration lines 1,4,12)\n"
                       "    configuration: nodes 2,2,5 name one file\n"
                       "    line 3: ended 5 (15.0 ends at line 2)\n"
                       "    line 3: no majority\n"
                       "    line 8: odd nodes 2-3,7\n"
                       "    line 9: no majority\n"
                       "    line 10: ended 1\n"
                       "    line 10: wrong node number on nodes 6-7\n"
                       "    line 10: shared by nodes 3,7; 5-6\n"
                       "    line 11: shared by nodes 3,7\n\n"));
}

TEST(Summary, EarlyEndNamesTheNodesThatReadOnWhereTheyAreFewer) {
  // Node 11 of twelve is at a newer version: it is the one that reads on.
  struct {
    const char* name;
    Nodes ended;
    Nodes reading;
    std::string version;
    std::string entry;
  } cases[] = {
      {"one reads on, eleven end", {1, 2, 3, 5, 6, 7, 8, 9, 10, 12}, {11}, "15.21",
       "    line 324: ended 1-3,5-10,12 (15.21 ends at line 323) - still read: 11\n"},
      {"fewer read on, no version", {1, 2, 3}, {4, 5}, "", "    line 324: ended 1-3 - still read: 4-5\n"},
      {"as many read on as end", {1, 2}, {3, 4}, "", "    line 324: ended 1-2\n"},
      {"more read on", {4}, {1, 2, 3}, "15.0", "    line 324: ended 4 (15.0 ends at line 323)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Summary s;
    addEarlyEnd(&s, 324, c.ended, c.reading, c.version);
    EXPECT_EQ(captureOutput([&] { writeSummary(s); }).out, systemForm(counts(0, 0, 1) + c.entry + "\n"));
  }
}

TEST(Summary, LargestGroupAloneGivesOddNodesEvenWithoutHalf) {
  // Sizes 2, 1, 1 of four nodes: no half, yet one largest group.
  EXPECT_EQ(oddNodes(Rows({{1, "a"}, {2, "a"}, {3, "b"}, {4, "c"}})), (Nodes{3, 4}));
}

TEST(SummaryFlags, EverythingButExpectedDifferencesFlags) {
  struct {
    const char* name;
    void (*add)(Summary*);
    bool flags;
  } cases[] = {
      {"nothing", [](Summary*) {}, false},
      {"expected differences", [](Summary* s) { s->expected = 4; }, false},
      {"an unexpected difference", [](Summary* s) { addUnexpected(s, 1, {2}); }, true},
      {"an early end", [](Summary* s) { addEarlyEnd(s, 1, {2}, {1}); }, true},
      {"a conflict", [](Summary* s) { addConflict(s, 1, {}, {{1, 2}}); }, true},
      {"a repeated number", [](Summary* s) { addRepeatedNumber(s, 1, {1, 2}); }, true},
      {"one file twice", [](Summary* s) { addOneFile(s, {1, 2}); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Summary s;
    c.add(&s);
    EXPECT_EQ(summaryFlags(s), c.flags);
  }
}

}  // namespace
