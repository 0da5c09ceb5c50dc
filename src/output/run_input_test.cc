// The one open of the files the run reads: what the caller is left with
// when the name opens nothing.
#include "output/run_input.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

TEST(RunInput, NameThatOpensNothingLeavesNoDescriptorToClose) {
  // A caller closes what it is given on every outcome but kCantOpen's
  // descriptor, which must not be one of the run's own.
  TempDir dir;
  const InputOpen hows[] = {InputOpen::kFirst, InputOpen::kAgain};
  for (InputOpen how : hows) {
    RunInput in;
    in.fd = 1;
    EXPECT_EQ(openRunInput(dir.file("missing").c_str(), how, &in), InputStatus::kCantOpen);
    EXPECT_EQ(in.fd, -1);
  }
}

}  // namespace
