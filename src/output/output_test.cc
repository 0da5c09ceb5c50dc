// Standard output held back while it may still be a file the run must not
// write into, and dropped for good once it is.
#include "output/output.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

TEST(OutputDiscard, NothingWrittenAfterADiscardReachesStandardOutput) {
  Captured c = captureOutput([] {
    outText("held\n");
    outHold();
    outText("listing\n");
    outDiscard();
    // Whatever the rest of the run appends, flushes or releases.
    outText("more\n");
    outNumber(7);
    outNode(3);
    outRelease();
    outText("after release\n");
    outFlush();
    outText("after flush\n");
  });
  EXPECT_EQ(c.out, "");
  EXPECT_FALSE(outFailed());
}

TEST(OutputBarredStderr, MessagesGoToStandardOutputUnlessThatIsBarredToo) {
  Captured toOut = captureOutput([] {
    outText("report\n");
    errBar();
    errText("message\n");
  });
  EXPECT_EQ(toOut.out, systemForm("report\nmessage\n"));
  EXPECT_EQ(toOut.err, "");
  Captured nowhere = captureOutput([] {
    errBar();
    outDiscard();
    errText("message\n");
  });
  EXPECT_EQ(nowhere.out, "");
  EXPECT_EQ(nowhere.err, "");
  // A report that must stay alone (-m's) takes no message; the next run's
  // standard output takes them again.
  Captured reportAlone = captureOutput([] {
    outReportOnly();
    outText("report\n");
    errBar();
    errText("message\n");
  });
  EXPECT_EQ(reportAlone.out, systemForm("report\n"));
  EXPECT_EQ(reportAlone.err, "");
  Captured nextRun = captureOutput([] {
    errBar();
    errText("message\n");
  });
  EXPECT_EQ(nextRun.out, systemForm("message\n"));
}

struct DecimalCase {
  uint64_t n;
  const char* text;
};

TEST(Decimal, EveryWidthUpToTheLargestNumber) {
  const DecimalCase cases[] = {
      {0, "0"}, {7, "7"}, {10, "10"}, {999, "999"}, {65535, "65535"}, {65536, "65536"}, {4294967295u, "4294967295"},
      {4294967296u, "4294967296"}, {UINT64_MAX, "18446744073709551615"},
  };
  for (const DecimalCase& c : cases) {
    SCOPED_TRACE(c.text);
    char text[kDecimalLength];
    EXPECT_EQ(std::string(text, writeDecimal(c.n, text)), c.text);
    EXPECT_EQ(captureOutput([&] { outNumber(c.n); }).out, c.text);
  }
}

TEST(Decimal, NodeNumberIsRightAlignedInFiveColumnsAndNeverCut) {
  const DecimalCase cases[] = {{0, "    0"}, {7, "    7"}, {1000, " 1000"}, {65535, "65535"}, {123456, "123456"}};
  for (const DecimalCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(captureOutput([&] { outNode(static_cast<unsigned>(c.n)); }).out, c.text);
  }
}

}  // namespace
