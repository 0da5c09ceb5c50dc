// The canonical full form of a path, as stored, listed, opened and shown in
// every message about a node.
#ifndef NODEDIFF_NODES_CANONICAL_PATH_H_
#define NODEDIFF_NODES_CANONICAL_PATH_H_

#include <string_view>

// Returns the canonical form of path in a buffer shared by all calls, valid
// until the next call, or null when the system rejects the path. Opening the
// result opens the file that path names.
const char* canonicalPath(std::string_view path);

// For a path that canonicalPath refuses only because the system would not
// look it up (longer than it takes, a part longer than it allows): the
// canonical form of the file it was meant for, which nothing of the run may
// be written into; in a buffer of its own, valid until the next call. The
// canonical form where canonicalPath gives one, else null.
const char* meantPath(std::string_view path);

#endif  // NODEDIFF_NODES_CANONICAL_PATH_H_
