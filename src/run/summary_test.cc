// The summary report's parts: groups of nodes by line, node lists, which
// differences are expected, and the summary that closes the report.
#include "run/summary.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run/groups.h"
#include "run/report.h"
#include "test_util.h"

namespace {

// Rows of a node table made from (node, line) pairs; a line of "EOF" is a
// node whose file has ended.
struct Rows {
  explicit Rows(const std::vector<std::pair<unsigned, std::string>>& nodes) : lines(nodes.size()) {
    for (size_t i = 0; i < nodes.size(); ++i) {
      NodeEntry row{};
      row.node = static_cast<uint16_t>(nodes[i].first);
      row.atEnd = nodes[i].second == "EOF";
      lines[i] = nodes[i].second;
      row.lineBuf = lines[i].data();
      row.lineLen = lines[i].size();
      rows.push_back(row);
    }
  }
  std::vector<std::string> lines;
  std::vector<NodeEntry> rows;
};

// The groups as "list=line", in their order.
std::vector<std::string> grouped(const Rows& r) {
  LineGroups groups;
  groupRows(r.rows.data(), static_cast<int>(r.rows.size()), &groups);
  std::vector<std::string> lists;
  listGroups(r.rows.data(), groups, &lists);
  std::vector<std::string> out;
  for (size_t g = 0; g < groups.groups.size(); ++g) {
    const NodeEntry& first = r.rows[groups.rows[groups.groups[g].first]];
    out.push_back(lists[g] + "=" + std::string(first.lineBuf, first.lineLen));
  }
  return out;
}

TEST(GroupRows, LargestFirstThenLowestNodeThenFirstEntry) {
  struct {
    const char* name;
    std::vector<std::pair<unsigned, std::string>> nodes;
    std::vector<std::string> groups;
  } cases[] = {
      {"one line for all", {{3, "a"}, {1, "a"}, {2, "a"}}, {"1-3=a"}},
      {"largest group first, wherever it stands",
       {{1, "x"}, {2, "y"}, {3, "y"}, {4, "z"}, {5, "y"}, {6, "z"}}, {"2-3,5=y", "4,6=z", "1=x"}},
      {"equal sizes: the lowest node number first, not the first entry",
       {{5, "a"}, {1, "b"}, {6, "a"}, {2, "b"}}, {"1-2=b", "5-6=a"}},
      {"same size and lowest number: the first entry first",
       {{7, "x"}, {3, "b"}, {3, "a"}}, {"3=b", "3=a", "7=x"}},
      {"equal sizes: the lowest number, not the highest",
       {{2, "b"}, {9, "a"}, {3, "b"}, {1, "a"}}, {"1,9=a", "2-3=b"}},
      {"equal sizes: the lowest number even where it is not the group's first entry",
       {{5, "a"}, {2, "b"}, {1, "a"}, {6, "b"}}, {"1,5=a", "2,6=b"}},
      {"same size and lowest number: the group's first entry, not its last",
       {{3, "a"}, {3, "b"}, {4, "b"}, {4, "a"}}, {"3-4=a", "3-4=b"}},
      {"runs of consecutive numbers, in any configuration order",
       {{6, "a"}, {4, "a"}, {2, "a"}, {3, "a"}, {1, "a"}, {9, "b"}}, {"1-4,6=a", "9=b"}},
      {"two consecutive numbers are a run", {{2, "a"}, {1, "a"}, {3, "b"}}, {"1-2=a", "3=b"}},
      {"a repeated number is written twice",
       {{1, "a"}, {2, "a"}, {2, "a"}, {3, "a"}, {2, "b"}, {2, "b"}}, {"1-2,2-3=a", "2,2=b"}},
      {"ended nodes take no part", {{1, "a"}, {2, "EOF"}, {3, "b"}, {4, "b"}}, {"3-4=b", "1=a"}},
      {"lines that differ in length only, or are empty",
       {{1, "ab"}, {2, "a"}, {3, ""}, {4, "ab"}}, {"1,4=ab", "2=a", "3="}},
      {"numbers above 32767 unsigned, 0 included",
       {{65535, "a"}, {65534, "a"}, {0, "a"}, {40000, "b"}}, {"0,65534-65535=a", "40000=b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(grouped(Rows(c.nodes)), c.groups) << c.name;
}

TEST(GroupRows, AllEndedGivesNoGroup) {
  EXPECT_EQ(grouped(Rows({{1, "EOF"}, {2, "EOF"}})), std::vector<std::string>{});
}

TEST(GroupRows, ThousandNodes) {
  std::vector<std::pair<unsigned, std::string>> oneOdd, allDiffer;
  for (unsigned n = 1; n <= 1000; ++n) {
    oneOdd.push_back({n, n == 500 ? "B" : "b"});
    // Configured from 1000 down, each with a line of its own.
    allDiffer.push_back({1001 - n, "line " + std::to_string(1001 - n)});
  }
  EXPECT_EQ(grouped(Rows(oneOdd)), (std::vector<std::string>{"1-499,501-1000=b", "500=B"}));
  std::vector<std::string> groups = grouped(Rows(allDiffer));
  ASSERT_EQ(groups.size(), 1000u);
  for (unsigned n = 1; n <= 1000; ++n) EXPECT_EQ(groups[n - 1], std::to_string(n) + "=line " + std::to_string(n));
}

TEST(IsExpectedDifference, OnlyTheTwoMarkersAsWritten) {
  struct {
    const char* description;
    bool expected;
  } cases[] = {
      {"Serial port of this node: COMn: or NONE (differs per node)", true},
      {"Exit to DOS after every call (often differs per node)", true},
      {"(differs per node) at the start", true},
      {"marker (often differs per node) in the middle", true},
      {"USERS file (must be the same on all nodes)", false},
      {"Serial port (Differs per node)", false},
      {"Serial port (differs per node", false},
      {"Exit to DOS after every call (often differs per node", false},
      {"Serial port differs per node", false},
      {"", false},
      {"<< line not documented >>", false},
      {"<< can't open data file >>", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isExpectedDifference(c.description), c.expected) << c.description;
}

// A summary of count unexpected differences at lines 1 to count, odd node 3
// of three nodes, written.
std::string summaryOf(int count) {
  Rows r({{1, "a"}, {2, "a"}, {3, "b"}});
  LineGroups groups;
  groupRows(r.rows.data(), 3, &groups);
  Summary s;
  for (int line = 1; line <= count; ++line) addUnexpected(&s, static_cast<uint64_t>(line), r.rows.data(), groups);
  EXPECT_LE(s.entries.size(), kMaxSummaryEntries);
  return captureOutput([&] { writeSummary(s); }).out;
}

std::string entries(int from, int to) {
  std::string text;
  for (int line = from; line <= to; ++line) text += "    line " + std::to_string(line) + ": odd nodes 3\n";
  return text;
}

TEST(Summary, AtMostHundredEntriesAndTheRestCounted) {
  EXPECT_EQ(summaryOf(0), systemForm("Summary - unexpected differences: 0, expected per-node differences: 0, early ends: 0\n\n"));
  EXPECT_EQ(summaryOf(100), systemForm("Summary - unexpected differences: 100, expected per-node differences: 0, early ends: 0\n" +
                                       entries(1, 100) + "\n"));
  EXPECT_EQ(summaryOf(101), systemForm("Summary - unexpected differences: 101, expected per-node differences: 0, early ends: 0\n" +
                                       entries(1, 100) + "    ... 1 more\n\n"));
}

TEST(Summary, EarlyEndsShareTheHundredEntries) {
  Rows r({{1, "a"}, {2, "a"}, {3, "b"}});
  LineGroups groups;
  groupRows(r.rows.data(), 3, &groups);
  Summary s;
  for (int line = 1; line <= 100; ++line) addUnexpected(&s, static_cast<uint64_t>(line), r.rows.data(), groups);
  addEarlyEnd(&s, 101, "3");
  EXPECT_EQ(s.entries.size(), kMaxSummaryEntries);
  EXPECT_EQ(captureOutput([&] { writeSummary(s); }).out,
            systemForm("Summary - unexpected differences: 100, expected per-node differences: 0, early ends: 1\n" +
                       entries(1, 100) + "    ... 1 more\n\n"));
}

TEST(Summary, EntryKindsInLineOrder) {
  Summary s;
  Rows tie({{1, "a"}, {2, "a"}, {3, "b"}, {4, "b"}, {5, "c"}});
  Rows odd({{1, "a"}, {2, "b"}, {3, "b"}, {4, "a"}, {5, "a"}, {6, "a"}, {7, "c"}});
  Rows two({{1, "a"}, {2, "b"}});
  LineGroups groups;
  s.expected = 2;
  addEarlyEnd(&s, 3, "5");
  groupRows(tie.rows.data(), 5, &groups);
  addUnexpected(&s, 3, tie.rows.data(), groups);
  groupRows(odd.rows.data(), 7, &groups);
  addUnexpected(&s, 8, odd.rows.data(), groups);
  groupRows(two.rows.data(), 2, &groups);
  addUnexpected(&s, 9, two.rows.data(), groups);
  EXPECT_TRUE(summaryFlags(s));
  EXPECT_EQ(captureOutput([&] { writeSummary(s); }).out,
            systemForm("Summary - unexpected differences: 3, expected per-node differences: 2, early ends: 1\n"
                       "    line 3: ended 5\n"
                       "    line 3: no majority\n"
                       "    line 8: odd nodes 2-3,7\n"
                       "    line 9: no majority\n\n"));
  Summary expectedOnly;
  expectedOnly.expected = 4;
  EXPECT_FALSE(summaryFlags(expectedOnly));
}

TEST(Summary, LargestGroupAloneGivesOddNodesEvenWithoutHalf) {
  // Sizes 2, 1, 1 of four nodes: no half, yet one largest group.
  Rows r({{1, "a"}, {2, "a"}, {3, "b"}, {4, "c"}});
  LineGroups groups;
  groupRows(r.rows.data(), 4, &groups);
  Summary s;
  addUnexpected(&s, 7, r.rows.data(), groups);
  EXPECT_EQ(captureOutput([&] { writeSummary(s); }).out,
            systemForm("Summary - unexpected differences: 1, expected per-node differences: 0, early ends: 0\n"
                       "    line 7: odd nodes 3-4\n\n"));
}

TEST(GroupBlock, WidestListNeedNotBeTheLargestGroup) {
  Rows r({{1, "x"}, {2, "x"}, {3, "x"}, {4, "x"}, {10, "y"}, {12, "y"}, {14, "y"}});
  LineGroups groups;
  std::vector<std::string> lists;
  std::string out = captureOutput([&] {
                      groupRows(r.rows.data(), 7, &groups);
                      listGroups(r.rows.data(), groups, &lists);
                      writeGroupBlock(kMismatchHeader, 5, "d", r.rows.data(), groups, lists);
                    }).out;
  EXPECT_EQ(out, systemForm("Line mismatch - line 5\n                d\n"
                            "     1-4 => 'x'\n10,12,14 => 'y'\n\n"));
}

TEST(GroupBlock, NodeListsRightAlignedToTheWidestAtLeastFiveColumns) {
  Rows narrow({{1, "C:\\PCB\\MAIN\\USERS"}, {2, "C:\\PCB\\MAIN\\USERS"}, {6, "D:\\USERS"}});
  Rows wide({{1, "x"}, {3, "x"}, {5, "x"}, {7, "x"}, {10, "y"}});
  LineGroups groups;
  std::vector<std::string> lists;
  std::string out = captureOutput([&] {
                      groupRows(narrow.rows.data(), 3, &groups);
                      listGroups(narrow.rows.data(), groups, &lists);
                      writeGroupBlock(kMismatchHeader, 29, "USERS file", narrow.rows.data(), groups, lists);
                      groupRows(wide.rows.data(), 5, &groups);
                      listGroups(wide.rows.data(), groups, &lists);
                      writeGroupBlock(kMismatchHeader, 30, "d", wide.rows.data(), groups, lists);
                    }).out;
  EXPECT_EQ(out, systemForm("Line mismatch - line 29\n                USERS file\n"
                            "  1-2 => 'C:\\PCB\\MAIN\\USERS'\n    6 => 'D:\\USERS'\n\n"
                            "Line mismatch - line 30\n                d\n"
                            "1,3,5,7 => 'x'\n     10 => 'y'\n\n"));
}

}  // namespace
