// The known-good state's format: what the writer writes, what the reader
// takes back, and every way a file can fail to be exactly that format.
#include "run/known_good.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "run/groups.h"
#include "run/groups_test.h"
#include "test_util.h"

namespace {

// Rows of a table whose files are named /n/<node>.
struct Table {
  // All the names are made before a pointer to one is taken. Growing the vector moves its strings,
  // and a string as short as "/n/1" may keep its characters inside itself, so a pointer taken in
  // the first loop could be stale after the next push_back.
  explicit Table(const std::vector<std::pair<unsigned, std::string>>& nodes) : rows(nodes) {
    for (size_t i = 0; i < nodes.size(); ++i) names.push_back("/n/" + std::to_string(nodes[i].first));
    for (size_t i = 0; i < nodes.size(); ++i) rows.rows[i].fileName = names[i].data();
  }
  const NodeEntry* data() const { return rows.rows.data(); }
  int count() const { return static_cast<int>(rows.rows.size()); }
  Rows rows;
  // Holds the characters behind each row's fileName, so changing an entry here means setting that
  // row's fileName again.
  std::vector<std::string> names;
};

// Checks the state bytes against table: the status, and the changes found;
// *keep, when given, gets the reader, for the caller to read on and stop.
KeptStatus check(const std::string& bytes, const Table& table, std::vector<NodeChange>* changes = nullptr,
                 KnownGoodReader** keep = nullptr) {
  // A reader handed out through keep outlives this directory: it goes on from the descriptor it
  // took and does not open the path again.
  TempDir dir;
  std::string path = dir.file("state");
  writeFile(path, bytes);
  RunInput in;
  int fd = openKnownGood(path.c_str(), &in) == InputStatus::kOpened ? in.fd : -1;
  // EXPECT and not ASSERT: a fatal gtest assertion can stand only in a function that returns void.
  EXPECT_GE(fd, 0);
  KnownGoodReader* r = createKnownGoodReader();
  std::vector<NodeChange> found;
  KeptStatus status = startReading(r, fd, table.data(), table.count(), changes != nullptr ? changes : &found);
  // Ownership follows keep. With it, the caller must call stopReading, whatever the status;
  // without it, the reader is freed here and its descriptor closed with it.
  if (keep != nullptr) {
    *keep = r;
  } else {
    stopReading(r);
  }
  return status;
}

const char kTwo[] =
    "nodediff known-good state 1\n"
    "node 1 '/n/1'\n"
    "node 2 '/n/2'\n"
    "line 1 1-2 'a'\n"
    "line 3 1 'c1'\n"
    "line 3 2 'c2'\n"
    "end 2 nodes 3 lines\n";

TEST(KnownGoodBackup, SavBecomesBakInTheSameCaseAndAnyOtherNameGetsBakAppended) {
  EXPECT_EQ(knownGoodBackup("/usr/lib/nodediff/nodediff.sav"), "/usr/lib/nodediff/nodediff.bak");
  EXPECT_EQ(knownGoodBackup("C:\\PCB\\NODEDIFF.SAV"), "C:\\PCB\\NODEDIFF.BAK");
  // The case is carried over letter by letter: S gives B, a stays a, v gives k.
  EXPECT_EQ(knownGoodBackup("/x/nodediff.Sav"), "/x/nodediff.Bak");
  EXPECT_EQ(knownGoodBackup("/var/lib/nodediff/state"), "/var/lib/nodediff/state.bak");
  // The name has to end in ".sav"; with ".savx" the whole name is kept and ".bak" goes after it.
  EXPECT_EQ(knownGoodBackup("/x/nodediff.savx"), "/x/nodediff.savx.bak");
}

TEST(KnownGoodLog, SavBecomesLogInTheSameCaseLetterByLetterAndAnyOtherNameGetsLogAppended) {
  const struct {
    const char* state;
    const char* log;
  } cases[] = {
      {"/var/lib/nodediff/nodediff.sav", "/var/lib/nodediff/nodediff.log"},
      {"C:\\PCB\\NODEDIFF.SAV", "C:\\PCB\\NODEDIFF.LOG"},
      {"/x/nodediff.sAv", "/x/nodediff.lOg"},
      {"/x/nodediff.SaV", "/x/nodediff.LoG"},
      {"/var/lib/nodediff/state", "/var/lib/nodediff/state.log"},
      {"/x/nodediff.savx", "/x/nodediff.savx.log"},
      {"/x/sav", "/x/sav.log"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(knownGoodLog(c.state), c.log) << c.state;
    // The backup's name follows the same rule.
    EXPECT_EQ(knownGoodLog(c.state).substr(0, std::string(c.log).size() - 3),
              knownGoodBackup(c.state).substr(0, std::string(c.log).size() - 3));
  }
}

TEST(KnownGoodReader, DamagedStatesAreRefusedWholeBeforeALineIsTaken) {
  const Table table({{1, "a"}, {2, "a"}});
  const std::string body(kTwo);
  // For cases that write their own line records and an end record to match them.
  const std::string head = "nodediff known-good state 1\nnode 1 '/n/1'\nnode 2 '/n/2'\n";
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"cut short before its end record", body.substr(0, body.find("end "))},
      {"cut short inside its end record", body.substr(0, body.size() - 1)},
      {"another header", replaced(body, "state 1", "state 2")},
      {"the header of a tenth format", replaced(body, "state 1\n", "state 10\n")},
      {"a node number past the largest",
       replaced(replaced(body, "line 1 1-2", "node 65536 '/n/x'\nline 1 1-2"), "end 2 nodes", "end 3 nodes")},
      {"a record of another kind", replaced(body, "line 3 1 'c1'", "time 3 1 'c1'")},
      {"a node record among the lines", replaced(body, "line 3 1 'c1'\n", "node 3 '/n/3'\n")},
      {"a node count that disagrees", replaced(body, "end 2 nodes", "end 3 nodes")},
      {"a line count that disagrees", replaced(body, "3 lines", "4 lines")},
      {"an unknown node", replaced(body, "line 3 2 'c2'", "line 3 5 'c2'")},
      {"a node twice at one line", replaced(body, "line 3 2 'c2'", "line 3 1 'c2'")},
      {"a node twice in one list", replaced(body, "line 1 1-2 'a'", "line 1 1,1-2 'a'")},
      {"line numbers that go back", head + "line 2 1-2 'a'\nline 1 1-2 'b'\nend 2 nodes 2 lines\n"},
      {"nodes out of order", "nodediff known-good state 1\nnode 2 '/n/2'\nnode 1 '/n/1'\nend 2 nodes 0 lines\n"},
      {"a list not written as lists are", replaced(body, "line 1 1-2 'a'", "line 1 1,2 'a'")},
      {"groups out of order", head + "line 1 2 'b'\nline 1 1 'a'\nend 2 nodes 1 lines\n"},
      {"a record after the end", body + "line 4 1 'd'\n"},
      {"a CR in a value", replaced(body, "'c1'", "'c\r1'")},
      {"a CR in a node's file name", replaced(body, "'/n/1'", "'/n\r/1'")},
      {"a CR after the closing quote of a value, before a CR LF", replaced(body, "'c1'\n", "'c1'\r\r\n")},
      {"a CR before the LF of the last record's text", replaced(body, " lines\n", " lines\r")},
      {"a byte-order mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF" + body},
      {"a byte-order mark before a later record", replaced(body, "node 2", "\xEF\xBB\xBFnode 2")},
      {"a UTF-16 byte-order mark", "\xFF\xFE" + body},
      {"a line number past 2^64, the same in the end record",
       head + "line 18446744073709551618 1-2 'a'\nend 2 nodes 18446744073709551618 lines\n"},
      {"a node list of one node written as a run", head + "line 1 1-1 'a'\nline 1 2 'b'\nend 2 nodes 1 lines\n"},
      {"a node record given twice",
       "nodediff known-good state 1\nnode 1 '/n/1'\nnode 1 '/n/1'\nnode 2 '/n/2'\nline 1 1-2 'a'\n"
       "end 3 nodes 1 lines\n"},
      {"a value without its closing quote", replaced(body, "line 3 1 'c1'", "line 3 1 'c1")},
      {"a line number with a leading zero", replaced(body, "line 3 1 'c1'", "line 03 1 'c1'")},
      {"line 0", head + "line 0 1-2 'a'\nend 2 nodes 0 lines\n"},
      {"an end record with more after it", replaced(body, " lines\n", " lines more\n")},
      {"a node's file name as a lone quote", replaced(body, "node 1 '/n/1'", "node 1 '")},
      {"a line without its node list", head + "line 1  'a'\nend 2 nodes 1 lines\n"},
      {"a lone quote after a list like the one before",
       head + "line 1 1-2 'a'\nline 2 1-2 '\nend 2 nodes 2 lines\n"},
      {"a value longer than a line", head + "line 1 1-2 '" + std::string(256, 'v') + "'\nend 2 nodes 1 lines\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(c.bytes, table), KeptStatus::kDamaged);
  }
  // The text the cases start from passes against the same table, so the refusals above come from
  // what was changed in it.
  EXPECT_EQ(check(body, table), KeptStatus::kOk);
}

// Every row's kept value of every line from 1 to lines, "(none)" for none.
std::vector<std::vector<std::string>> readBack(KnownGoodReader* r, const Table& table, uint64_t lines,
                                               KeptStatus* status) {
  std::vector<std::vector<std::string>> read;
  // One KeptLine serves all the lines and its storage is reused, so values may hold old strings
  // past count. They are reached through valueOfRow alone, which gives an index below count or -1.
  KeptLine kept;
  *status = KeptStatus::kOk;
  for (uint64_t n = 1; n <= lines && *status == KeptStatus::kOk; ++n) {
    *status = readKeptLine(r, n, table.data(), table.count(), nullptr, &kept);
    std::vector<std::string> values;
    for (int v : kept.valueOfRow) values.push_back(v < 0 ? "(none)" : kept.values[static_cast<size_t>(v)]);
    read.push_back(values);
  }
  return read;
}

TEST(KnownGoodReader, StateWithCrLfOnAnyLinesOrAByteOrderMarkReadsBackAsWrittenWithLfOnly) {
  const Table table({{1, "a"}, {2, "a"}});
  const std::string body(kTwo);
  // A CR before the LF of the last record only, as an editor that lost its
  // way on the last line might leave it.
  std::string lastOnly = body;
  // Goes in just before the final LF, which is the last byte of the text.
  lastOnly.insert(lastOnly.size() - 1, "\r");
  // The header is 27 characters and its LF, so substr(28) starts at the first node record. The
  // second case puts a header with CR LF in front of that, and the last line has its CR from
  // lastOnly.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"CR LF on every line (Notepad, git's autocrlf)", replaced(body, "\n", "\r\n")},
      {"CR LF on the first and the last line only", "nodediff known-good state 1\r\n" + lastOnly.substr(28)},
      {"CR LF on the last line only", lastOnly},
      {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" + body},
      {"a byte-order mark and CR LF", "\xEF\xBB\xBF" + replaced(body, "\n", "\r\n")},
  };
  KnownGoodReader* plain = nullptr;
  ASSERT_EQ(check(body, table, nullptr, &plain), KeptStatus::kOk);
  KeptStatus status;
  // The plain state is read first and its values are checked against written-out ones below.
  // Otherwise a reader that got the plain state and its variants wrong in the same way would pass.
  const auto expected = readBack(plain, table, 3, &status);
  ASSERT_EQ(status, KeptStatus::kOk);
  stopReading(plain);
  // The outer parentheses keep the commas inside the braces from splitting the macro's arguments.
  ASSERT_EQ(expected, (std::vector<std::vector<std::string>>{{"a", "a"}, {"(none)", "(none)"}, {"c1", "c2"}}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<NodeChange> changes;
    KnownGoodReader* r = nullptr;
    ASSERT_EQ(check(c.bytes, table, &changes, &r), KeptStatus::kOk);
    // A CR left on a node record would make its file another one.
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(readBack(r, table, 3, &status), expected);
    EXPECT_EQ(status, KeptStatus::kOk);
    EXPECT_EQ(nextKeptLine(r), 0u);
    stopReading(r);
  }
}

TEST(KnownGoodReader, ValueOfALineAtItsLongestAndTheLargestLineNumberAreNoDamage) {
  const Table table({{1, "a"}, {2, "a"}});
  const std::string head = "nodediff known-good state 1\nnode 1 '/n/1'\nnode 2 '/n/2'\n";
  // 255 characters is the longest value taken; the damaged states above include one of 256.
  const std::string longest(255, 'v');
  // Also 255 characters, 1 + 253 + 1, with a quote at either end. In the record two quotes then
  // stand together at each end, and the value must still come back with its own.
  const std::string longestWithQuotes = "'" + std::string(253, 'q') + "'";
  KnownGoodReader* r = nullptr;
  ASSERT_EQ(check(head + "line 1 1 '" + longest + "'\nline 1 2 '" + longestWithQuotes + "'\nend 2 nodes 1 lines\n",
                  table, nullptr, &r),
            KeptStatus::kOk);
  KeptStatus status;
  EXPECT_EQ(readBack(r, table, 1, &status), (std::vector<std::vector<std::string>>{{longest, longestWithQuotes}}));
  EXPECT_EQ(status, KeptStatus::kOk);
  stopReading(r);
  // 2^64 - 1, the largest number a uint64_t holds. It is only checked, since readBack would have
  // to count up to it from 1.
  EXPECT_EQ(check(head + "line 18446744073709551615 1-2 'a'\nend 2 nodes 18446744073709551615 lines\n", table),
            KeptStatus::kOk);
}

// A state rewritten in place while it is read (a backup copied over it
// during a long run): the second reading meets bytes the check did not, and
// must refuse them by the end, however well they parse.
TEST(KnownGoodReader, StateRewrittenBetweenOrDuringTheReadingsIsDamageAndNeverAMix) {
  const Table table({{1, "a"}, {2, "a"}});
  // Long enough for several reads of the file.
  constexpr uint64_t kLines = 40000;
  // A record with a five-digit line number takes 27 bytes, so the whole state is about a megabyte.
  // Both nodes share each line, which gives one record for each number.
  auto state = [&](const std::string& value) {
    std::string bytes = "nodediff known-good state 1\nnode 1 '/n/1'\nnode 2 '/n/2'\n";
    for (uint64_t n = 1; n <= kLines; ++n) bytes += "line " + std::to_string(n) + " 1-2 '" + value + "'\n";
    return bytes + "end 2 nodes " + std::to_string(kLines) + " lines\n";
  };
  const std::string kept = state("USERS.OLD");
  const std::string other = state("USERS.NEW");  // the same length, every record in the same place
  const struct {
    const char* name;
    uint64_t rewriteBefore;  // the line before whose reading the file is rewritten
    // Points at kept or other, which outlive the cases, and so avoids a copy of the whole state in
    // each.
    const std::string* bytes;
    KeptStatus status;
  } cases[] = {
      {"another state, between the readings", 1, &other, KeptStatus::kDamaged},
      {"another state, half way through the second", kLines / 2, &other, KeptStatus::kDamaged},
      {"the same bytes again", kLines / 2, &kept, KeptStatus::kOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Opened here and not through check, because the path must still be there to be written to
    // while the reader is at work.
    TempDir dir;
    const std::string path = dir.file("nodediff.sav");
    writeFile(path, kept);
    RunInput in;
    ASSERT_EQ(openKnownGood(path.c_str(), &in), InputStatus::kOpened);
    KnownGoodReader* r = createKnownGoodReader();
    std::vector<NodeChange> changes;
    ASSERT_EQ(startReading(r, in.fd, table.data(), table.count(), &changes), KeptStatus::kOk);
    KeptLine line;
    KeptStatus status = KeptStatus::kOk;
    uint64_t oldValues = 0;
    // Stops at the first failure. The damage may show at any line after the rewrite, but at the
    // latest when the last line is read and the end record is reached, so no particular line is
    // expected.
    for (uint64_t n = 1; n <= kLines && status == KeptStatus::kOk; ++n) {
      // The reader is not told: it keeps the descriptor it was given and meets the new bytes, if
      // at all, in its later reads.
      if (n == c.rewriteBefore) writeFile(path, *c.bytes);
      status = readKeptLine(r, n, table.data(), table.count(), nullptr, &line);
      // Counts the lines that gave the value the check saw. It is compared below only for the
      // rewrite with the same bytes, where all 40000 must have it.
      if (status == KeptStatus::kOk && line.count == 1 && line.values[0] == "USERS.OLD") ++oldValues;
    }
    EXPECT_EQ(status, c.status);
    // Writing the same bytes again leaves the digest as it was, so a rewrite as such is no damage;
    // only different content is.
    if (c.status == KeptStatus::kOk) {
      EXPECT_EQ(oldValues, kLines);
      EXPECT_EQ(nextKeptLine(r), 0u);
    }
    stopReading(r);
  }
}

TEST(KnownGoodReader, NodeChangesAscendWithTheFirstEntryOfARepeatedNumberDeciding) {
  // Kept: 1, 2, 4 and 7. Now: 4 under another name, 1 as kept, 3 new, 1
  // again under another name (its first entry decides), 9 new.
  const std::string state =
      "nodediff known-good state 1\nnode 1 '/n/1'\nnode 2 '/n/2'\nnode 4 '/old/4'\nnode 7 '/n/7'\n"
      "end 4 nodes 0 lines\n";
  // The rows are out of order and hold node 1 twice, so the ascending order of the changes cannot
  // come from the order of the table.
  Table table({{4, "x"}, {1, "x"}, {3, "x"}, {1, "x"}, {9, "x"}});
  table.names[3] = "/elsewhere/1";
  // Giving the string a longer text may move its characters, so the pointer is taken anew.
  table.rows.rows[3].fileName = table.names[3].data();
  std::vector<NodeChange> changes;
  KnownGoodReader* r = nullptr;
  ASSERT_EQ(check(state, table, &changes, &r), KeptStatus::kOk);
  std::vector<std::pair<unsigned, NodeChangeKind>> found;
  for (const NodeChange& c : changes) found.push_back({c.node, c.kind});
  // Node 1 is missing here because its first entry, row 1, has the kept name '/n/1'; the other
  // name in row 3 does not count. Node 4 is now '/n/4' where the state has '/old/4'.
  const std::vector<std::pair<unsigned, NodeChangeKind>> expected = {
      {2, NodeChangeKind::kGone}, {3, NodeChangeKind::kNew}, {4, NodeChangeKind::kOtherFile},
      {7, NodeChangeKind::kGone}, {9, NodeChangeKind::kNew}};
  EXPECT_EQ(found, expected);
  // The log of kept states tells the name the state held.
  EXPECT_EQ(changes[2].was, "/old/4");
  // Node 2 is gone, and a change of that kind carries no name.
  EXPECT_EQ(changes[0].was, "");
  std::vector<bool> takesPart;
  for (int i = 0; i < table.count(); ++i) takesPart.push_back(rowTakesPart(r, i));
  // The node number alone decides. Row 0 takes part although node 4 has another file now, and so
  // do both rows of node 1; rows 2 and 4, nodes 3 and 9, are not in the state.
  EXPECT_EQ(takesPart, (std::vector<bool>{true, true, false, true, false}));
  stopReading(r);
}

// The lines of the table, as the compare hands them over, kept and read back.
TEST(KnownGoodState, KeptLinesAreReadBackForEveryRowAndTheBytesAreTheFormat) {
  TempDir dir;
  const std::string path = dir.file("nodediff.sav");
  // Three lines: one for all, one where node 3 differs by a quote, one that
  // only nodes 1 and 3 have.
  const std::vector<std::vector<std::pair<unsigned, std::string>>> lines = {
      {{1, "same"}, {2, "same"}, {3, "same"}},
      {{1, "it's"}, {2, "it's"}, {3, "'quoted'"}},
      {{1, "x"}, {2, "EOF"}, {3, "x"}},
  };
  // Gives the node numbers and file names for the node records. The values stay empty because each
  // line brings rows of its own below.
  Table nodes({{1, ""}, {2, ""}, {3, ""}});
  KnownGoodWriter w;
  startKeeping(&w, path.c_str(), nodes.data(), nodes.count());
  for (size_t n = 0; n < lines.size(); ++n) {
    Rows r(lines[n]);
    LineGroups groups;
    // The order matters: the node lists are made from the groups, and keepLine takes both.
    groupRows(r.rows.data(), static_cast<int>(r.rows.size()), &groups);
    std::vector<std::vector<uint16_t>> lists;
    listGroups(r.rows.data(), groups, &lists);
    // Line numbers start at 1, the index at 0.
    keepLine(&w, n + 1, r.rows.data(), groups, lists);
  }
  // There is no earlier state in this directory, so this is also the first keeping, with nothing
  // to make a backup of.
  ASSERT_EQ(finishKeeping(&w, path.c_str(), knownGoodBackup(path).c_str()), 0);
  const std::string expected =
      "nodediff known-good state 1\n"
      "node 1 '/n/1'\nnode 2 '/n/2'\nnode 3 '/n/3'\n"
      "line 1 1-3 'same'\n"
      "line 2 1-2 'it's'\n"
      "line 2 3 ''quoted''\n"
      "line 3 1,3 'x'\n"
      "end 3 nodes 3 lines\n";
  EXPECT_EQ(readFile(path), expected);
  std::vector<NodeChange> changes;
  KnownGoodReader* r = nullptr;
  ASSERT_EQ(check(expected, nodes, &changes, &r), KeptStatus::kOk);
  EXPECT_TRUE(changes.empty());
  KeptLine kept;
  std::vector<std::vector<std::string>> read;
  for (uint64_t n = 1; n <= 4; ++n) {
    ASSERT_EQ(readKeptLine(r, n, nodes.data(), nodes.count(), nullptr, &kept), KeptStatus::kOk);
    std::vector<std::string> values;
    // What is called row here is an index into kept.values, or -1, not the number of a row.
    for (int row : kept.valueOfRow) values.push_back(row < 0 ? "(none)" : kept.values[static_cast<size_t>(row)]);
    read.push_back(values);
  }
  EXPECT_EQ(nextKeptLine(r), 0u);
  stopReading(r);
  const std::vector<std::vector<std::string>> expectedValues = {
      {"same", "same", "same"}, {"it's", "it's", "'quoted'"}, {"x", "(none)", "x"}, {"(none)", "(none)", "(none)"}};
  EXPECT_EQ(read, expectedValues);
}

// Lines that all rows share are written from the text of the line before,
// its number counted up: the count must carry into a new digit, and the
// reader, which expects the same, must read them back alike whether or not
// the value now is the kept one.
TEST(KnownGoodState, SharedLinesKeepTheirNumbersWhereTheNumberGainsADigit) {
  TempDir dir;
  const std::string path = dir.file("nodediff.sav");
  Table nodes({{1, ""}, {2, ""}, {3, ""}});
  KnownGoodWriter w;
  startKeeping(&w, path.c_str(), nodes.data(), nodes.count());
  std::string expected = "nodediff known-good state 1\nnode 1 '/n/1'\nnode 2 '/n/2'\nnode 3 '/n/3'\n";
  // Passes 9 to 10, 99 to 100 and 999 to 1000, with one more line after the last carry.
  constexpr uint64_t kLines = 1001;
  for (uint64_t n = 1; n <= kLines; ++n) {
    // One row is enough, though the table has three: keepSharedLine takes the value from it, and
    // the list 1-3 comes from the nodes given to startKeeping. The value changes with each line,
    // so text left over from the line before would show.
    Rows r({{1, "v" + std::to_string(n)}});
    keepSharedLine(&w, n, r.rows[0]);
    expected += "line " + std::to_string(n) + " 1-3 'v" + std::to_string(n) + "'\n";
  }
  expected += "end 3 nodes " + std::to_string(kLines) + " lines\n";
  ASSERT_EQ(finishKeeping(&w, path.c_str(), knownGoodBackup(path).c_str()), 0);
  EXPECT_EQ(readFile(path), expected);
  // Each round needs a reader of its own, since a line can be read only once.
  for (bool asKept : {true, false}) {
    SCOPED_TRACE(asKept ? "the value now is the kept one" : "the value now differs");
    std::vector<NodeChange> changes;
    KnownGoodReader* r = nullptr;
    ASSERT_EQ(check(expected, nodes, &changes, &r), KeptStatus::kOk);
    KeptLine kept;
    for (uint64_t n = 1; n <= kLines; ++n) {
      const std::string value = "v" + std::to_string(n);
      const std::string now = asKept ? value : "other";
      // Only a view, so the string it looks at has to live until the call is over.
      const std::string_view nowView(now);
      ASSERT_EQ(readKeptLine(r, n, nodes.data(), nodes.count(), &nowView, &kept), KeptStatus::kOk);
      ASSERT_EQ(kept.count, 1u);
      ASSERT_TRUE(kept.everyRow);
      EXPECT_EQ(kept.asNow, asKept) << n;
      // With asNow set, values and valueOfRow are not filled and may hold anything from before, so
      // they are looked at only in the other round. There all three rows point to value 0.
      if (!asKept) {
        EXPECT_EQ(kept.values[0], value);
        EXPECT_EQ(kept.valueOfRow, std::vector<int>({0, 0, 0}));
      }
    }
    EXPECT_EQ(nextKeptLine(r), 0u);
    stopReading(r);
  }
}

}  // namespace
