// The line stepper on what only Windows has: files held without sharing.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "lines/line_stepper_test.h"
#include "nodes/node_table.h"
#include "test_util.h"

namespace {

TEST_F(LineStepper, FileHeldWithoutSharingBetweenStepsCannotBeReopened) {
  install({"a\nb\n", "a\nb\n"}, false);
  std::string name = dir_.file("NODE2/PCBOARD.DAT");
  HANDLE holder = INVALID_HANDLE_VALUE;
  Captured out;
  EXPECT_EQ(stepAround(false, [&] {
              // Share mode 0 makes other opens fail while holder is open, so step 2 cannot reopen
              // node 2. It can be taken here only because normal mode closed the file after step
              // 1; holder outlives the lambda, so the file stays held through that step.
              holder = CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            }, &out), "MF");
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  CloseHandle(holder);
  EXPECT_EQ(out.err, systemForm("Fatal error - can't reopen PCBOARD.DAT file - '" + name + "'\n"));
}

}  // namespace
