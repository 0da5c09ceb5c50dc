// What the tests of the load share: the load with every entry listed.
#ifndef NODEDIFF_NODES_NODE_TABLE_TEST_H_
#define NODEDIFF_NODES_NODE_TABLE_TEST_H_

#include "nodes/node_table.h"
#include "output/output.h"

// Each entry as the text report lists it, so that the tests show which
// entries were loaded, in which order, under which name, and where the
// listing stops.
inline void listForTest(const NodeEntry& row) {
  outNode(row.node);
  outText(" => ");
  outText(row.fileName);
  outText("\n");
}

// loadNodeConfig with every entry listed, and the empty line after a
// complete listing, as a run of the text report has them.
inline int loadListed(const char* configPath, bool fastMode, bool unopenedKept = false) {
  int status = loadNodeConfig(configPath, fastMode, listForTest, unopenedKept);
  if (status == 0) outText("\n");
  return status;
}

#endif  // NODEDIFF_NODES_NODE_TABLE_TEST_H_
