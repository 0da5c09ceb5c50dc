// Preloaded into a program that a test starts (LD_PRELOAD), this makes the
// reads of one file fail part way, which no file system does on request:
// every read of the file named by NODEDIFF_FAIL_READ_PATH from byte
// NODEDIFF_FAIL_READ_AFTER on fails with EIO, and a read that starts before
// that byte ends there. Every other read passes through untouched.
//
// Besides, or instead: once the file named by NODEDIFF_REWRITE_PATH has
// been read from its first byte a second time, the first read from byte
// NODEDIFF_REWRITE_AT on first copies the file NODEDIFF_REWRITE_WITH over it
// in place, as cp does (truncated, then written): a program that reads a
// file twice meets it rewritten at a point of its second reading.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

bool isFile(int fd, const char* path) {
  struct stat file, target;
  return fstat(fd, &file) == 0 && stat(path, &target) == 0 && file.st_dev == target.st_dev &&
         file.st_ino == target.st_ino;
}

void rewriteBefore(int fd, long long offset) {
  static int fromStart = 0;
  static bool done = false;
  const char* path = std::getenv("NODEDIFF_REWRITE_PATH");
  const char* with = std::getenv("NODEDIFF_REWRITE_WITH");
  const char* at = std::getenv("NODEDIFF_REWRITE_AT");
  if (done || path == nullptr || with == nullptr || at == nullptr || !isFile(fd, path)) return;
  if (offset == 0) ++fromStart;
  if (fromStart < 2 || offset < std::atoll(at)) return;
  done = true;
  int in = open(with, O_RDONLY);
  int out = open(path, O_WRONLY | O_TRUNC);
  if (in < 0 || out < 0) std::abort();
  char buf[65536];
  for (ssize_t n; (n = read(in, buf, sizeof buf)) > 0;) {
    if (write(out, buf, static_cast<size_t>(n)) != n) std::abort();
  }
  close(in);
  close(out);
}

// The bytes of a read of len at offset of fd that may be read, or -1 when
// the read fails.
long long allowed(int fd, long long offset, size_t len) {
  const char* path = std::getenv("NODEDIFF_FAIL_READ_PATH");
  const char* after = std::getenv("NODEDIFF_FAIL_READ_AFTER");
  if (path == nullptr || after == nullptr || offset < 0 || !isFile(fd, path)) return static_cast<long long>(len);
  long long limit = std::atoll(after);
  if (offset >= limit) return -1;
  return limit - offset < static_cast<long long>(len) ? limit - offset : static_cast<long long>(len);
}

}  // namespace

extern "C" ssize_t pread64(int fd, void* buf, size_t len, off64_t offset) {
  using Real = ssize_t (*)(int, void*, size_t, off64_t);
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pread64"));
  rewriteBefore(fd, static_cast<long long>(offset));
  long long n = allowed(fd, offset, len);
  if (n < 0) {
    errno = EIO;
    return -1;
  }
  return real(fd, buf, static_cast<size_t>(n), offset);
}

extern "C" ssize_t read(int fd, void* buf, size_t len) {
  using Real = ssize_t (*)(int, void*, size_t);
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "read"));
  // A descriptor without an offset (a pipe) is no file of a test's.
  off64_t offset = lseek64(fd, 0, SEEK_CUR);
  long long n = offset < 0 ? static_cast<long long>(len) : allowed(fd, offset, len);
  if (n < 0) {
    errno = EIO;
    return -1;
  }
  return real(fd, buf, static_cast<size_t>(n));
}
