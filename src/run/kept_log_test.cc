/*
 * Checks the text of a log entry and then its life in the file. The entry tests gather node
 * changes and drifted lines into a KeptLog, in that order because both append to the same text,
 * and format the result with fixed times. The file tests append to a log in a temporary directory
 * and then either close the entry with a tail or withdraw it, reading the file back between steps.
 */
#include "run/kept_log.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "test_util.h"

namespace {

DriftValue value(const char* text) { return {true, text}; }
// Differs from a value that is there but empty: this prints as (no line), the other as ''.
const DriftValue kNoLine{false, ""};

// The count is taken before the pairs are moved away and stays one short of the vector's size, so
// a loop over the whole vector would print the stale pair.
LineDrift drift(uint64_t lineNo, std::vector<DriftPair> pairs) {
  LineDrift d;
  d.lineNo = lineNo;
  d.count = pairs.size();
  d.pairs = std::move(pairs);
  // Storage reused from a line with more pairs: only count of them are the line's.
  d.pairs.push_back({{99}, value("stale"), value("stale")});
  return d;
}

std::vector<uint16_t> range(uint16_t first, uint16_t last) {
  std::vector<uint16_t> nodes;
  // The wider counter lets the loop end even when last is 65535, where a 16-bit one would wrap to
  // 0.
  for (unsigned n = first; n <= last; ++n) nodes.push_back(static_cast<uint16_t>(n));
  return nodes;
}

TEST(KeptLogEntry, NodeChangesThenEveryDriftedPairWithTheTimeItsOffsetAndTheUser) {
  KeptLog log;
  logNodeChanges(&log, {{12, NodeChangeKind::kOtherFile, "/bbs/NODE12/PCBOARD.DAT"}, {13, NodeChangeKind::kNew, {}}});
  logDrift(&log, drift(29, {{range(1, 13), value("D:\\PCB\\MAIN\\USERS"), value("C:\\PCB\\MAIN\\USERS")}}));
  logDrift(&log, drift(319, {{{12}, value(""), kNoLine}}));
  // The last member is the offset from UTC in minutes: 60 prints as +0100.
  const LocalTime now{2027, 0, 5, 3, 12, 44, 2, 60};
  std::string entry;
  formatLogEntry(log, &now, "sysop", 13, 323, &entry);
  EXPECT_EQ(entry,
            "2027-01-05 03:12:44 +0100 kept by sysop - 13 nodes, 323 lines\n"
            "  node 12 reads another file - was '/bbs/NODE12/PCBOARD.DAT'\n"
            "  node 13 is new\n"
            "  line 29 on nodes 1-13: 'D:\\PCB\\MAIN\\USERS' was 'C:\\PCB\\MAIN\\USERS'\n"
            "  line 319 on nodes 12: '' was (no line)\n");
}

TEST(KeptLogEntry, PairsOfALineInTheBlocksOrderValuesAsBytesAndAGoneNode) {
  KeptLog log;
  logNodeChanges(&log, {{2, NodeChangeKind::kGone, {}}});
  // The pairs are printed as they are handed over, since logDrift doesn't sort them.
  logDrift(&log, drift(3, {{{1, 3, 4}, value("COM9:"), value("COM1:")},
                           {{5}, kNoLine, value("it's \x82")},
                           {{6, 7}, value("x"), kNoLine}}));
  // The sign is split off before the division: 330 / 60 is 5 and 330 % 60 is 30, which gives
  // -0530. Month 11 is December.
  const LocalTime now{1999, 11, 31, 23, 59, 58, 5, -330};
  std::string entry;
  formatLogEntry(log, &now, "ops", 7, 4, &entry);
  EXPECT_EQ(entry,
            "1999-12-31 23:59:58 -0530 kept by ops - 7 nodes, 4 lines\n"
            "  node 2 is gone\n"
            "  line 3 on nodes 1,3-4: 'COM9:' was 'COM1:'\n"
            "  line 3 on nodes 5: (no line) was 'it's \x82'\n"
            "  line 3 on nodes 6-7: 'x' was (no line)\n");
}

TEST(KeptLogEntry, NoStateReadBeforeNoChangeAndNoClock) {
  const LocalTime utc{2027, 5, 1, 0, 0, 0, 2, 0};
  std::string entry;
  formatLogEntry(KeptLog{}, &utc, "root", 2, 5, &entry);
  EXPECT_EQ(entry, "2027-06-01 00:00:00 +0000 kept by root - 2 nodes, 5 lines\n  no state read before\n");
  KeptLog read;
  // Even an empty list of changes marks the state as read, which turns "no state read before" into
  // "no change".
  logNodeChanges(&read, {});
  formatLogEntry(read, &utc, "root", 2, 5, &entry);
  EXPECT_EQ(entry, "2027-06-01 00:00:00 +0000 kept by root - 2 nodes, 5 lines\n  no change\n");
  formatLogEntry(read, nullptr, "root", 2, 5, &entry);
  EXPECT_EQ(entry, "(clock not available) kept by root - 2 nodes, 5 lines\n  no change\n");
}

TEST(KeptLogFile, EntryIsAppendedToWhatTheLogHoldsAndWithdrawnToItsLengthBefore) {
  TempDir dir;
  const std::string path = dir.file("nodediff.log");
  KeptLogFile f;
  int error = 0;
  // Created where missing.
  ASSERT_EQ(appendLogEntry(&f, path.c_str(), "first\n  no state read before\n", &error), 0);
  EXPECT_EQ(f.sizeBefore, 0);
  EXPECT_EQ(closeLogEntry(&f, "\n"), 0);
  const std::string one = "first\n  no state read before\n\n";
  EXPECT_EQ(readFile(path), one);
  ASSERT_EQ(appendLogEntry(&f, path.c_str(), "second\n", &error), 0);
  EXPECT_EQ(f.sizeBefore, static_cast<int64_t>(one.size()));
  // The entry can be read while the log is still open, without the empty line that closing adds.
  EXPECT_EQ(readFile(path), one + "second\n");
  withdrawLogEntry(&f);
  EXPECT_EQ(readFile(path), one);
  // A withdrawn entry leaves the log as a later one finds it.
  ASSERT_EQ(appendLogEntry(&f, path.c_str(), "third\n", &error), 0);
  // The tail takes the place of the plain line end and brings the closing empty line itself.
  EXPECT_EQ(closeLogEntry(&f, "  not kept - why\n\n"), 0);
  EXPECT_EQ(readFile(path), one + "third\n  not kept - why\n\n");
}

TEST(KeptLogFile, LogThatCannotBeOpenedGivesTheSystemsReason) {
  TempDir dir;
  KeptLogFile f;
  int error = 0;
  // A directory where the log would be.
  const std::string path = dir.file("nodediff.log");
  // A file below that name makes nodediff.log a directory, which can't be opened for appending.
  writeFile(dir.file("nodediff.log/x"), "");
  EXPECT_EQ(appendLogEntry(&f, path.c_str(), "entry\n", &error), 1);
  EXPECT_EQ(f.fd, -1);
  EXPECT_NE(error, 0);
  std::string reason;
  platformErrorText(error, &reason);
  EXPECT_FALSE(reason.empty());
  EXPECT_NE(reason.back(), '.');
  EXPECT_NE(reason.back(), '\n');
}

}  // namespace
