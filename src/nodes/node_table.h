// The table of nodes to compare, filled once from the configuration file and
// shared by the line stepper and the report for the whole run.
#ifndef NODEDIFF_NODES_NODE_TABLE_H_
#define NODEDIFF_NODES_NODE_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "text/text_reader.h"

constexpr int kMaxNodes = 1000;
constexpr int kFastModeNodeLimit = 10;

// How much one read of a node file asks for: in normal mode one read at the
// saved position must hold a whole settings line; in fast mode the file is
// read sequentially in blocks of this size.
constexpr size_t kStepReadSize = 512;
constexpr size_t kFastReadSize = 64 * 1024;

struct NodeEntry {
  uint16_t node;       // as written in the configuration file
  int16_t atEnd;       // 1 once a read has found the end of the file
  int64_t savedPos;    // normal mode: where the next line starts
  TextReader* stream;  // fast mode: the open file; null in normal mode
  char* fileName;      // canonical path, owned by the row
  char* lineBuf;       // kLineBufferSize bytes: the current line, no line end
  size_t lineLen;      // bytes of lineBuf in use
  PlatformFileId fileId;  // the file that the load opened under the name
  uint64_t configLine;    // the line of the configuration on which the entry begins
};

// An entry whose file could not be opened, where the load goes on past it
// (a summary run that does not keep a state): listed, and a problem of the
// configuration, but no row of the table, so that nothing that reads,
// groups or keeps rows ever meets it.
struct UnopenedEntry {
  uint16_t node;        // as written in the configuration file
  int place;            // the rows loaded before it: its place in configuration order
  uint64_t configLine;  // the line of the configuration on which the entry begins
  int error;            // why: the open's negative code, for platformErrorText
  char* fileName;       // canonical path, as listed, owned by the entry
};

struct NodeTable {
  int count;  // rows in use, 0 to kMaxNodes
  NodeEntry rows[kMaxNodes];
  int unopenedCount;  // entries in unopened; rows and these together at most kMaxNodes
  UnopenedEntry unopened[kMaxNodes];
};

extern NodeTable nodeTable;

// Where each entry goes as soon as it is loaded: the report's listing, which
// a pipe shows entry by entry as the configuration loads.
using NodeListed = void (*)(const NodeEntry& row);

// Loads the configuration file at configPath into nodeTable, each entry
// handed to listed (when given) once its file has opened. Every node file
// is opened once to prove it can be; in fast mode it stays open in the
// row's stream. With unopenedKept, an entry whose file cannot be opened
// goes into nodeTable.unopened (and to listed, as a row that holds only
// its number, name and line) and the load goes on, unless fewer than 2 rows
// are loaded in the end: the load then fails with the first such entry's
// message. Returns 0 when the table is loaded, or 1 after a
// "Fatal error - " message on standard error.
int loadNodeConfig(const char* configPath, bool fastMode, NodeListed listed = nullptr, bool unopenedKept = false);

enum class ConfigProblemKind {
  kNumberRepeated,  // two or more entries give one node number
  kOneFile,         // two or more entries name one file, by its identity
  kUnopened,        // an entry's file could not be opened
  // Not of the table: the run's data file could not be read, which a
  // summary reports with the problems of the configuration.
  kDataFile,
};

struct ConfigProblem {
  ConfigProblemKind kind;
  std::vector<int> rows;              // kOneFile: the entries concerned, in table order
  unsigned number = 0;                // kNumberRepeated: the number
  std::vector<uint64_t> configLines;  // kNumberRepeated: where its entries begin, opened or not
  int unopened = -1;                  // kUnopened: the entry in nodeTable.unopened
};

// The problems of the loaded table itself, each once, in the order of the
// first entry that each concerns, a number before a file at one entry: a
// file listed twice (under any name, hard links included) counts twice in
// every majority, two nodes that give one number clash on the system, and a
// node that could not be opened is not checked at all. An entry not opened
// counts for its number, and its own problem follows that of the number.
void findConfigProblems(std::vector<ConfigProblem>* out);

// Closes every fast-mode stream that is open.
void closeNodeStreams();

// Empties the table and releases its memory. The program itself keeps the
// table to the end; this is for running the load more than once in a process.
void resetNodeTable();

#endif  // NODEDIFF_NODES_NODE_TABLE_H_
