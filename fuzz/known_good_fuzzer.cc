// Arbitrary bytes as a known-good state, checked against a table of nodes
// 1 to 4 and read in step as the compare asks for it: every line from 1 on,
// with the value all rows have now where they agree, then the kept lines
// beyond the last one. A state that the check accepts must be read to its
// end without a failure, every row's kept value a line of at most 255
// characters, the lines ascending.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_util.h"
#include "nodes/node_table.h"
#include "platform/platform.h"
#include "run/known_good.h"

namespace {

void checkLine(const KeptLine& kept, const std::string_view* now) {
  if (kept.asNow) {
    if (now == nullptr || !kept.everyRow || kept.count != 1) std::abort();
    return;
  }
  for (int v : kept.valueOfRow) {
    if (v >= static_cast<int>(kept.count) || (v >= 0 && kept.values[static_cast<size_t>(v)].size() > 255)) {
      std::abort();
    }
  }
  if (kept.everyRow && kept.count != 1) std::abort();
}

}  // namespace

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
  KnownGoodReader* r = createKnownGoodReader();
  std::vector<NodeChange> changes;
  KeptStatus status = startReading(r, fd, rows, 4, &changes);
  if (status == KeptStatus::kOk) {
    KeptLine kept;
    // The lines the node files have: as many as the state's first kept
    // line, or a few; every other one alike on all nodes, with a value that
    // is the kept one of an earlier line.
    uint64_t fileLines = nextKeptLine(r) != 0 && nextKeptLine(r) < 64 ? nextKeptLine(r) + 2 : 3;
    std::string last = "x";
    for (uint64_t n = 1; n <= fileLines; ++n) {
      const std::string_view nowView(last);
      const std::string_view* now = n % 2 == 1 ? &nowView : nullptr;
      if (readKeptLine(r, n, rows, 4, now, &kept) != KeptStatus::kOk) std::abort();
      checkLine(kept, now);
      if (!kept.asNow && kept.count > 0) last = kept.values[0];
    }
    uint64_t previous = fileLines;
    for (uint64_t next; (next = nextKeptLine(r)) != 0; previous = next) {
      if (next <= previous) std::abort();
      if (readKeptLine(r, next, rows, 4, nullptr, &kept) != KeptStatus::kOk) std::abort();
      if (kept.count == 0) std::abort();
      checkLine(kept, nullptr);
    }
  }
  stopReading(r);
  return 0;
}
