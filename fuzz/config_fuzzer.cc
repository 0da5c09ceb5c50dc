// Arbitrary bytes as the configuration file: the load must end in success or
// a fatal message, leave a table that the stepper can use, and never crash.
// Relative names resolve against the current directory, where the target
// puts NODE1/PCBOARD.DAT and a: run it from a scratch directory (fuzz/run).
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_util.h"
#include "lines/line_stepper.h"
#include "nodes/node_table.h"
#include "output/output.h"

namespace {

std::string setUp() {
  std::string dir = fuzzSetUp();
  mkdir("NODE1", 0700);
  const uint8_t node[] = "*** PCBoard Version 14.5 & 15.0 data file ***\r\nSYSOP\r\n";
  fuzzWriteFile("NODE1/PCBOARD.DAT", node, sizeof node - 1);
  fuzzWriteFile("a", node, 20);
  return dir + "/nodediff.cfg";
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string configPath = setUp();
  fuzzWriteFile(configPath, data, size);
  bool fastMode = size > 0 && (data[size - 1] & 1) != 0;
  // As a summary that goes on past an entry whose file does not open.
  bool unopenedKept = size > 0 && (data[size - 1] & 2) != 0;

  outInit();
  int status = loadNodeConfig(configPath.c_str(), fastMode, nullptr, unopenedKept);
  check(status == 0 || status == 1);
  check(nodeTable.count >= 0 && nodeTable.count <= (fastMode ? kFastModeNodeLimit : kMaxNodes));
  check(unopenedKept || nodeTable.unopenedCount == 0);
  check(nodeTable.count + nodeTable.unopenedCount <= kMaxNodes);
  // Entries set aside keep their places, and a load that kept any has 2 rows.
  check(status != 0 || nodeTable.unopenedCount == 0 || nodeTable.count >= 2);
  for (int u = 0; u < nodeTable.unopenedCount; ++u) {
    const UnopenedEntry& e = nodeTable.unopened[u];
    check(e.fileName != nullptr && e.error < 0 && e.place >= 0 && e.place <= nodeTable.count);
    check(u == 0 || nodeTable.unopened[u - 1].place <= e.place);
  }
  for (int i = 0; i < nodeTable.count; ++i) {
    const NodeEntry& row = nodeTable.rows[i];
    check(row.fileName != nullptr && row.fileName[0] == '/');
    check(row.lineBuf != nullptr && row.atEnd == 0);
    check((row.stream != nullptr) == fastMode);
  }
  if (status == 0) {
    // A few steps over whatever the names point at; a device may never end.
    for (int step = 0; step < 8; ++step) {
      StepResult r = readNextLines(fastMode);
      for (int i = 0; i < nodeTable.count; ++i) check(nodeTable.rows[i].lineLen < kLineBufferSize);
      if (r == StepResult::kAllEnded || r == StepResult::kFailed) break;
    }
  }
  resetNodeTable();
  return 0;
}
