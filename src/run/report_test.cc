// The summary report's blocks: group lines aligned, and the early-end line.
#include "run/report.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run/describe.h"
#include "run/groups.h"
#include "run/groups_test.h"
#include "test_util.h"

namespace {

// The block of an unexpected difference at line lineNo of the rows r.
std::string groupBlock(const Rows& r, uint64_t lineNo, std::string_view description, unsigned marks = 0) {
  // The finding holds the addresses of these locals and of the rows, so they must live until
  // writeGroupBlock has run; captureOutput therefore runs inside this function and only the text
  // leaves it.
  LineGroups groups;
  std::vector<std::vector<uint16_t>> lists;
  // The odd list and the rule breaks stay empty, so the expected blocks end after the group lines.
  std::vector<uint16_t> odd;
  RuleBreaks breaks;
  // listGroups reads what groupRows puts into groups, so this order is needed.
  groupRows(r.rows.data(), static_cast<int>(r.rows.size()), &groups);
  listGroups(r.rows.data(), groups, &lists);
  LineFinding f{LineKind::kUnexpected, lineNo, description, marks, r.rows.data(), &groups, &lists, &odd, &breaks};
  return captureOutput([&] { writeGroupBlock(f); }).out;
}

// The four nodes 1-4 make a list of 3 characters, the three nodes 10,12,14 one of 8. The column
// must be 8 wide, so 1-4 gets five blanks before it; a width taken from the largest group would
// leave the lines unaligned.
TEST(GroupBlock, WidestListNeedNotBeTheLargestGroup) {
  Rows r({{1, "x"}, {2, "x"}, {3, "x"}, {4, "x"}, {10, "y"}, {12, "y"}, {14, "y"}});
  EXPECT_EQ(groupBlock(r, 5, "d"), systemForm("Line mismatch - line 5\n                d\n"
                                              "     1-4 => 'x'\n10,12,14 => 'y'\n\n"));
}

TEST(GroupBlock, NodeListsRightAlignedToTheWidestAtLeastFiveColumns) {
  Rows narrow({{1, "C:\\PCB\\MAIN\\USERS"}, {2, "C:\\PCB\\MAIN\\USERS"}, {6, "D:\\USERS"}});
  // Nodes without neighbours form no range: 1,3,5,7 takes 7 characters and 10 is padded to that,
  // while the narrow block's longest list, 1-2, is padded to the minimum of 5.
  Rows wide({{1, "x"}, {3, "x"}, {5, "x"}, {7, "x"}, {10, "y"}});
  EXPECT_EQ(groupBlock(narrow, 29, "USERS file") + groupBlock(wide, 30, "d"),
            systemForm("Line mismatch - line 29\n                USERS file\n"
                       "  1-2 => 'C:\\PCB\\MAIN\\USERS'\n    6 => 'D:\\USERS'\n\n"
                       "Line mismatch - line 30\n                d\n"
                       "1,3,5,7 => 'x'\n     10 => 'y'\n\n"));
}

// The list 1-3,10 sets a width of 6, and the (yes) after a value does not change it. Only the
// exact values -1 and 0 get a meaning: 1, a -1 after a blank and an empty line are shown bare.
TEST(GroupBlock, MarkedLineShowsYesAndNoAfterTheValueAndKeepsTheWidth) {
  // Ten nodes, so that a list wider than five columns shows the width is
  // that of the lists alone.
  Rows r({{1, "-1"}, {2, "-1"}, {3, "-1"}, {4, "0"}, {5, "0"}, {6, "1"}, {7, " -1"}, {8, ""}, {10, "-1"}});
  // The meaning follows the line's marks, not a text that only looks like
  // the marker.
  EXPECT_EQ(groupBlock(r, 76, "Run as a closed board (yes/no)", kMarkYesNo) + groupBlock(r, 77, "Non-graphics mode only") +
                groupBlock(r, 78, "Looks marked (yes/no)", kMarkPerNode),
            systemForm("Line mismatch - line 76\n                Run as a closed board (yes/no)\n"
                       "1-3,10 => '-1' (yes)\n"
                       "   4-5 => '0' (no)\n"
                       "     6 => '1'\n"
                       "     7 => ' -1'\n"
                       "     8 => ''\n\n"
                       "Line mismatch - line 77\n                Non-graphics mode only\n"
                       "1-3,10 => '-1'\n"
                       "   4-5 => '0'\n"
                       "     6 => '1'\n"
                       "     7 => ' -1'\n"
                       "     8 => ''\n\n"
                       "Line mismatch - line 78\n                Looks marked (yes/no)\n"
                       "1-3,10 => '-1'\n"
                       "   4-5 => '0'\n"
                       "     6 => '1'\n"
                       "     7 => ' -1'\n"
                       "     8 => ''\n\n"));
}

TEST(EarlyEnd, NamesTheVersionWhoseLastLineCameBefore) {
  struct {
    const char* name;
    std::string version;
    std::string line;
  } cases[] = {
      {"no version", "", "Unexpected EOF encountered - line 267 - ended: 4 - still read: 1-3,5-7\n\n"},
      {"a version",
       "15.0", "Unexpected EOF encountered - line 267 - ended: 4 (15.0 ends at line 266) - still read: 1-3,5-7\n\n"},
  };
  const std::vector<uint16_t> ended{4}, reading{1, 2, 3, 5, 6, 7};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(captureOutput([&] { writeEarlyEnd({267, &ended, &reading, c.version}); }).out, systemForm(c.line));
  }
}

}  // namespace
