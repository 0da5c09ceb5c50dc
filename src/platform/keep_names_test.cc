/*
 * Runs one table of names against the single base "nodediff.sav"; -1 marks a name that is no
 * leftover.
 */
#include "platform/keep_names.h"

#include <gtest/gtest.h>

namespace {

TEST(KeepLeftoverPid, OnlyTheNamesAKeepMakesBesideItsFileAreLeftovers) {
  struct Case {
    const char* name;
    long long pid;
  };
  // 4294967295 and 4294967296 stand on either side of the limit; 999999999999 is refused at its
  // tenth digit.
  const Case cases[] = {
      {"nodediff.sav.1.new", 1},
      {"nodediff.sav.4242-7.new", 4242},
      {"nodediff.sav.4242.bak", 4242},
      {"nodediff.sav.4242-1.bak", 4242},
      {"nodediff.sav.99.old", 99},
      {"nodediff.sav.4294967295.new", 4294967295LL},
      {"nodediff.sav.4294967296.new", -1},
      {"nodediff.sav.new", -1},
      {"nodediff.sav..new", -1},
      {"nodediff.sav.0.new", -1},
      {"nodediff.sav.12x.new", -1},
      {"nodediff.sav.12-.new", -1},
      {"nodediff.sav.12-x.new", -1},
      {"nodediff.sav.-3.new", -1},
      {"nodediff.sav.12.tmp", -1},
      {"nodediff.sav.999999999999.new", -1},
      {"nodediff.savx.12.new", -1},
      {"nodediff.sav-12.new", -1},
      {"other.sav.12.new", -1},
      {"nodediff.sav", -1},
  };
  // EXPECT_EQ goes on after a mismatch, so one run shows every failing row, told apart by the
  // name.
  for (const Case& c : cases) EXPECT_EQ(keepLeftoverPid(c.name, "nodediff.sav"), c.pid) << c.name;
}

}  // namespace
