// The fixture of the end-to-end tests: the built program run as a user runs
// it, copied into an installation directory with its configuration, data
// and node files. The expectations are written once, for both systems, and
// turned into the system's form (CR LF, backslashes) by systemForm.
#ifndef NODEDIFF_TESTS_END_TO_END_TEST_H_
#define NODEDIFF_TESTS_END_TO_END_TEST_H_

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "test_util.h"

using Files = std::vector<std::pair<std::string, std::string>>;

struct EndToEndCase {
  const char* name;
  std::vector<std::string> args;
  std::optional<std::string> config;  // nodediff.cfg, <dir> as in withDir; none when empty
  std::optional<std::string> data;    // nodediff.dat; none when empty
  Files files;
  std::string out;  // after the banner, or kNothing; <dir> stands for the installation
  std::string err;
  int status;
};

inline void PrintTo(const EndToEndCase& c, std::ostream* os) { *os << c.name; }

// The cases of a table, each run in normal mode and again in fast mode:
// reports, usage text and fatal messages alike do not depend on the mode.
class EndToEnd : public testing::TestWithParam<EndToEndCase> {};

inline std::string caseName(const testing::TestParamInfo<EndToEndCase>& info) { return info.param.name; }

// Installs the program and the case's files in dir and runs it there as
// how says.
RunResult runCase(const EndToEndCase& c, const TempDir& dir, const Launch& how = {});

// Runs the case and compares its output, errors and status.
void expectOutcome(const EndToEndCase& c);

// The usage text, on standard error after the banner.
inline constexpr char kUsage[] =
    "Usage:  NODEDIFF [-a] [-f] [-s] [-k] [-j] [-m]\n"
    "          -a = requests that all lines from the PCBOARD.DAT files be\n"
    "               included in the output (even if they match)\n"
    "          -f = requests that NODEDIFF run in 'fast mode'\n"
    "               (not available when more than 10 nodes are being compared)\n"
    "          -s = requests a summary: nodes grouped by their values, only\n"
    "               unexpected differences shown, exit status 1 if any\n"
    "          -k = keeps every node's lines as the known-good state, as -s\n"
    "               runs; -s then also shows every line changed since\n"
    "          -j = writes what -s finds as JSON Lines, one record a line\n"
    "          -m = writes one line for a monitoring system, status 0 to 3\n";

// What a mistyped switch gets on standard error: its name, then the usage text.
inline std::string unknown(const std::string& arg) { return "Unknown switch - '" + arg + "'\n" + kUsage; }

// The out of a run that writes nothing to standard output, not even the
// banner: a run that fails before every file it reads is known, with
// standard output a file, as the tests capture it.
inline constexpr char kNothing[] = "<nothing>";

inline constexpr char kData[] = "Format banner\r\nSysop name\r\nSysop password\r\nUse real name\r\n";

inline constexpr char kTwoNodes[] = "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n";
inline constexpr char kTwoListed[] = "    1 => <dir>/N1/PCBOARD.DAT\n    2 => <dir>/N2/PCBOARD.DAT\n\n";
inline const Files kTwoEqual = {{"N1/PCBOARD.DAT", "SYSOP\r\n\r\n"}, {"N2/PCBOARD.DAT", "SYSOP\r\n\r\n"}};

#endif  // NODEDIFF_TESTS_END_TO_END_TEST_H_
