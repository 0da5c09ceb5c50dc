// The names of the files that keeping a file makes beside it, on every
// system: "<file>.<pid>[-<n>]" and a tag (".new" the new file, ".bak" the
// backup's temporary name, ".old" a restore's copy).
#ifndef NODEDIFF_PLATFORM_KEEP_NAMES_H_
#define NODEDIFF_PLATFORM_KEEP_NAMES_H_

#include <string_view>

// The process id in name when it is one of the names above for the file
// whose own name (without its directory) is base, or -1 for any other name.
[[nodiscard]] long long keepLeftoverPid(std::string_view name, std::string_view base);

#endif  // NODEDIFF_PLATFORM_KEEP_NAMES_H_
