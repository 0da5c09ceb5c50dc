/*
 * Strips a name from both ends, base and dot first, then the tag, so that only the process id and
 * its optional counter are left to parse.
 */
#include "platform/keep_names.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

long long keepLeftoverPid(std::string_view name, std::string_view base) {
  if (name.size() <= base.size() + 1 || name.substr(0, base.size()) != base || name[base.size()] != '.') return -1;
  name.remove_prefix(base.size() + 1);
  if (!(name.ends_with(".new") || name.ends_with(".bak") || name.ends_with(".old"))) return -1;
  name.remove_suffix(4);
  // A process id has at most 32 bits on every system.
  long long pid = 0;
  size_t i = 0;
  for (; i < name.size() && isDigit(name[i]); ++i) {
    pid = pid * 10 + (name[i] - '0');
    // Checked after every digit, so pid never passes 42949672959 and no run of digits can overflow
    // it.
    if (pid > 0xffffffffLL) return -1;
  }
  if (i == 0 || pid <= 0) return -1;
  if (i == name.size()) return pid;
  if (name[i] != '-' || i + 1 == name.size()) return -1;
  for (++i; i < name.size(); ++i) {
    if (!isDigit(name[i])) return -1;
  }
  return pid;
}
