// The JSON writer: structure, the escaping of every byte of code page 437
// text, and the fatal record only where standard output may be written.
#include "output/json.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "output/messages.h"
#include "output/output.h"
#include "platform/platform.h"
#include "output/json_test.h"
#include "test_util.h"

namespace {

// The characters of code page 437 from 0x80 on, as Unicode publishes the
// code page (the bytes below 0x80 are ASCII and its control characters).
const char32_t kCp437High[128] = {
    0x00c7, 0x00fc, 0x00e9, 0x00e2, 0x00e4, 0x00e0, 0x00e5, 0x00e7, 0x00ea, 0x00eb, 0x00e8, 0x00ef, 0x00ee, 0x00ec,
    0x00c4, 0x00c5, 0x00c9, 0x00e6, 0x00c6, 0x00f4, 0x00f6, 0x00f2, 0x00fb, 0x00f9, 0x00ff, 0x00d6, 0x00dc, 0x00a2,
    0x00a3, 0x00a5, 0x20a7, 0x0192, 0x00e1, 0x00ed, 0x00f3, 0x00fa, 0x00f1, 0x00d1, 0x00aa, 0x00ba, 0x00bf, 0x2310,
    0x00ac, 0x00bd, 0x00bc, 0x00a1, 0x00ab, 0x00bb, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255d, 0x255c, 0x255b, 0x2510, 0x2514, 0x2534, 0x252c, 0x251c, 0x2500, 0x253c,
    0x255e, 0x255f, 0x255a, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256c, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256b, 0x256a, 0x2518, 0x250c, 0x2588, 0x2584, 0x258c, 0x2590, 0x2580, 0x03b1, 0x00df,
    0x0393, 0x03c0, 0x03a3, 0x03c3, 0x00b5, 0x03c4, 0x03a6, 0x0398, 0x03a9, 0x03b4, 0x221e, 0x03c6, 0x03b5, 0x2229,
    0x2261, 0x00b1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00f7, 0x2248, 0x00b0, 0x2219, 0x00b7, 0x221a, 0x207f, 0x00b2,
    0x25a0, 0x00a0,
};

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xc0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    s += static_cast<char>(0xe0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    s += static_cast<char>(0x80 | (c & 0x3f));
  }
  return s;
}

TEST(JsonWriter, EveryByteOfCodePage437TextIsItsCharacterEscapedWhereJsonMust) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string written, decoded;
  for (int b = 0; b < 256; ++b) {
    char32_t c = b < 0x80 ? static_cast<char32_t>(b) : kCp437High[b - 0x80];
    decoded += utf8(c);
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", b);
    if (b == '"') written += "\\\"";
    else if (b == '\\') written += "\\\\";
    else if (b < 0x20 || b == 0x7f) written += escape;
    else written += utf8(c);
  }
  std::string out = recordsOf([&] {
    jsonRecord("t");
    jsonKey("value");
    jsonCp437(all);
    jsonRecordEnd();
  });
  EXPECT_EQ(firstDifference(out, "{\"type\":\"t\",\"value\":\"" + written + "\"}\n"), "");
  nlohmann::json record = nlohmann::json::parse(out, nullptr, false);
  ASSERT_FALSE(record.is_discarded()) << out;
  EXPECT_EQ(record["value"].get<std::string>(), decoded);
}

TEST(JsonWriter, CommasOnlyBetweenMembersAndItemsAtEveryDepth) {
  std::string out = recordsOf([] {
    jsonRecord("t");
    jsonKey("a");
    jsonArray();
    for (int k = 1; k <= 2; ++k) {
      jsonObject();
      jsonKey("k");
      jsonNumber(static_cast<uint64_t>(k));
      jsonKey("e");
      jsonArray();
      jsonArrayEnd();
      jsonObjectEnd();
    }
    jsonArrayEnd();
    jsonKey("b");
    jsonArray();
    jsonNodes({1});
    jsonNodes({2, 3});
    jsonNull();
    jsonBool(false);
    jsonArrayEnd();
    jsonKey("n");
    jsonNumber(UINT64_MAX);
    jsonRecordEnd();
    jsonRecord("u");
    jsonRecordEnd();
  });
  EXPECT_EQ(out,
            "{\"type\":\"t\",\"a\":[{\"k\":1,\"e\":[]},{\"k\":2,\"e\":[]}],\"b\":[[1],[2,3],null,false],"
            "\"n\":18446744073709551615}\n{\"type\":\"u\"}\n");
}

TEST(JsonWriter, FatalRecordOnlyWhereStandardOutputMayBeWritten) {
  const std::string record =
      "{\"type\":\"fatal\",\"format\":\"nodediff\",\"version\":1,\"message\":\"Fatal error - can't open - 'a\\\"b'\"}\n";
  auto fatal = [] { jsonFatal(FatalLine{{"Fatal error - can't open - '", "a\"b", "'\n"}, 3, {}}); };
  EXPECT_EQ(recordsOf(fatal), record);
  // Without -j nothing but the message is written.
  EXPECT_EQ(captureOutput([] { reportFatal(Fatal::kCantOpenNodeFile, "a"); }).out, "");
  // Output that waits to be known safe is no place for it, nor one discarded.
  EXPECT_EQ(recordsOf([&] {
              outHold();
              fatal();
            }),
            "");
  EXPECT_EQ(recordsOf([&] {
              outHold();
              outRelease();
              fatal();
            }),
            record);
  EXPECT_EQ(recordsOf([&] {
              outDiscard();
              fatal();
            }),
            "");
}

TEST(JsonWriter, FatalRecordIsTheWholeMessageWithoutItsLineFeedAndTheNameAsUtf8) {
  std::string name;
  platformNameToUtf8("N\xff", &name);
  struct {
    Fatal fatal;
    std::string_view arg;
    std::string message;
  } cases[] = {
      {Fatal::kNoOwnPath, {}, "Fatal error - can't find the program's own path"},
      {Fatal::kTooFewNodes, "2", "Fatal error - fewer than 2 nodes in configuration file"},
      {Fatal::kCantOpenNodeFile, "N\xff", "Fatal error - can't open PCBOARD.DAT file - 'N" + name.substr(1) + "'"},
  };
  for (const auto& c : cases) {
    std::string out = recordsOf([&] { reportFatal(c.fatal, c.arg); });
    EXPECT_EQ(out, "{\"type\":\"fatal\",\"format\":\"nodediff\",\"version\":1,\"message\":\"" + c.message + "\"}\n")
        << c.message;
  }
  // A text with two values has both, in their places.
  EXPECT_EQ(recordsOf([] { reportFatalNumbers(Fatal::kNumberRepeatedNotKept, 7, 3); }),
            "{\"type\":\"fatal\",\"format\":\"nodediff\",\"version\":1,\"message\":\"Fatal error - node number 7 used 3 "
            "times - no known-good state kept\"}\n");
}

TEST(JsonWriter, FatalReasonFollowsTheValueInTheLineAndHasAKeyInTheRecord) {
  Captured c = captureOutput([] {
    jsonLinesStart();
    setFatalRecordWriter(jsonFatal);
    reportFatal(Fatal::kCantOpenNodeFile, "N", "No such file");
  });
  setFatalRecordWriter(nullptr);
  EXPECT_EQ(c.err, systemForm("Fatal error - can't open PCBOARD.DAT file - 'N' - No such file\n"));
  // The message as standard error has it, the reason after it too.
  EXPECT_EQ(c.out,
            "{\"type\":\"fatal\",\"format\":\"nodediff\",\"version\":1,\"message\":\"Fatal error - can't open "
            "PCBOARD.DAT file - 'N' - No such file\",\"reason\":\"No such file\"}\n");
  // A reason as the system gives it (bytes of a name on Windows) is UTF-8 there.
  std::string reason;
  platformNameToUtf8("Zugriff verweigert \x81", &reason);
  std::string out = recordsOf(
      [] { jsonFatal(FatalLine{{"Fatal error - can't open - '", "a", "'\n"}, 3, "Zugriff verweigert \x81"}); });
  EXPECT_EQ(out, "{\"type\":\"fatal\",\"format\":\"nodediff\",\"version\":1,\"message\":\"Fatal error - can't open - 'a' - " +
                     reason + "\",\"reason\":\"" + reason + "\"}\n");
}

TEST(JsonWriter, TextAfterTheRecordsHasTheSystemsLineEndsAgain) {
  recordsOf([] {
    jsonRecord("t");
    jsonRecordEnd();
  });
  EXPECT_EQ(captureOutput([] { outText("a\n"); }).out, systemForm("a\n"));
}

}  // namespace
