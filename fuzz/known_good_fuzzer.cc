// Arbitrary bytes as a known-good state, checked against a table of nodes
// 1 to 4: a state that the check accepts must then be read in step to its
// end without a failure, every row's kept value a line of at most 255
// characters, the lines ascending.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "nodes/node_table.h"
#include "platform/platform.h"
#include "run/known_good.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzzSetUp() + "/nodediff.sav";
  static std::string names[4] = {"/n/1", "/n/2", "/n/3", "/n/4"};
  fuzzWriteFile(path, data, size);
  NodeEntry rows[4] = {};
  for (int i = 0; i < 4; ++i) {
    rows[i].node = static_cast<uint16_t>(i + 1);
    rows[i].fileName = names[i].data();
    rows[i].atEnd = 1;
  }
  RunInput in;
  int fd = openKnownGood(path.c_str(), &in) == InputStatus::kOpened ? in.fd : -1;
  if (fd < 0) std::abort();
  KnownGoodReader r;
  std::vector<NodeChange> changes;
  KeptStatus status = startReading(&r, fd, rows, 4, &changes);
  if (status == KeptStatus::kOk) {
    KeptLine kept;
    uint64_t last = 0;
    for (uint64_t next; (next = nextKeptLine(r)) != 0; last = next) {
      if (next <= last) std::abort();
      if (readKeptLine(&r, next, rows, 4, nullptr, &kept) != KeptStatus::kOk) std::abort();
      if (kept.count == 0) std::abort();
      for (int v : kept.valueOfRow) {
        if (v >= static_cast<int>(kept.count) || (v >= 0 && kept.values[static_cast<size_t>(v)].size() > 255)) {
          std::abort();
        }
      }
    }
  }
  stopReading(&r);
  return 0;
}
