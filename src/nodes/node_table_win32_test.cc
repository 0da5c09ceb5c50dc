// The configuration reader where Windows has an outcome of its own: a name
// far longer than any Windows takes is refused as written.
#include <gtest/gtest.h>

#include "nodes/node_table_test.h"

namespace {

// Windows takes no name of 32767 characters or more, whatever it folds to.
const ConfigCase kWindowsCases[] = {
    {"EnormousName", "1:<big>NODE1/PCBOARD.DAT\n", "", "Fatal error - invalid filename - '<big>NODE1/PCBOARD.DAT'\n",
     {"./", 4 << 20}},
    {"EnormousMissingName", "1:N9/<big>P\n", "", "Fatal error - invalid filename - 'N9/<big>P'\n", {"a/", 4 << 20}},
};

INSTANTIATE_TEST_SUITE_P(Windows, NodeConfigCases, testing::ValuesIn(kWindowsCases), configCaseName);

}  // namespace
