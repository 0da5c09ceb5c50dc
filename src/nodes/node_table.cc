#include "nodes/node_table.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "nodes/canonical_path.h"
#include "output/messages.h"
#include "output/output.h"
#include "output/run_input.h"
#include "platform/platform.h"

NodeTable nodeTable;

namespace {

constexpr size_t kConfigReadSize = 4096;

// White space as the C library's isspace sees it in the "C" locale.
bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The configuration as it is read: the reader, and the number of the line
// it stands on, from 1, counted by line feeds (a CR LF file alike: its
// carriage returns are dropped).
struct Config {
  TextReader reader;
  uint64_t line;
  int error;  // the code of the read that failed, for its message
};

int peekChar(Config* config, unsigned char* c) {
  int got = textPeekChar(&config->reader, c);
  if (got < 0) config->error = got;
  return got;
}

void takeChar(Config* config, unsigned char c) {
  textTakeChar(&config->reader);
  if (c == '\n') ++config->line;
}

// Passes over white space. Returns 1 when a character follows, 0 at the end
// of the file, or -errno.
int skipSpace(Config* config) {
  unsigned char c;
  for (;;) {
    int got = peekChar(config, &c);
    if (got <= 0) return got;
    if (!isSpace(c)) return 1;
    takeChar(config, c);
  }
}

// Takes the characters up to the next white space into *word. Returns as
// peekChar does at the character after it.
int takeWord(Config* config, std::string* word) {
  word->clear();
  unsigned char c;
  int got;
  while ((got = peekChar(config, &c)) > 0 && !isSpace(c)) {
    word->push_back(static_cast<char>(c));
    takeChar(config, c);
  }
  return got;
}

enum class Scan { kEntry, kEnd, kInvalid, kReadError };

// Scans one entry: optional white space, a node number of decimal digits
// from 0 to 65535, a colon right after it, optional white space, the file
// name up to the next white space, and the white space after it. A name may
// therefore stand on the line after its colon, and text after a name is the
// next entry. *line is set to the line on which the entry begins.
Scan scanEntry(Config* config, uint16_t* node, std::string* name, uint64_t* line) {
  int got = skipSpace(config);
  if (got <= 0) return got == 0 ? Scan::kEnd : Scan::kReadError;
  *line = config->line;
  unsigned char c = 0;
  unsigned value = 0;
  int digits = 0;
  while ((got = peekChar(config, &c)) > 0 && c >= '0' && c <= '9') {
    value = value * 10 + (c - '0');
    if (value > 65535) return Scan::kInvalid;
    ++digits;
    takeChar(config, c);
  }
  if (got < 0) return Scan::kReadError;
  if (digits == 0 || got == 0 || c != ':') return Scan::kInvalid;
  takeChar(config, c);
  got = skipSpace(config);
  if (got <= 0) return got == 0 ? Scan::kInvalid : Scan::kReadError;
  if (takeWord(config, name) < 0 || skipSpace(config) < 0) return Scan::kReadError;
  *node = static_cast<uint16_t>(value);
  return Scan::kEntry;
}

// One load: the configuration and how its node files are read.
struct Load {
  Config config;
  const char* configPath;
  bool fastMode;
  std::string canonical;  // of the entry being loaded
  NodeListed listed;      // where each loaded entry goes, or null
  bool unopenedKept;      // an entry whose file cannot be opened is set aside
};

// Every fatal error of the load ends here or in failOnOutput. What the run
// has held back on standard output so far is dropped by the message: a load
// that fails has not looked at the node files after the entry that failed,
// any of which may be standard output's file. Returns 1.
int failLoad(Fatal f, std::string_view arg = {}) {
  reportFatal(f, arg);
  return 1;
}

// failLoad for a failure whose cause is the system's answer code.
int failLoadCause(Fatal f, std::string_view arg, int code) {
  reportFatalCause(f, arg, code);
  return 1;
}

// failLoad with a number as the value, written by the one decimal writer.
int failLoadNumber(Fatal f, uint64_t n) {
  char text[kDecimalLength];
  return failLoad(f, std::string_view(text, writeDecimal(n, text)));
}

// The fatal error of a file of the load that is standard output's or
// standard error's: for stdoutIs, the message that names it. Returns 1.
int failOnOutput(InputStatus status, Fatal stdoutIs, const char* name) {
  reportInputIsOutput(status, stdoutIs, name);
  return 1;
}

// The node's line buffer, and in fast mode its stream. Returns 0, or 1
// when memory has run out.
int allocateBuffers(NodeEntry* row, bool fastMode, TextReader** stream) {
  row->lineBuf = static_cast<char*>(std::malloc(kLineBufferSize));
  row->lineLen = 0;
  *stream = fastMode ? static_cast<TextReader*>(std::malloc(sizeof(TextReader) + kFastReadSize)) : nullptr;
  return row->lineBuf == nullptr || (fastMode && *stream == nullptr) ? 1 : 0;
}

// What loadEntry made of an entry.
enum class Loaded { kRow, kFailed, kUnopened };

// Sets the entry of row, whose file could not be opened for the reason
// error, aside into nodeTable.unopened, with the name the listing shows:
// the row is free for the next entry.
void setAside(NodeEntry* row, int error) {
  UnopenedEntry& e = nodeTable.unopened[nodeTable.unopenedCount++];
  e.node = row->node;
  e.place = nodeTable.count;
  e.configLine = 0;
  e.error = error;
  e.fileName = row->fileName;
  row->fileName = nullptr;
  std::free(row->lineBuf);
  row->lineBuf = nullptr;
}

// Fills in the row for one scanned entry and proves that its file opens.
// Returns kRow, kUnopened once set aside, or kFailed after a fatal message.
Loaded loadEntry(Load* load, NodeEntry* row, const std::string& name) {
  row->atEnd = 0;
  std::string& canonical = load->canonical;
  if (canonicalPath(name, &canonical) != 0) {
    failLoad(Fatal::kInvalidFilename, name);
    return Loaded::kFailed;
  }
  row->fileName = static_cast<char*>(std::malloc(canonical.size() + 1));
  if (row->fileName == nullptr) {
    failLoad(Fatal::kNoMemoryFilename);
    return Loaded::kFailed;
  }
  std::memcpy(row->fileName, canonical.c_str(), canonical.size() + 1);
  TextReader* stream = nullptr;
  if (allocateBuffers(row, load->fastMode, &stream) != 0) {
    std::free(stream);
    failLoad(Fatal::kNoMemoryBuffer);
    return Loaded::kFailed;
  }
  // The name is read as written only where the system opens the very file
  // that the listing shows under it: folding can change what a name means
  // ("file/../x" is nothing to the system, nor is a name of too many links).
  RunInput in;
  InputStatus opened = openRunInput(row->fileName, InputOpen::kFirst, &in, name.c_str());
  int fd = in.fd;
  int failed = 0;
  if (opened == InputStatus::kOpened) row->fileId = in.id;
  if (opened == InputStatus::kCantOpen && load->unopenedKept) {
    std::free(stream);
    setAside(row, in.error);
    return Loaded::kUnopened;
  }
  if (opened == InputStatus::kCantOpen) {
    failed = failLoadCause(Fatal::kCantOpenNodeFile, row->fileName, in.error);
  } else if (opened != InputStatus::kOpened) {
    failed = failOnOutput(opened, Fatal::kStdoutIsNodeFile, row->fileName);
  } else if (load->fastMode && nodeTable.count >= kFastModeNodeLimit) {
    failed = failLoadNumber(Fatal::kFastModeLimit, kFastModeNodeLimit);
  }
  if (failed != 0 || !load->fastMode) {
    // Normal mode starts the next line at the start of the file; the
    // descriptor has done its work.
    if (fd >= 0) platformClose(fd);
    std::free(stream);
    row->savedPos = 0;
    return failed != 0 ? Loaded::kFailed : Loaded::kRow;
  }
  textStart(stream, fd, reinterpret_cast<char*>(stream + 1), kFastReadSize, 0);
  row->stream = stream;
  return Loaded::kRow;
}

// Fails the load when the entries go on beyond a full table, rather than
// dropping them in silence. Returns 0 or 1.
int checkBeyondTable(Load* load) {
  int more = skipSpace(&load->config);
  if (more == 0) return 0;
  if (more < 0) return failLoadCause(Fatal::kCantReadConfig, load->configPath, load->config.error);
  return failLoadNumber(Fatal::kTooManyNodes, kMaxNodes);
}

// Hands an entry set aside to the listing, which shows it as every entry.
void listUnopened(const Load& load, const UnopenedEntry& e) {
  if (load.listed == nullptr) return;
  NodeEntry shown{};
  shown.node = e.node;
  shown.fileName = e.fileName;
  shown.configLine = e.configLine;
  load.listed(shown);
}

// Loads every entry into nodeTable, handing each to the listing. Returns 0 or 1.
int loadEntries(Load* load) {
  std::string name;
  while (nodeTable.count + nodeTable.unopenedCount < kMaxNodes) {
    NodeEntry* row = &nodeTable.rows[nodeTable.count];
    uint64_t line = 0;
    Scan scan = scanEntry(&load->config, &row->node, &name, &line);
    if (scan == Scan::kEnd) return 0;
    if (scan == Scan::kReadError) return failLoadCause(Fatal::kCantReadConfig, load->configPath, load->config.error);
    if (scan == Scan::kInvalid) return failLoadNumber(Fatal::kInvalidConfigLine, line);
    Loaded loaded = loadEntry(load, row, name);
    if (loaded == Loaded::kFailed) return 1;
    if (loaded == Loaded::kUnopened) {
      UnopenedEntry& e = nodeTable.unopened[nodeTable.unopenedCount - 1];
      e.configLine = line;
      listUnopened(*load, e);
      continue;
    }
    row->configLine = line;
    if (load->listed != nullptr) load->listed(*row);
    ++nodeTable.count;
  }
  return checkBeyondTable(load);
}

// A load that set entries aside and has fewer than 2 rows compares nothing:
// it fails as a load without them fails, at the first such entry.
int checkEnoughOpened() {
  if (nodeTable.unopenedCount == 0 || nodeTable.count >= 2) return 0;
  const UnopenedEntry& first = nodeTable.unopened[0];
  return failLoadCause(Fatal::kCantOpenNodeFile, first.fileName, first.error);
}

}  // namespace

int loadNodeConfig(const char* configPath, bool fastMode, NodeListed listed, bool unopenedKept) {
  Load load{{}, configPath, fastMode, {}, listed, unopenedKept};
  nodeTable.count = 0;
  nodeTable.unopenedCount = 0;
  RunInput in;
  InputStatus opened = openRunInput(configPath, InputOpen::kFirst, &in);
  if (opened == InputStatus::kCantOpen) return failLoadCause(Fatal::kCantOpenConfig, configPath, in.error);
  // A report appended to the configuration would be read back as entries.
  if (opened != InputStatus::kOpened) return failOnOutput(opened, Fatal::kStdoutIsConfig, configPath);
  char buf[kConfigReadSize];
  textStart(&load.config.reader, in.fd, buf, sizeof buf, 0);
  load.config.line = 1;
  load.config.error = 0;
  int status = loadEntries(&load);
  platformClose(in.fd);
  if (status == 0) status = checkEnoughOpened();
  return status;
}

namespace {

// An entry in configuration order: a row of the table (row >= 0), or one
// set aside (unopened >= 0).
struct Entry {
  int row;
  int unopened;
  uint16_t node;
  uint64_t configLine;
};

// Every entry of the load in configuration order: those set aside stand
// among the rows at their places.
void entriesInOrder(std::vector<Entry>* out) {
  out->clear();
  int u = 0;
  for (int i = 0; i <= nodeTable.count; ++i) {
    for (; u < nodeTable.unopenedCount && nodeTable.unopened[u].place == i; ++u) {
      const UnopenedEntry& e = nodeTable.unopened[u];
      out->push_back({-1, u, e.node, e.configLine});
    }
    if (i < nodeTable.count) out->push_back({i, -1, nodeTable.rows[i].node, nodeTable.rows[i].configLine});
  }
}

}  // namespace

void findConfigProblems(std::vector<ConfigProblem>* out) {
  out->clear();
  int n = nodeTable.count;
  const NodeEntry* rows = nodeTable.rows;
  std::vector<Entry> entries;
  entriesInOrder(&entries);
  // Each entry is taken into at most one problem of each kind, by the
  // first entry that it repeats; with at most kMaxNodes entries, pairs are
  // few enough.
  std::vector<char> numberTaken(entries.size(), 0);
  std::vector<char> fileTaken(static_cast<size_t>(n), 0);
  ConfigProblem found;
  for (size_t k = 0; k < entries.size(); ++k) {
    const Entry& e = entries[k];
    if (!numberTaken[k]) {
      found = {ConfigProblemKind::kNumberRepeated, {}, e.node, {e.configLine}, -1};
      for (size_t j = k + 1; j < entries.size(); ++j) {
        if (entries[j].node == e.node) {
          numberTaken[j] = 1;
          found.configLines.push_back(entries[j].configLine);
        }
      }
      if (found.configLines.size() > 1) out->push_back(found);
    }
    if (e.unopened >= 0) {
      out->push_back({ConfigProblemKind::kUnopened, {}, 0, {}, e.unopened});
      continue;
    }
    int i = e.row;
    if (!fileTaken[i]) {
      found = {ConfigProblemKind::kOneFile, {i}, 0, {}, -1};
      for (int j = i + 1; j < n; ++j) {
        if (!fileTaken[j] && platformSameFile(rows[j].fileId, rows[i].fileId)) {
          fileTaken[j] = 1;
          found.rows.push_back(j);
        }
      }
      if (found.rows.size() > 1) out->push_back(found);
    }
  }
}

void closeNodeStreams() {
  for (int i = 0; i < nodeTable.count; ++i) {
    TextReader* stream = nodeTable.rows[i].stream;
    if (stream != nullptr && stream->fd >= 0) {
      platformClose(stream->fd);
      stream->fd = -1;
    }
  }
}

void resetNodeTable() {
  closeNodeStreams();
  for (NodeEntry& row : nodeTable.rows) {
    std::free(row.stream);
    std::free(row.fileName);
    std::free(row.lineBuf);
    row = NodeEntry{};
  }
  nodeTable.count = 0;
  for (int u = 0; u < nodeTable.unopenedCount; ++u) {
    std::free(nodeTable.unopened[u].fileName);
    nodeTable.unopened[u] = UnopenedEntry{};
  }
  nodeTable.unopenedCount = 0;
}
