// Shared set-up of the fuzz targets: a scratch directory for their files, and
// standard output and standard error that exist even when libFuzzer runs
// with -close_fd_mask, so that no file the program opens takes their place.
// The targets never change directory: libFuzzer reads corpus files by the
// names it was given, relative ones included.
#ifndef NODEDIFF_FUZZ_FUZZ_UTIL_H_
#define NODEDIFF_FUZZ_FUZZ_UTIL_H_

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

// Makes the scratch directory and returns its path.
inline std::string fuzzSetUp() {
  for (int fd = 1; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) open("/dev/null", O_WRONLY);
  }
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/nodediff-fuzz-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) std::abort();
  return tmpl;
}

// Replaces the file at path with the bytes.
inline void fuzzWriteFile(const std::string& path, const uint8_t* data, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n <= 0) std::abort();
    data += n;
    size -= static_cast<size_t>(n);
  }
  close(fd);
}

#endif  // NODEDIFF_FUZZ_FUZZ_UTIL_H_
