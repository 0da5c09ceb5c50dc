// The records' own members: the start record's time and an end record's
// version, which no run of the program can fix in its expected output.
#include "run/json_report.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nodes/node_table.h"
#include "output/json.h"
#include "platform/platform.h"
#include "run/findings.h"
#include "output/json_test.h"
#include "test_util.h"

namespace {

// The stored month counts from zero, so month 0 with day 1 has to come out as 01-01.
TEST(JsonReport, StartTimeCountsTheMonthsFromOne) {
  int count = nodeTable.count;
  // With no entries in the shared table the record's list is exactly [], and the count goes back
  // before the check so that later tests find the table as it was.
  nodeTable.count = 0;
  const LocalTime now{2027, 0, 1, 21, 5, 9, 5};
  std::string out = recordsOf([&] { writeStartRecord(&now); });
  nodeTable.count = count;
  EXPECT_NE(out.find(",\"time\":\"2027-01-01T21:05:09\",\"nodes\":[]}\n"), std::string::npos) << out;
}

TEST(JsonReport, VersionOfAnEarlyEndIsDecodedFromCodePage437) {
  const std::vector<uint16_t> ended{4}, reading{1, 2};
  EXPECT_EQ(recordsOf([&] { writeEndRecord({267, &ended, &reading, "15.\x9b"}); }),
            "{\"type\":\"end\",\"line\":267,\"ended\":[4],\"reading\":[1,2],\"version\":\"15.\xc2\xa2\","
            "\"version_end\":266}\n");
}

TEST(JsonReport, FileThatEntriesShareIsNamedAsTheSystemGivesItInUtf8) {
  const std::vector<uint16_t> nodes{1, 3};
  ConfigFinding f;
  f.kind = ConfigProblemKind::kOneFile;
  f.nodes = &nodes;
  f.file = "/bbs/Caf\x82";
  std::string name;
  platformNameToUtf8(f.file, &name);
  EXPECT_EQ(recordsOf([&] { writeConfigRecord(f); }),
            "{\"type\":\"configuration\",\"problem\":\"one file\",\"nodes\":[1,3],\"file\":\"" + name + "\"}\n");
  // Byte 82 alone is not valid UTF-8, so a name that came through unchanged would make the
  // comparison above prove nothing.
  EXPECT_NE(name, f.file);
}

}  // namespace
