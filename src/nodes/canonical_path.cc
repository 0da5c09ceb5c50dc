#include "nodes/canonical_path.h"

#include <string>

#include "platform/platform.h"

const char* canonicalPath(std::string_view path) {
  static std::string result;
  // No system has a file of no name, nor one whose name holds a NUL; the C
  // name handed to it would end there and name another file.
  if (path.empty() || path.find('\0') != std::string_view::npos) return nullptr;
  if (platformCanonicalPath(path, &result) != 0) return nullptr;
  return result.c_str();
}
