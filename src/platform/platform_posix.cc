// The POSIX implementation of the operating-system layer (Linux and friends).
#include "platform/platform.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Linux gives up on a path after 40 links; so do we.
constexpr int kMaxLinks = 40;

int readLink(const std::string& path, std::string* target) {
  char buf[PATH_MAX];
  ssize_t n = readlink(path.c_str(), buf, sizeof buf);
  if (n < 0 || static_cast<size_t>(n) >= sizeof buf) return 1;
  target->assign(buf, static_cast<size_t>(n));
  return 0;
}

// Takes the next component of path from *pos on, and moves *pos past it.
std::string nextComponent(const std::string& path, size_t* pos) {
  size_t start = path.find_first_not_of('/', *pos);
  if (start == std::string::npos) {
    *pos = path.size();
    return {};
  }
  size_t end = path.find('/', start);
  if (end == std::string::npos) end = path.size();
  *pos = end;
  return path.substr(start, end - start);
}

void dropLastComponent(std::string* res) {
  size_t slash = res->rfind('/');
  res->resize(slash == 0 ? 1 : slash);
}

}  // namespace

int platformOwnPath(const char* argv0, std::string* path) {
  if (readLink("/proc/self/exe", path) == 0 && !path->empty()) return 0;
  if (argv0 == nullptr || *argv0 == '\0') return 1;
  path->assign(argv0);
  return 0;
}

int platformCanonicalPath(std::string_view path, std::string* out) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return 1;

  std::string rest;
  if (path.front() != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return 1;
    rest = cwd;
    rest += '/';
  }
  rest.append(path);

  // res is resolved up to its last `lexical` components, which were found
  // not to exist and are only folded as text from there on.
  std::string res = "/";
  int lexical = 0;
  int links = 0;
  size_t pos = 0;
  while (pos < rest.size()) {
    std::string c = nextComponent(rest, &pos);
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      dropLastComponent(&res);
      if (lexical > 0) --lexical;
      continue;
    }
    if (c.size() > NAME_MAX) return 1;
    if (lexical > 0) {
      res += '/';
      res += c;
      ++lexical;
      continue;
    }
    std::string cand = res == "/" ? "/" + c : res + "/" + c;
    struct stat st;
    if (lstat(cand.c_str(), &st) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) return 1;
      res = std::move(cand);
      lexical = 1;
      continue;
    }
    if (!S_ISLNK(st.st_mode)) {
      res = std::move(cand);
      continue;
    }
    std::string target;
    if (++links > kMaxLinks || readLink(cand, &target) != 0) return 1;
    if (!target.empty() && target.front() == '/') res = "/";
    rest = target + "/" + rest.substr(pos);
    pos = 0;
  }
  *out = std::move(res);
  return 0;
}

int platformOpenRead(const char* path) {
  int fd = platformReopenRead(path);
  if (fd < 0) return fd;
  struct stat st;
  int err = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (err != 0) {
    close(fd);
    return -err;
  }
  return fd;
}

int platformReopenRead(const char* path) {
  // O_NONBLOCK: opening a FIFO or a terminal must not wait for the other
  // end; reading a regular file is not affected by it.
  int fd;
  do {
    fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? -errno : fd;
}

long platformReadAt(int fd, char* buf, size_t len, int64_t offset) {
  for (;;) {
    ssize_t n = pread(fd, buf, len, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -errno;
  }
}

void platformClose(int fd) { close(fd); }

int platformWrite(PlatformStream stream, const char* buf, size_t len) {
  while (len > 0) {
    ssize_t n = write(stream, buf, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    buf += n;
    len -= static_cast<size_t>(n);
  }
  return 0;
}

bool platformIsTerminal(PlatformStream stream) { return isatty(stream) == 1; }

int platformLocalTime(LocalTime* t) {
  time_t now = time(nullptr);
  struct tm tm;
  tzset();
  if (now == static_cast<time_t>(-1) || localtime_r(&now, &tm) == nullptr) return 1;
  t->year = tm.tm_year + 1900;
  t->month = tm.tm_mon;
  t->day = tm.tm_mday;
  t->hour = tm.tm_hour;
  t->minute = tm.tm_min;
  t->second = tm.tm_sec;
  t->weekday = tm.tm_wday;
  return 0;
}
