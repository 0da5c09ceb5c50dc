#include "nodes/node_table.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "nodes/canonical_path.h"
#include "output/messages.h"
#include "output/output.h"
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
};

int peekChar(Config* config, unsigned char* c) { return textPeekChar(&config->reader, c); }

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

// One load: the configuration, and standard output's identity when it is
// a regular file, the one kind of file a node file can be (else null).
struct Load {
  Config config;
  const char* configPath;
  bool fastMode;
  const PlatformFileId* stdoutId;
  bool listed;  // the listing is written
};

// True when name opens, as the load would open it under canonical, as id.
bool opensAs(const char* name, const char* canonical, const PlatformFileId& id) {
  PlatformFileId opened;
  int fd = platformOpenReadSame(name, canonical, &opened);
  if (fd < 0) return false;
  platformClose(fd);
  return platformSameFile(opened, id);
}

// True when name as written, or the name listed for it, opens as the file
// id: a name that the system takes otherwise than the listing shows it is
// still known to the sysop as the listed file.
bool namesFile(const char* name, const char* listed, const PlatformFileId& id) {
  return opensAs(name, listed, id) || opensAs(listed, listed, id);
}

// The same for a word of the configuration, whose listed name is made
// here.
bool wordNamesFile(const std::string& word, const PlatformFileId& id) {
  const char* canonical = canonicalPath(word);
  if (canonical == nullptr) canonical = meantPath(word);
  if (canonical == nullptr) return false;
  std::string listed = canonical;
  return namesFile(word.c_str(), listed.c_str(), id);
}

// True when the whole rest of the configuration has been read and none of
// its words names standard output's file: every word, and the part after
// its first colon, is taken for a name, whatever stands before it (an
// invalid entry may stand before a valid one on the same line).
bool restSpares(Load* load) {
  std::string word;
  for (;;) {
    int got = skipSpace(&load->config);
    if (got <= 0) return got == 0;
    if (takeWord(&load->config, &word) < 0 || wordNamesFile(word, *load->stdoutId)) return false;
    size_t colon = word.find(':');
    if (colon != std::string::npos && wordNamesFile(word.substr(colon + 1), *load->stdoutId)) return false;
  }
}

// Whether, after failure f, the rest of the configuration may be looked at
// to show that the listing held so far can still be written. Not when the
// configuration cannot be opened or read (there is no rest, or it is
// unknown), after a failure of memory (looking would allocate), nor once
// standard output is known to be a file the run reads.
bool restMayBeLookedAt(Fatal f) {
  return f != Fatal::kCantOpenConfig && f != Fatal::kCantReadConfig && f != Fatal::kNoMemoryFilename &&
         f != Fatal::kNoMemoryBuffer && f != Fatal::kStdoutIsNodeFile && f != Fatal::kStdoutIsConfig;
}

// Every fatal error of the load ends here, so that nothing of the run
// reaches a file the run would read. The listing held so far is written
// before the message only when neither the entry that failed (its name as
// written and as listed, when its file was looked for) nor anything after
// it names standard output's file; otherwise the message drops it. Looking
// at the entry that failed asks for no memory. Returns 1.
int failLoad(Load* load, Fatal f, std::string_view arg = {}, const char* written = nullptr,
             const char* listed = nullptr) {
  const PlatformFileId* stdoutId = load->stdoutId;
  if (restMayBeLookedAt(f) &&
      (stdoutId == nullptr || ((written == nullptr || !namesFile(written, listed, *stdoutId)) && restSpares(load)))) {
    outRelease();
  }
  reportFatal(f, arg);
  return 1;
}

// failLoad with a number as the value, written by the one decimal writer.
int failLoadNumber(Load* load, Fatal f, uint64_t n) {
  char text[kDecimalLength];
  return failLoad(load, f, std::string_view(text, writeDecimal(n, text)));
}

// The node's line buffer, and in fast mode its stream. Returns 0, or 1
// when memory has run out.
int allocateBuffers(NodeEntry* row, bool fastMode, TextReader** stream) {
  row->lineBuf = static_cast<char*>(std::malloc(kLineBufferSize));
  row->lineLen = 0;
  *stream = fastMode ? static_cast<TextReader*>(std::malloc(sizeof(TextReader) + kFastReadSize)) : nullptr;
  return row->lineBuf == nullptr || (fastMode && *stream == nullptr) ? 1 : 0;
}

// Fills in the row for one scanned entry and proves that its file opens.
// Returns 0, or 1 after a fatal message.
int loadEntry(Load* load, NodeEntry* row, const std::string& name) {
  row->atEnd = 0;
  const char* canonical = canonicalPath(name);
  if (canonical == nullptr) {
    // A name the system would not look up is still meant for a file.
    const char* meant = meantPath(name);
    std::string listed = meant != nullptr ? meant : "";
    return failLoad(load, Fatal::kInvalidFilename, name, meant != nullptr ? name.c_str() : nullptr,
                    meant != nullptr ? listed.c_str() : nullptr);
  }
  size_t nameLen = std::strlen(canonical);
  row->fileName = static_cast<char*>(std::malloc(nameLen + 1));
  if (row->fileName == nullptr) return failLoad(load, Fatal::kNoMemoryFilename);
  std::memcpy(row->fileName, canonical, nameLen + 1);
  TextReader* stream = nullptr;
  if (allocateBuffers(row, load->fastMode, &stream) != 0) {
    std::free(stream);
    return failLoad(load, Fatal::kNoMemoryBuffer);
  }
  // The name is read as written only where the system opens the very file
  // that the listing shows under it: folding can change what a name means
  // ("file/../x" is nothing to the system, nor is a name of too many links).
  PlatformFileId id;
  int fd = platformOpenReadSame(name.c_str(), row->fileName, &id);
  int failed = 0;
  if (fd >= 0) row->fileId = id;
  if (fd < 0) {
    failed = failLoad(load, Fatal::kCantOpenNodeFile, row->fileName, name.c_str(), row->fileName);
  } else if (load->stdoutId != nullptr && platformSameFile(id, *load->stdoutId)) {
    // A report appended to a node file would be read back as that node's
    // lines, and grow without end.
    failed = failLoad(load, Fatal::kStdoutIsNodeFile, row->fileName);
  } else if (load->fastMode && nodeTable.count >= kFastModeNodeLimit) {
    failed = failLoadNumber(load, Fatal::kFastModeLimit, kFastModeNodeLimit);
  }
  if (failed != 0 || !load->fastMode) {
    // Normal mode starts the next line at the start of the file; the
    // descriptor has done its work.
    if (fd >= 0) platformClose(fd);
    std::free(stream);
    row->savedPos = 0;
    return failed;
  }
  textStart(stream, fd, reinterpret_cast<char*>(stream + 1), kFastReadSize, 0);
  row->stream = stream;
  return 0;
}

// Fails the load when the entries go on beyond a full table, rather than
// dropping them in silence. Returns 0 or 1.
int checkBeyondTable(Load* load) {
  int more = skipSpace(&load->config);
  if (more == 0) return 0;
  if (more < 0) return failLoad(load, Fatal::kCantReadConfig, load->configPath);
  return failLoadNumber(load, Fatal::kTooManyNodes, kMaxNodes);
}

// Loads every entry into nodeTable, listing each. Returns 0 or 1.
int loadEntries(Load* load) {
  std::string name;
  while (nodeTable.count < kMaxNodes) {
    NodeEntry* row = &nodeTable.rows[nodeTable.count];
    uint64_t line = 0;
    Scan scan = scanEntry(&load->config, &row->node, &name, &line);
    if (scan == Scan::kEnd) return 0;
    if (scan == Scan::kReadError) return failLoad(load, Fatal::kCantReadConfig, load->configPath);
    if (scan == Scan::kInvalid) return failLoadNumber(load, Fatal::kInvalidConfigLine, line);
    if (loadEntry(load, row, name) != 0) return 1;
    row->configLine = line;
    if (load->listed) {
      outNode(row->node);
      outText(" => ");
      outText(row->fileName);
      outText("\n");
    }
    ++nodeTable.count;
  }
  return checkBeyondTable(load);
}

}  // namespace

int loadNodeConfig(const char* configPath, bool fastMode, bool listed) {
  Load load{{}, configPath, fastMode, outFileId(), listed};
  PlatformFileId configId;
  int fd = platformOpenRead(configPath, &configId);
  if (fd < 0) return failLoad(&load, Fatal::kCantOpenConfig, configPath);
  // Until every node file is known not to be standard output, nothing is
  // written there, however long the listing. Only a regular file can be a
  // node file: a pipe or a terminal gets the listing as it comes.
  if (load.stdoutId != nullptr) outHold();
  char buf[kConfigReadSize];
  textStart(&load.config.reader, fd, buf, sizeof buf, 0);
  load.config.line = 1;
  nodeTable.count = 0;
  int status = 0;
  if (load.stdoutId != nullptr && platformSameFile(configId, *load.stdoutId)) {
    // A report appended to the configuration would be read back as entries.
    status = failLoad(&load, Fatal::kStdoutIsConfig, configPath);
  } else {
    status = loadEntries(&load);
  }
  platformClose(fd);
  if (status == 0 && listed) outText("\n");
  outRelease();
  return status;
}

void findConfigProblems(std::vector<ConfigProblem>* out) {
  out->clear();
  int n = nodeTable.count;
  const NodeEntry* rows = nodeTable.rows;
  // Each row is taken into at most one problem of each kind, by the first
  // row that it repeats; with at most kMaxNodes rows, pairs are few enough.
  std::vector<char> numberTaken(static_cast<size_t>(n), 0);
  std::vector<char> fileTaken(static_cast<size_t>(n), 0);
  ConfigProblem found;
  for (int i = 0; i < n; ++i) {
    if (!numberTaken[i]) {
      found = {ConfigProblemKind::kNumberRepeated, {i}};
      for (int j = i + 1; j < n; ++j) {
        if (rows[j].node == rows[i].node) {
          numberTaken[j] = 1;
          found.rows.push_back(j);
        }
      }
      if (found.rows.size() > 1) out->push_back(found);
    }
    if (!fileTaken[i]) {
      found = {ConfigProblemKind::kOneFile, {i}};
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
}
