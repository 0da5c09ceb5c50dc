// The data file as shipped.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

TEST(DataFile, OneShortAsciiLineForEveryLineOfPcboardDat) {
  std::string text = readFile(std::string(NODEDIFF_SOURCE_DIR) + "/data/nodediff.dat");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::vector<std::string> data = splitLines(text);
  ASSERT_EQ(data.size(), 349u);
  for (size_t i = 0; i < data.size(); ++i) {
    const std::string& d = data[i];
    EXPECT_FALSE(d.empty()) << "line " << i + 1;
    // The wording is short; the yes/no marker is read by the program and not counted.
    std::string wording = d;
    if (wording.ends_with(" (yes/no)")) wording.resize(wording.size() - 9);
    EXPECT_LE(wording.size(), 70u) << "line " << i + 1;
    for (char c : d) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "line " << i + 1;
  }
  // Words that show a line means the setting the facts about PCBOARD.DAT give it.
  struct Meaning {
    size_t line;
    std::string words;
  };
  std::vector<Meaning> meanings = {{29, "USERS file"},           {52, "Serial port"},
                                   {75, "full record updating"}, {87, "0 once a day, 1 at every join"},
                                   {91, "node's number"},        {150, "given to callers who refuse"},
                                   {179, "work directory"},      {155, "or slower are refused"},
                                   {65, "refused by line 155"},  {208, "line separator and tilde"},
                                   {315, "Accounting"}};
  for (size_t k = 1; k <= 10; ++k) meanings.push_back({96 + k, "Shift-F" + std::to_string(k) + " key macro"});
  for (const Meaning& m : meanings) {
    SCOPED_TRACE("line " + std::to_string(m.line));
    EXPECT_NE(data[m.line - 1].find(m.words), std::string::npos);
  }

  // Exactly these lines carry a marker, each its own (from the facts: lines expected to differ
  // from node to node, the ones that often do, and the ones that must be the same).
  struct Range {
    size_t first, last;
  };
  struct Marked {
    std::string marker;
    std::vector<Range> ranges;
  };
  const std::vector<Marked> marked = {
      // Written exactly so: the summary report takes a difference on a line
      // that carries either of the first two markers as one by design.
      {"(differs per node)",
       {{52, 67}, {155, 160}, {175, 175}, {209, 213}, {271, 272}, {313, 314}, {316, 318}, {336, 348}}},
      {"(often differs per node)", {{78, 78}, {112, 116}, {301, 304}}},
      // The summary report holds these to their rule: the node's own number,
      // and the places that two nodes running at once would overwrite.
      {"(must match the configuration)", {{91, 91}}},
      {"(one per node)", {{179, 179}, {204, 204}}},
      // The last line of every version, which names why a file ends there.
      {" ends here)", {{150, 150}, {198, 198}, {266, 266}, {272, 272}, {318, 318}, {323, 323}, {348, 349}}},
      {"(must be the same on all nodes)", {{29, 29}, {31, 31}, {41, 41}, {180, 180}}},
      // Every yes/no setting of the facts (-1 yes, 0 no), 112 lines; not 87
      // (three values), not 111 (0 or 1), no numeric line.
      {"(yes/no)",
       {{4, 5}, {54, 54}, {57, 65}, {68, 86}, {88, 88}, {90, 90}, {112, 112}, {115, 116}, {118, 118}, {160, 160},
        {162, 163}, {165, 168}, {175, 176}, {178, 178}, {181, 181}, {183, 183}, {187, 188}, {191, 197},
        {205, 219}, {233, 233}, {245, 245}, {248, 248}, {255, 257}, {259, 260}, {263, 264}, {266, 266},
        {268, 275}, {299, 304}, {315, 315}, {319, 319}, {322, 323}, {325, 328}, {330, 335}}},
  };
  size_t yesNo = 0;
  for (const Range& r : marked.back().ranges) yesNo += r.last - r.first + 1;
  EXPECT_EQ(yesNo, 112u);
  for (size_t n = 1; n <= data.size(); ++n) {
    const std::string& d = data[n - 1];
    bool any = false;
    for (const Marked& m : marked) {
      bool expected = false;
      for (const Range& r : m.ranges) expected = expected || (n >= r.first && n <= r.last);
      if (m.marker != "(yes/no)") any = any || expected;
      EXPECT_EQ(d.find(m.marker) != std::string::npos, expected) << "line " << n << " and " << m.marker;
    }
    // A line without a marker names no per-node or all-nodes rule in some other wording either.
    if (!any) {
      EXPECT_EQ(d.find("per node"), std::string::npos) << "line " << n;
      EXPECT_EQ(d.find("all nodes"), std::string::npos) << "line " << n;
    }
  }
  // Lines added after 15.21 say which version added them.
  for (size_t n = 324; n <= 348; ++n) EXPECT_EQ(data[n - 1].rfind("15.22: ", 0), 0u) << "line " << n;
  EXPECT_EQ(data[349 - 1].rfind("15.3: ", 0), 0u);
}

}  // namespace
