// The canonical full form of a path, as stored, listed, opened and shown in
// every message about a node.
#ifndef NODEDIFF_NODES_CANONICAL_PATH_H_
#define NODEDIFF_NODES_CANONICAL_PATH_H_

#include <string>
#include <string_view>

// Writes the canonical form of path into *out and returns 0, or returns 1
// when the system rejects the path (*out is then unspecified). Opening the
// result opens the file that path names.
[[nodiscard]] int canonicalPath(std::string_view path, std::string* out);

#endif  // NODEDIFF_NODES_CANONICAL_PATH_H_
