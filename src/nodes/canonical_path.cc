#include "nodes/canonical_path.h"

#include <string>

#include "platform/platform.h"

namespace {

// platformCanonicalPath's result for path into *result, or 1 for a name that
// no system has a file of: an empty one, or one holding a NUL, where the C
// name handed to the system would end and name another file.
int canonicalInto(std::string_view path, std::string* result) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return 1;
  return platformCanonicalPath(path, result);
}

}  // namespace

const char* canonicalPath(std::string_view path) {
  static std::string result;
  return canonicalInto(path, &result) == 0 ? result.c_str() : nullptr;
}

const char* meantPath(std::string_view path) {
  static std::string result;
  int found = canonicalInto(path, &result);
  return found == 0 || found == 2 ? result.c_str() : nullptr;
}
