// The fixture of the configuration reader's tests: a configuration loaded
// from inside a directory with NODE1 and NODE2 installed, and the table of
// cases whose rows each system's test file adds to (their listing and
// messages differ where the systems do).
#ifndef NODEDIFF_NODES_NODE_TABLE_TEST_H_
#define NODEDIFF_NODES_NODE_TABLE_TEST_H_

#include <filesystem>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "nodes/node_table.h"
#include "test_util.h"

struct Loaded {
  int status;
  int count;
  Captured output;
};

// Loads config from inside a directory with NODE1 and NODE2 installed.
class NodeConfig : public testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    writeFile(dir_.file("NODE1/PCBOARD.DAT"), "a\r\n");
    writeFile(dir_.file("NODE2/PCBOARD.DAT"), "b\r\n");
    std::filesystem::current_path(dir_.path);
  }
  void TearDown() override {
    resetNodeTable();
    std::filesystem::current_path(old_);
  }
  Loaded load(const std::string& config, bool fastMode = false) {
    resetNodeTable();
    writeFile(dir_.file("nodediff.cfg"), config);
    Loaded l;
    std::string path = dir_.file("nodediff.cfg");
    l.output = captureOutput([&] { l.status = loadNodeConfig(path.c_str(), fastMode); });
    l.count = nodeTable.count;
    return l;
  }
  TempDir dir_;
  std::filesystem::path old_;
};

// Text of megabytes, made by the test that needs it: every test process
// starts by building the table.
struct Big {
  const char* unit = "";
  size_t times = 0;
};

struct ConfigCase {
  const char* name;
  std::string config;
  std::string out;  // <dir> stands for the installation directory
  std::string err;
  Big big = {};  // what <big> stands for in config, out and err
};

inline void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

inline std::string configCaseName(const testing::TestParamInfo<ConfigCase>& info) { return info.param.name; }

// A case's configuration loaded, its listing, message and status compared:
// the rows of every system are in node_table_test.cc, the rows whose outcome
// is a system's own in that system's file, should there be any.
class NodeConfigCases : public NodeConfig, public testing::WithParamInterface<ConfigCase> {};

// The message for an entry that cannot be read, which begins on line.
inline std::string invalid(int line) {
  return "Fatal error - invalid line in configuration file - line " + std::to_string(line) + "\n";
}
inline const std::string kInvalid = invalid(1);
inline constexpr char kListedNode1[] = "    1 => <dir>/NODE1/PCBOARD.DAT\n";

#endif  // NODEDIFF_NODES_NODE_TABLE_TEST_H_
