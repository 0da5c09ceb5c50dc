// Preloaded into a program that a test starts (LD_PRELOAD), this makes the
// calls by which a file is replaced safely fail as a system makes them
// fail, so that the program's own handling of each failure runs.
//
// NODEDIFF_FAIL_KEEP="CALL SUFFIX ERRNO" fails CALL on the files whose
// names end in SUFFIX with ERRNO:
//   write   the first write to such a file is cut short (half of it is
//           written) and every later one fails, as on a disk that fills
//   read    every read from such a file fails, as on a disk with a bad block
//   close   the file is closed, and the close reports the failure
//   fsync   the file is flushed, and the flush reports the failure
//   dirsync a directory is flushed (SUFFIX is not used), and reports it
//   rename  a rename from such a name fails, having changed nothing
// NODEDIFF_REFUSE_LINK=ERRNO refuses every link() with ERRNO, as a file
// system without hard links (vfat says EPERM) or Linux's protected hard
// links do. Every other call passes through untouched.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Rule {
  char call[16];
  char suffix[64];
  int err;
};

bool ruleFor(const char* call, Rule* rule) {
  const char* asked = std::getenv("NODEDIFF_FAIL_KEEP");
  if (asked == nullptr || std::sscanf(asked, "%15s %63s %d", rule->call, rule->suffix, &rule->err) != 3) return false;
  return std::strcmp(rule->call, call) == 0;
}

bool endsWith(const char* name, const char* suffix) {
  size_t n = std::strlen(name), s = std::strlen(suffix);
  return n >= s && std::strcmp(name + n - s, suffix) == 0;
}

// True when fd is open on a file whose name ends in suffix.
bool fdEndsWith(int fd, const char* suffix) {
  char link[64], name[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, name, sizeof name - 1);
  if (n <= 0) return false;
  name[n] = '\0';
  return endsWith(name, suffix);
}

bool isDirectory(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool cutShort = false;

}  // namespace

extern "C" ssize_t write(int fd, const void* buf, size_t len) {
  static auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
  Rule rule;
  if (len > 0 && ruleFor("write", &rule) && fdEndsWith(fd, rule.suffix)) {
    if (cutShort) {
      errno = rule.err;
      return -1;
    }
    cutShort = true;
    return next(fd, buf, len > 1 ? len / 2 : len);
  }
  return next(fd, buf, len);
}

extern "C" ssize_t read(int fd, void* buf, size_t len) {
  static auto next = real<ssize_t (*)(int, void*, size_t)>("read");
  Rule rule;
  if (len > 0 && ruleFor("read", &rule) && fdEndsWith(fd, rule.suffix)) {
    errno = rule.err;
    return -1;
  }
  return next(fd, buf, len);
}

extern "C" int close(int fd) {
  static auto next = real<int (*)(int)>("close");
  Rule rule;
  bool fails = ruleFor("close", &rule) && fdEndsWith(fd, rule.suffix);
  int result = next(fd);
  if (fails && result == 0) {
    errno = rule.err;
    return -1;
  }
  return result;
}

extern "C" int fsync(int fd) {
  static auto next = real<int (*)(int)>("fsync");
  Rule rule;
  bool fails = (ruleFor("fsync", &rule) && fdEndsWith(fd, rule.suffix)) || (ruleFor("dirsync", &rule) && isDirectory(fd));
  int result = next(fd);
  if (fails && result == 0) {
    errno = rule.err;
    return -1;
  }
  return result;
}

extern "C" int rename(const char* from, const char* to) {
  static auto next = real<int (*)(const char*, const char*)>("rename");
  Rule rule;
  if (ruleFor("rename", &rule) && endsWith(from, rule.suffix)) {
    errno = rule.err;
    return -1;
  }
  return next(from, to);
}

extern "C" int link(const char* from, const char* to) {
  static auto next = real<int (*)(const char*, const char*)>("link");
  if (const char* refuse = std::getenv("NODEDIFF_REFUSE_LINK")) {
    errno = std::atoi(refuse);
    return -1;
  }
  return next(from, to);
}
