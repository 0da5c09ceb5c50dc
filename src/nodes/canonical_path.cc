#include "nodes/canonical_path.h"

#include "platform/platform.h"

int canonicalPath(std::string_view path, std::string* out) {
  // No system has a file of an empty name, or of one holding a NUL, where
  // the C name handed to the system would end and name another file.
  if (path.empty() || path.find('\0') != std::string_view::npos) return 1;
  return platformCanonicalPath(path, out);
}
