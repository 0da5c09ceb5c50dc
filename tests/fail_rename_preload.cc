// Preloaded into a program that a test starts (LD_PRELOAD), this makes the
// rename of a file onto one name fail as the system refuses it, which no
// file system does on request: every rename whose new name ends in
// NODEDIFF_FAIL_RENAME_TO fails with EIO, without renaming anything. Every
// other rename passes through untouched.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool refused(const char* to) {
  const char* suffix = std::getenv("NODEDIFF_FAIL_RENAME_TO");
  if (suffix == nullptr || to == nullptr) return false;
  size_t n = std::strlen(to);
  size_t k = std::strlen(suffix);
  if (k > n || std::strcmp(to + n - k, suffix) != 0) return false;
  errno = EIO;
  return true;
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  using Real = int (*)(const char*, const char*);
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "rename"));
  if (refused(to)) return -1;
  return real(from, to);
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) {
  using Real = int (*)(int, const char*, int, const char*);
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "renameat"));
  if (refused(to)) return -1;
  return real(fromDir, from, toDir, to);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  using Real = int (*)(int, const char*, int, const char*, unsigned);
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "renameat2"));
  if (refused(to)) return -1;
  return real(fromDir, from, toDir, to, flags);
}
