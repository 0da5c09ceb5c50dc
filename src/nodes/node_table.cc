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

// Passes over white space. Returns 1 when a character follows, 0 at the end
// of the file, or -errno.
int skipSpace(TextReader* r) {
  unsigned char c;
  for (;;) {
    int got = textPeekChar(r, &c);
    if (got <= 0) return got;
    if (!isSpace(c)) return 1;
    textTakeChar(r);
  }
}

enum class Scan { kEntry, kEnd, kInvalid, kReadError };

// Scans one entry: optional white space, a node number of decimal digits
// from 0 to 65535, a colon right after it, optional white space, the file
// name up to the next white space, and the white space after it. A name may
// therefore stand on the line after its colon, and text after a name is the
// next entry.
Scan scanEntry(TextReader* r, uint16_t* node, std::string* name) {
  int got = skipSpace(r);
  if (got <= 0) return got == 0 ? Scan::kEnd : Scan::kReadError;
  unsigned char c = 0;
  unsigned value = 0;
  int digits = 0;
  while ((got = textPeekChar(r, &c)) > 0 && c >= '0' && c <= '9') {
    value = value * 10 + (c - '0');
    if (value > 65535) return Scan::kInvalid;
    ++digits;
    textTakeChar(r);
  }
  if (got < 0) return Scan::kReadError;
  if (digits == 0 || got == 0 || c != ':') return Scan::kInvalid;
  textTakeChar(r);
  got = skipSpace(r);
  if (got <= 0) return got == 0 ? Scan::kInvalid : Scan::kReadError;
  name->clear();
  while ((got = textPeekChar(r, &c)) > 0 && !isSpace(c)) {
    name->push_back(static_cast<char>(c));
    textTakeChar(r);
  }
  if (got < 0 || skipSpace(r) < 0) return Scan::kReadError;
  *node = static_cast<uint16_t>(value);
  return Scan::kEntry;
}

// True when name opens, as the load would open it, as the file id.
bool opensAs(const std::string& name, const PlatformFileId& id) {
  const char* canonical = canonicalPath(name);
  if (canonical == nullptr) return false;
  std::string listed = canonical;
  PlatformFileId opened;
  int fd = platformOpenReadSame(name.c_str(), listed.c_str(), &opened);
  if (fd < 0) return false;
  platformClose(fd);
  return platformSameFile(opened, id);
}

// Called before a fatal message of the load, which writes out the listing
// held so far: when standard output is the file of the entry that failed
// (name, or none) or of an entry the load never reached, nothing of the run
// is written there. Entries after an invalid one are looked for from the
// next line on. stdoutId is null when standard output is no regular file.
void keepOutOfNodeFiles(TextReader* rest, const std::string* name, const PlatformFileId* stdoutId) {
  if (stdoutId == nullptr) return;
  bool found = name != nullptr && opensAs(*name, *stdoutId);
  std::string later;
  uint16_t node;
  while (!found) {
    Scan scan = scanEntry(rest, &node, &later);
    if (scan == Scan::kEnd || scan == Scan::kReadError) break;
    if (scan == Scan::kEntry) {
      found = opensAs(later, *stdoutId);
      continue;
    }
    unsigned char c = 0;
    int got;
    while ((got = textPeekChar(rest, &c)) > 0) {
      textTakeChar(rest);
      if (c == '\n') break;
    }
    if (got < 0) break;
  }
  if (found) outDiscard();
}

// Fills in the row for one scanned entry and proves that its file opens.
// Returns 0, or 1 after a fatal message.
// stdoutId is standard output's identity when it is a regular file, else
// null; rest holds the entries after this one.
int loadEntry(NodeEntry* row, const std::string& name, bool fastMode, const PlatformFileId* stdoutId,
              TextReader* rest) {
  row->atEnd = 0;
  const char* canonical = canonicalPath(name);
  if (canonical == nullptr) {
    // A name the system would not look up is still meant for a file.
    const char* meant = meantPath(name);
    std::string listed = meant != nullptr ? meant : "";
    keepOutOfNodeFiles(rest, meant != nullptr ? &listed : &name, stdoutId);
    reportFatal(Fatal::kInvalidFilename, name);
    return 1;
  }
  size_t nameLen = std::strlen(canonical);
  row->fileName = static_cast<char*>(std::malloc(nameLen + 1));
  if (row->fileName == nullptr) {
    keepOutOfNodeFiles(rest, &name, stdoutId);
    reportFatal(Fatal::kNoMemoryFilename);
    return 1;
  }
  std::memcpy(row->fileName, canonical, nameLen + 1);
  row->lineBuf = static_cast<char*>(std::malloc(kLineBufferSize));
  row->lineLen = 0;
  TextReader* stream = nullptr;
  if (fastMode) stream = static_cast<TextReader*>(std::malloc(sizeof(TextReader) + kFastReadSize));
  if (row->lineBuf == nullptr || (fastMode && stream == nullptr)) {
    keepOutOfNodeFiles(rest, &name, stdoutId);
    reportFatal(Fatal::kNoMemoryBuffer);
    return 1;
  }

  // The name is read as written only where the system opens the very file
  // that the listing shows under it: folding can change what a name means
  // ("file/../x" is nothing to the system, nor is a name of too many links).
  PlatformFileId id;
  int fd = platformOpenReadSame(name.c_str(), row->fileName, &id);
  if (fd < 0) {
    // The name as written opens nothing, but the file it is listed under
    // is known to the sysop as this node's.
    std::string listed = row->fileName;
    keepOutOfNodeFiles(rest, &listed, stdoutId);
    reportFatal(Fatal::kCantOpenNodeFile, row->fileName);
    std::free(stream);
    return 1;
  }
  // A report appended to a node file would be read back as that node's
  // lines, and grow without end: nothing of the run may reach it.
  if (stdoutId != nullptr && platformSameFile(id, *stdoutId)) {
    outDiscard();
    reportFatal(Fatal::kStdoutIsNodeFile, row->fileName);
    platformClose(fd);
    std::free(stream);
    return 1;
  }
  if (!fastMode) {
    // The next line starts at the start of the file; the descriptor has
    // done its work.
    row->savedPos = 0;
    platformClose(fd);
    return 0;
  }
  if (nodeTable.count >= kFastModeNodeLimit) {
    keepOutOfNodeFiles(rest, nullptr, stdoutId);
    reportFatalNumber(Fatal::kFastModeLimit, kFastModeNodeLimit);
    platformClose(fd);
    std::free(stream);
    return 1;
  }
  textStart(stream, fd, reinterpret_cast<char*>(stream + 1), kFastReadSize, 0);
  row->stream = stream;
  return 0;
}

}  // namespace

int loadNodeConfig(const char* configPath, bool fastMode) {
  int fd = platformOpenRead(configPath);
  if (fd < 0) {
    reportFatal(Fatal::kCantOpenConfig, configPath);
    return 1;
  }
  char buf[kConfigReadSize];
  TextReader config;
  textStart(&config, fd, buf, sizeof buf, 0);

  nodeTable.count = 0;
  std::string name;
  int status = 0;
  // Until every node file is known not to be standard output, nothing is
  // written there, however long the listing. Only a regular file can be a
  // node file: a pipe or a terminal gets the listing as it comes.
  PlatformFileId stdoutId;
  bool stdoutIsFile = platformStdoutFileId(&stdoutId) == 0;
  if (stdoutIsFile) outHold();
  while (nodeTable.count < kMaxNodes) {
    NodeEntry* row = &nodeTable.rows[nodeTable.count];
    Scan scan = scanEntry(&config, &row->node, &name);
    if (scan == Scan::kEnd) break;
    if (scan == Scan::kReadError) {
      reportFatal(Fatal::kCantReadConfig, configPath);
      status = 1;
      break;
    }
    if (scan == Scan::kInvalid) {
      keepOutOfNodeFiles(&config, nullptr, stdoutIsFile ? &stdoutId : nullptr);
      reportFatal(Fatal::kInvalidConfigLine);
      status = 1;
      break;
    }
    if (loadEntry(row, name, fastMode, stdoutIsFile ? &stdoutId : nullptr, &config) != 0) {
      status = 1;
      break;
    }
    outNode(row->node);
    outText(" => ");
    outText(row->fileName);
    outText("\n");
    ++nodeTable.count;
  }
  if (status == 0 && nodeTable.count == kMaxNodes) {
    // A full table must not drop the entries that follow it in silence.
    int more = skipSpace(&config);
    if (more != 0) {
      if (more > 0) {
        keepOutOfNodeFiles(&config, nullptr, stdoutIsFile ? &stdoutId : nullptr);
        reportFatalNumber(Fatal::kTooManyNodes, kMaxNodes);
      } else {
        reportFatal(Fatal::kCantReadConfig, configPath);
      }
      status = 1;
    }
  }
  platformClose(fd);
  if (status == 0) outText("\n");
  outRelease();
  return status;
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
