#include "nodes/canonical_path.h"

#include <string>

#include "platform/platform.h"

const char* canonicalPath(std::string_view path) {
  static std::string result;
  if (platformCanonicalPath(path, &result) != 0) return nullptr;
  return result.c_str();
}
