// Groups of nodes by their line, in the report's order, and their node lists.
#include "run/groups.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run/groups_test.h"

namespace {

// Each case runs through groupRows, listGroups and grouped, so one expected string checks the
// group order, the node list and the line that stands for the group. In the case with 5a, 1b, 6a,
// 2b both groups have two rows and their lowest numbers are 5 and 1, so "1-2=b" comes first
// although the table starts with an "a" row.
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
  // EXPECT_EQ lets the loop go on after a failure, and the streamed name tells which case failed.
  for (const auto& c : cases) EXPECT_EQ(grouped(Rows(c.nodes)), c.groups) << c.name;
}

// With no row left after the ended ones are dropped, groupRows returns before it forms a group,
// and listGroups then shrinks the lists to none.
TEST(GroupRows, AllEndedGivesNoGroup) {
  EXPECT_EQ(grouped(Rows({{1, "EOF"}, {2, "EOF"}})), std::vector<std::string>{});
}

TEST(GroupRows, ThousandNodes) {
  std::vector<std::pair<unsigned, std::string>> oneOdd, allDiffer;
  for (unsigned n = 1; n <= 1000; ++n) {
    // Lines are compared as bytes, so "B" and "b" differ; node 500 thereby splits the large
    // group's run into 1-499 and 501-1000.
    oneOdd.push_back({n, n == 500 ? "B" : "b"});
    // Configured from 1000 down, each with a line of its own.
    allDiffer.push_back({1001 - n, "line " + std::to_string(1001 - n)});
  }
  EXPECT_EQ(grouped(Rows(oneOdd)), (std::vector<std::string>{"1-499,501-1000=b", "500=B"}));
  std::vector<std::string> groups = grouped(Rows(allDiffer));
  // ASSERT rather than EXPECT, because the loop below indexes up to groups[999].
  ASSERT_EQ(groups.size(), 1000u);
  // Every group has one row, so the lowest node number decides: node 1, last in the table, comes
  // out at index 0.
  for (unsigned n = 1; n <= 1000; ++n) EXPECT_EQ(groups[n - 1], std::to_string(n) + "=line " + std::to_string(n));
}

}  // namespace
