// Standard output held back while it may still be a file the run must not
// write into, and dropped for good once it is.
#include "output/output.h"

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

}  // namespace
