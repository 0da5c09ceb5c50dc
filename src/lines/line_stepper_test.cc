/*
 * Drives readNextLines over small node files and checks the letter each step yields, M, X, S, A or
 * F, joined into one string per run. The fixture's install rewrites the files and reloads
 * nodeTable, then run steps to the end, or stepAround steps once, changes a file and goes on. The
 * table of cases runs in both modes; the tests after it use normal mode, whose reopening at every
 * step is what lets a change between steps show.
 */
#include "lines/line_stepper.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lines/line_stepper_test.h"
#include "nodes/node_table.h"
#include "output/output.h"
#include "test_util.h"

namespace {

using namespace std::string_literals;

struct StepCase {
  const char* name;
  std::vector<std::string> files;
  const char* letters;
};

// The letters include the final A. In LongLineComparedInPieces both files give 255 x first, which
// match, then 45 x against 45 y, which differ, then both end: MXA.
const StepCase kStepCases[] = {
    {"IdenticalFiles", {"a\r\nb\r\n", "a\r\nb\r\n", "a\r\nb\r\n"}, "MMA"},
    {"LetterCaseDiffers", {"a\r\nSysop\r\n", "a\r\nSYSOP\r\n"}, "MXA"},
    {"TrailingBlankDiffers", {"C:\\PCB\\\r\n", "C:\\PCB\\ \r\n"}, "XA"},
    {"OneFileShorter", {"a\nb\nc\n", "a\nb\n", "a\nb\nc\n"}, "MMSA"},
    {"ShorterFileKeepsEndingAfterALaterLine", {"a\n", "a\nb\nc\n"}, "MSSA"},
    {"AllFilesEmpty", {"", "", ""}, "A"},
    {"OneEmptyFile", {"a\n", "", "a\n"}, "SA"},
    {"NoNodes", {}, "A"},
    {"SingleNodeAlwaysMatches", {"a\nb\n"}, "MMA"},
    {"LongLineComparedInPieces", {std::string(300, 'x') + "\n", std::string(255, 'x') + std::string(45, 'y') + "\n"}, "MXA"},
    {"CrLfMatchesLf", {"a\r\nb\r\n", "a\nb\n"}, "MMA"},
    {"CtrlZEndsAFile", {"a\nb\n\x1a" "c\n", "a\nb\nc\n"}, "MMSA"},
    {"NulBytesCompareInFull", {"a\0b\n"s, "a\0c\n"s}, "XA"},
    // 255 characters and a line feed are two pieces, with LF as with CR LF.
    {"Line255AfterAShorterLineLfMatchesCrLf",
     {"a\n" + std::string(255, 'x') + "\nb\n", "a\r\n" + std::string(255, 'x') + "\r\nb\r\n"}, "MMMMA"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StepCase.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class LineStepperCases : public LineStepper, public testing::WithParamInterface<StepCase> {};

TEST_P(LineStepperCases, BothModesGiveTheSameSteps) {
  const StepCase& c = GetParam();
  std::vector<std::string> normalLines, fastLines;
  install(c.files, false);
  EXPECT_EQ(run(false, &normalLines), c.letters);
  install(c.files, true);
  EXPECT_EQ(run(true, &fastLines), c.letters);
  // Equal letters alone would not show that both modes read the same text, so the rows' contents
  // are compared too.
  EXPECT_EQ(normalLines, fastLines);
}

// The case names become part of the test names, so each must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LineStepperCases, testing::ValuesIn(kStepCases),
                         [](const testing::TestParamInfo<StepCase>& info) { return info.param.name; });

TEST_F(LineStepper, NodeFileThatHasBecomeAnOutputEndsTheCompareWithNothingMoreWrittenThere) {
  // Standard output's file: what is not written yet is dropped and the
  // message goes to standard error. Standard error's: the message goes to
  // standard output.
  for (int stream : {kStdout, kStderr}) {
    SCOPED_TRACE(stream == kStdout ? "standard output" : "standard error");
    install({"a\nb\n", "a\nb\n"}, false);
    std::string name = dir_.file("NODE2/PCBOARD.DAT");
    Captured out;
    EXPECT_EQ(stepAround(false, [&] {
                outText("before\n");
                takeAsStream(stream, name);
              }, &out), "MF");
    std::string message = systemForm("Fatal error - can't reopen PCBOARD.DAT file - '" + name + "'\n");
    EXPECT_EQ(out.out, stream == kStdout ? "" : systemForm("before\n") + message);
    EXPECT_EQ(out.err, stream == kStdout ? message : "");
    EXPECT_EQ(readFile(name), "a\nb\n");
  }
}

TEST_F(LineStepper, EndedRowKeepsItsLastLine) {
  install({"a\nlast\n", "a\nb\nc\n"}, false);
  std::vector<std::string> lines;
  // The second step compares "last" with "b", the third ends row 0 while row 1 reads "c", and the
  // fourth ends both.
  EXPECT_EQ(run(false, &lines), "MXSA");
  EXPECT_EQ(std::string(nodeTable.rows[0].lineBuf, nodeTable.rows[0].lineLen), "last");
  EXPECT_EQ(lines[2], "EOF|c|");
}

TEST_F(LineStepper, FileRemovedBetweenStepsCannotBeReopened) {
  install({"a\nb\n", "a\nb\n"}, false);
  Captured out;
  EXPECT_EQ(stepAround(false, [&] { std::filesystem::remove(dir_.file("NODE2/PCBOARD.DAT")); }, &out), "MF");
  EXPECT_EQ(out.err, systemForm("Fatal error - can't reopen PCBOARD.DAT file - '" + dir_.file("NODE2/PCBOARD.DAT") + "'\n"));
  // The row visited before the failure kept its step.
  EXPECT_EQ(std::string(nodeTable.rows[0].lineBuf, nodeTable.rows[0].lineLen), "b");
}

TEST_F(LineStepper, FileTruncatedBetweenStepsEnds) {
  // Normal mode reads afresh at every step; fast mode has read ahead.
  install({"a\nb\nc\n", "a\nb\nc\n"}, false);
  Captured out;
  // After the first step the saved position is 2, beyond the single byte left, so node 2 ends at
  // once while node 1 still reads "b" and "c".
  EXPECT_EQ(stepAround(false, [&] { std::filesystem::resize_file(dir_.file("NODE2/PCBOARD.DAT"), 1); }, &out), "MSSA");
  EXPECT_EQ(out.err, "");
}

TEST_F(LineStepper, PositionsBeyondFourGigabytesResume) {
  if (!holesAreFree(dir_.path)) GTEST_SKIP() << "needs a file system with sparse files";
  install({"a\n"}, false);
  // A position cut to 32 bits would become 100.
  const int64_t far = (int64_t{1} << 32) + 100;
  writeAt(nodeTable.rows[0].fileName, far, "far\r\naway\r\n");
  nodeTable.rows[0].savedPos = far;
  std::vector<std::string> lines;
  EXPECT_EQ(run(false, &lines), "MMA");
  EXPECT_EQ(lines, (std::vector<std::string>{"far|", "away|"}));
  // "far" and "away" with their CR LF take 5 and 6 bytes, and the step that finds the end adds
  // nothing.
  EXPECT_EQ(nodeTable.rows[0].savedPos, far + 11);
}

}  // namespace
