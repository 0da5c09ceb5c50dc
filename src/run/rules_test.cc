// The rules of "(must match the configuration)" and "(one per node)", each
// decided on a line's groups.
#include "run/rules.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run/describe.h"
#include "run/groups.h"
#include "run/groups_test.h"

namespace {

// One call of checkRules and the breaks it must give. Rows are taken in the order written, which
// need not be ascending, and a node number may occur twice.
struct RuleCase {
  const char* name;
  unsigned marks;
  std::vector<std::pair<unsigned, std::string>> nodes;  // "EOF": the node has ended
  // The expected node list as formatNodeList writes it, such as 3-9; empty when no row breaks the
  // rule.
  std::string wrongNumber;
  std::string shared;
};

// The breaks as node lists: the nodes of each shared place one list, the
// lists joined by "; ".
std::string listed(const std::vector<uint16_t>& nodes) {
  // Ranges are joined but duplicates stay visible: nodes 1, 2, 3 give 1-3, while node 3 listed
  // twice gives 3,3.
  std::string text;
  formatNodeList(nodes, &text);
  return text;
}
std::string listed(const std::vector<std::vector<uint16_t>>& places) {
  std::string text;
  // The places are joined in the order checkRules left them, so comparing the text checks that
  // order as well as the nodes.
  for (const std::vector<uint16_t>& place : places) text += (text.empty() ? "" : "; ") + listed(place);
  return text;
}

void expectBreaks(const RuleCase& c) {
  SCOPED_TRACE(c.name);
  Rows r(c.nodes);
  LineGroups groups;
  // checkRules reaches the lines through the row indexes kept in groups, so the rows must be
  // grouped first and the same array passed to both calls.
  groupRows(r.rows.data(), static_cast<int>(r.rows.size()), &groups);
  RuleBreaks breaks;
  bool broken = checkRules(c.marks, r.rows.data(), &groups, &breaks);
  EXPECT_EQ(listed(breaks.wrongNumber), c.wrongNumber);
  EXPECT_EQ(listed(breaks.shared), c.shared);
  // The returned flag must agree with the lists: true as soon as either one has an entry.
  EXPECT_EQ(broken, !c.wrongNumber.empty() || !c.shared.empty());
}

TEST(CheckRules, OnePerNodeFindsOnlyAbsolutePlacesThatNodesShare) {
  const unsigned k = kMarkOnePerNode;
  const RuleCase cases[] = {
      {"every node its own place", k, {{1, "C:\\PCB\\NODE1\\WORK\\"}, {2, "C:\\PCB\\NODE2\\WORK\\"}}, "", ""},
      {"a copied node shares its place, the others do not",
       k, {{1, "C:\\PCB\\NODE1\\WORK\\"}, {5, "C:\\PCB\\NODE5\\WORK\\"}, {6, "C:\\PCB\\NODE5\\WORK\\"}}, "", "5-6"},
      {"each shared place its own list, in the order of its lowest node",
       k, {{3, "\\\\SERVER\\PCB\\SWAP"}, {1, "C:\\A"}, {7, "\\\\SERVER\\PCB\\SWAP"}, {2, "C:\\A"}, {4, "C:\\B"}},
       "", "1-2; 3,7"},
      {"one place for all is shared too, whether or not the nodes differ",
       k, {{1, "/bbs/work/"}, {2, "/bbs/work/"}}, "", "1-2"},
      {"case of ASCII letters folded", k, {{1, "c:\\pcb\\work\\"}, {2, "C:\\PCB\\WORK\\"}, {3, "D:\\W"}}, "", "1-2"},
      {"the nodes of one place spelt two ways, ascending", k, {{1, "C:\\W"}, {2, "c:\\w"}, {3, "C:\\W"}}, "", "1-3"},
      {"every ASCII letter folded, A and Z included",
       k, {{1, "Z:\\ABCDEFGHIJKLMNOPQRSTUVWXYZ"}, {2, "z:\\abcdefghijklmnopqrstuvwxyz"}, {3, "A:\\Z"}, {4, "a:\\z"}},
       "", "1-2; 3-4"},
      {"the bytes beside the letters are not folded", k, {{1, "C:\\@"}, {2, "C:\\`"}, {3, "C:\\["}, {4, "C:\\{"}}, "", ""},
      {"drive letter in either case, either slash after it",
       k, {{1, "d:/swap"}, {2, "D:/SWAP"}, {3, "d:\\swap"}}, "", "1-2"},
      {"nothing else folded: slashes, blanks, a final backslash, other bytes",
       k, {{1, "C:\\W\\"}, {2, "C:\\W"}, {3, "C:/W\\"}, {4, "C:\\W\\ "}, {5, "C:\\\x81"}, {6, "C:\\\x9a"}}, "", ""},
      {"bytes from 0x80 on are no letters, whatever another code page makes of them",
       k, {{1, "C:\\\x80"}, {2, "C:\\\x87"}, {3, "C:\\\xc9"}, {4, "C:\\\xe9"}}, "", ""},
      {"a root alone is a place", k, {{1, "C:\\"}, {2, "c:\\"}, {3, "/"}, {4, "/"}}, "", "1-2; 3-4"},
      {"relative names are each node's own",
       k, {{1, "WORK\\"}, {2, "WORK\\"}, {3, "C:WORK"}, {4, "C:WORK"}, {5, "PCBSWAP"}, {6, "PCBSWAP"}}, "", ""},
      {"a drive letter must be an ASCII letter", k, {{1, "1:\\W"}, {2, "1:\\W"}, {3, "\x84:\\W"}, {4, "\x84:\\W"}}, "", ""},
      {"the bytes beside the letters are no drive letters",
       k, {{1, "@:\\W"}, {2, "@:\\W"}, {3, "[:\\W"}, {4, "[:\\W"}, {5, "`:\\W"}, {6, "`:\\W"}, {7, "{:\\W"}, {8, "{:\\W"}},
       "", ""},
      {"empty lines are no place", k, {{1, ""}, {2, ""}, {3, ""}}, "", ""},
      {"a node that has ended takes no part",
       k, {{1, "C:\\W\\"}, {2, "EOF"}, {3, "C:\\X\\"}, {4, "EOF"}}, "", ""},
      {"an entry listed twice takes part twice", k, {{3, "C:\\PCB\\NODE3\\"}, {3, "C:\\PCB\\NODE3\\"}}, "", "3,3"},
      {"without the marker nothing is checked", kMarkPerNode, {{1, "C:\\W"}, {2, "C:\\W"}}, "", ""},
  };
  // A failed EXPECT does not end the test, so the remaining cases still run, and the trace tells
  // which one failed.
  for (const RuleCase& c : cases) expectBreaks(c);
}

// Whatever is not a plain number becomes -1, which no unsigned node number equals, so an empty
// line fails for node 0 too. The large values guard against wrapping: 65536 cut to 16 bits would
// pass as node 0, and 4294967297 cut to 32 bits as node 1. Each row is compared with its own node,
// not each group, so two equal lines holding 1 still leave node 2 wrong.
TEST(CheckRules, MustMatchTheConfigurationWantsTheNodesOwnNumber) {
  const unsigned k = kMarkMustMatch;
  const RuleCase cases[] = {
      {"every node its own number", k, {{1, "1"}, {2, "2"}, {3, "3"}}, "", ""},
      {"every digit counts",
       k, {{0, "0"}, {8, "8"}, {9, "9"}, {10, "10"}, {19, "19"}, {90, "90"}, {1234, "1234"}, {56789, "56789"}}, "", ""},
      {"the bytes beside the digits are none", k, {{0, "/"}, {1, ":"}, {2, "2/"}, {3, "3:"}}, "0-3", ""},
      {"blanks and tabs around it, and leading zeros", k, {{3, " 3"}, {4, "004"}, {5, "\t5 \t"}, {0, "000"}}, "", ""},
      {"another number, a sign, a letter, nothing",
       k, {{3, "4"}, {4, "+4"}, {5, "5a"}, {6, ""}, {7, "  "}, {8, "-8"}, {9, "9 9"}}, "3-9", ""},
      {"a copy that kept its number, and one number for all",
       k, {{5, "5"}, {6, "5"}, {1, "1"}}, "6", ""},
      {"a matching line can break it", k, {{1, "1"}, {2, "1"}}, "2", ""},
      {"numbers beyond a node number", k, {{65535, "65535"}, {0, "65536"}, {1, "4294967297"}}, "0-1", ""},
      {"blanks and tabs only at the ends; other white space is no blank", k, {{1, "1\r"}, {2, "\v2"}}, "1-2", ""},
      {"an empty line is no number, not even node 0's", k, {{0, ""}, {1, "1"}, {0, " \t"}}, "0,0", ""},
      {"a node that has ended takes no part", k, {{1, "1"}, {2, "EOF"}}, "", ""},
      {"an entry listed twice under its number", k, {{3, "3"}, {7, "3"}, {3, "3"}}, "7", ""},
  };
  for (const RuleCase& c : cases) expectBreaks(c);
}

// The line /1 starts with a slash, which makes it an absolute place but no decimal number, so
// nodes 1 and 2 both appear in both lists. A bare 1 has neither root nor drive: sharing it breaks
// nothing, and only node 2 has the wrong number.
TEST(CheckRules, BothRulesOnOneLine) {
  // Node 2 holds node 1's value: its number is wrong and the value is
  // shared (both are absolute places here only to show both lists).
  expectBreaks({"both", kMarkMustMatch | kMarkOnePerNode, {{1, "/1"}, {2, "/1"}, {3, "3"}}, "1-2", "1-2"});
  expectBreaks({"a number is no place", kMarkMustMatch | kMarkOnePerNode, {{1, "1"}, {2, "1"}, {3, "3"}}, "2", ""});
}

TEST(CheckRules, ALineHoldsOnlyItsOwnBreaks) {
  // The breaks are kept from line to line for their storage: a line that
  // breaks no rule after one that broke both shows none.
  Rows shared({{1, "/w"}, {2, "/w"}});
  Rows own({{1, "1"}, {2, "2"}});
  LineGroups groups;
  // One RuleBreaks serves all three checks; the first leaves nodes 1 and 2 in both of its lists.
  RuleBreaks breaks;
  groupRows(shared.rows.data(), 2, &groups);
  EXPECT_TRUE(checkRules(kMarkOnePerNode | kMarkMustMatch, shared.rows.data(), &groups, &breaks));
  // The groups must be made again for the new rows, since they still describe the shared ones.
  groupRows(own.rows.data(), 2, &groups);
  // Only the number rule runs here, so nothing but the clearing at the start of checkRules can
  // empty shared. The result is true when either list has an entry, so leftovers would also turn
  // this false into true.
  EXPECT_FALSE(checkRules(kMarkMustMatch, own.rows.data(), &groups, &breaks));
  EXPECT_TRUE(breaks.wrongNumber.empty());
  EXPECT_TRUE(breaks.shared.empty());
  EXPECT_FALSE(checkRules(kMarkOnePerNode, own.rows.data(), &groups, &breaks));
  EXPECT_TRUE(breaks.wrongNumber.empty());
  EXPECT_TRUE(breaks.shared.empty());
}

}  // namespace
