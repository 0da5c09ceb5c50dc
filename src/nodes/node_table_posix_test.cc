// The configuration reader where POSIX systems have an outcome of their own:
// a name far longer than any the system opens is folded and listed whole.
#include <gtest/gtest.h>

#include "nodes/node_table_test.h"

namespace {

// The system opens no name that long, whatever it folds to.
const ConfigCase kPosixCases[] = {
    {"EnormousName", "1:<big>NODE1/PCBOARD.DAT\n", "",
     "Fatal error - can't open PCBOARD.DAT file - '<dir>/NODE1/PCBOARD.DAT'\n", {"./", 4 << 20}},
    {"EnormousMissingName", "1:N9/<big>P\n", "", "Fatal error - can't open PCBOARD.DAT file - '<dir>/N9/<big>P'\n",
     {"a/", 4 << 20}},
};

INSTANTIATE_TEST_SUITE_P(Posix, NodeConfigCases, testing::ValuesIn(kPosixCases), configCaseName);

}  // namespace
