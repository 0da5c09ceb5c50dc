// The POSIX implementation of the operating-system layer (Linux and friends).
#include "platform/platform.h"
#include "platform/platform_posix.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <string>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes all len bytes, a write that a signal interrupted made again.
// Returns 0, or -errno when a write failed.
int writeAll(int fd, const char* buf, size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, buf, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    buf += n;
    len -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

namespace {

// Linux gives up on a name after following 40 links; so do we.
constexpr int kMaxLinks = 40;

int readLink(const char* path, std::string* target) {
  char buf[PATH_MAX];
  ssize_t n = readlink(path, buf, sizeof buf);
  if (n < 0 || static_cast<size_t>(n) >= sizeof buf) return 1;
  target->assign(buf, static_cast<size_t>(n));
  return 0;
}

// Appends component c to the absolute name *res as text.
void pushComponent(std::string* res, std::string_view c) {
  if (res->back() != '/') *res += '/';
  res->append(c);
}

// Drops the last component of the absolute name *res as text; the root
// stays the root.
void popComponent(std::string* res) {
  size_t slash = res->rfind('/');
  res->resize(slash == 0 ? 1 : slash);
}

// The conversion from code page 437 to UTF-8, opened once for the run.
const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);
iconv_t cp437ToUtf8 = kNoConversion;

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void platformInit() {
  // Past a file-size limit write() then fails with EFBIG, which is reported
  // like any other failed write.
  signal(SIGXFSZ, SIG_IGN);
}

void platformFailWritesToBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

int platformOwnPath(const char* argv0, std::string* path) {
  if (readLink("/proc/self/exe", path) == 0 && !path->empty()) {
    // A program whose file was removed or replaced since it started (a
    // package upgrade) shows as "NAME (deleted)"; its files are still beside
    // NAME. Only a name that is not the running program itself is cut.
    constexpr std::string_view kDeleted = " (deleted)";
    if (path->size() > kDeleted.size() && path->ends_with(kDeleted)) {
      struct stat self, named;
      if (stat("/proc/self/exe", &self) != 0 || stat(path->c_str(), &named) != 0 ||
          self.st_dev != named.st_dev || self.st_ino != named.st_ino) {
        path->resize(path->size() - kDeleted.size());
      }
    }
    return 0;
  }
  // Without /proc, the program is where the shell found it: argv0 itself
  // when it names a directory, else the first match on PATH, searched as
  // execvp searches it; a bare name is in the current directory only when
  // PATH says so.
  if (argv0 == nullptr || *argv0 == '\0') return 1;
  std::string_view name = argv0;
  if (name.find('/') != std::string_view::npos) {
    path->assign(name);
    return 0;
  }
  const char* env = std::getenv("PATH");
  std::string_view dirs = env != nullptr ? env : "/bin:/usr/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string_view::npos) end = dirs.size();
    std::string candidate(dirs.substr(start, end - start));
    if (candidate.empty()) candidate = ".";
    candidate += '/';
    candidate += name;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      *path = std::move(candidate);
      return 0;
    }
    start = end + 1;
  }
  return 1;
}

int platformCanonicalPath(std::string_view path, std::string* out) {
  // The system looks up no name of PATH_MAX bytes or more (its NUL
  // included), nor one with a part longer than NAME_MAX: such a name opens
  // nothing, whatever the rest of it holds.
  if (path.size() >= PATH_MAX) return 1;
  // res is the canonical name of what has been resolved so far, until a
  // component does not exist (or follows something that is no directory):
  // from there on, lexical is set and the rest is only folded as text.
  std::string res;
  if (path.front() != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return 1;
    res = cwd;
  } else {
    res = "/";
  }
  bool lexical = false;
  bool resIsDirectory = true;
  bool resSearchable = false;  // known to be, since res last changed
  int links = 0;
  size_t pos = 0;
  while (pos < path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view c = path.substr(pos, end - pos);
    if (c.size() > NAME_MAX) return 1;
    pos = end + 1;
    if (!lexical && !resIsDirectory) lexical = true;  // "file/...": the system says ENOTDIR
    if (c.empty()) continue;
    if (!lexical && (c == "." || c == "..")) {
      // The system looks "." and ".." up inside res, which takes the right
      // to search it; a name component is checked by its own lstat.
      if (!resSearchable && faccessat(AT_FDCWD, res.c_str(), X_OK, AT_EACCESS) != 0) return 1;
      resSearchable = true;
    }
    if (c == ".") continue;
    if (c == "..") {
      // res holds no links, so its parent is found as text.
      popComponent(&res);
      continue;
    }
    pushComponent(&res, c);
    resSearchable = false;
    if (lexical) continue;
    struct stat st;
    if (lstat(res.c_str(), &st) != 0) {
      if (errno != ENOENT) return 1;  // ENAMETOOLONG, EACCES, ...
      lexical = true;
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      // As many links as the system follows in one name, and no more: that
      // also bounds the work on a name of millions of them.
      if (++links > kMaxLinks) return 1;
      // A link counts as existing only when its target does; a dangling
      // link keeps the name it was written with.
      char target[PATH_MAX];
      if (realpath(res.c_str(), target) == nullptr) {
        if (errno != ENOENT && errno != ENOTDIR) return 1;
        lexical = true;
        continue;
      }
      res = target;
      resIsDirectory = isDirectory(res);
      continue;
    }
    resIsDirectory = S_ISDIR(st.st_mode);
  }
  if (!lexical && !resIsDirectory && path.back() == '/') lexical = true;
  // A name ending in "/", "/." or "/.." is a directory or nothing: where that
  // is not known to hold, the final separator stays for the system to judge.
  if (lexical && res.back() != '/') {
    std::string_view last = path.substr(path.rfind('/') + 1);
    if (last.empty() || last == "." || last == "..") res += '/';
  }
  // The canonical name is what every later open is given.
  if (res.size() >= PATH_MAX) return 1;
  *out = std::move(res);
  return 0;
}

int platformLinkTarget(std::string_view path, std::string* out) {
  std::string name(path);
  std::string target;
  struct stat st;
  if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || readLink(name.c_str(), &target) != 0 ||
      target.empty()) {
    return 1;
  }
  if (target.front() != '/') target.insert(0, name.substr(0, name.rfind('/') + 1));
  return platformCanonicalPath(target, out) == 0 ? 0 : 1;
}

namespace {

// The type check shared by both opens: 0 for a regular file, else EISDIR
// for a directory and ENODEV for anything else.
int fileTypeError(const struct stat& st) {
  return S_ISREG(st.st_mode) ? 0 : S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
}

}  // namespace

int platformOpenRead(const char* path, PlatformFileId* id) {
  // A device, FIFO or socket is refused before it is opened: opening a
  // serial port toggles its modem lines, opening a FIFO releases a writer.
  struct stat st;
  if (stat(path, &st) != 0) return -errno;
  if (int err = fileTypeError(st); err != 0) return -err;
  return platformReopenRead(path, id);
}

namespace {

// O_NONBLOCK: should the name have been replaced by a FIFO or a terminal,
// the open must not wait for the other end; reading a regular file is not
// affected by it. Returns a descriptor or -errno.
int openForReading(const char* path) {
  int fd;
  do {
    fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? -errno : fd;
}

}  // namespace

namespace {

PlatformFileId idOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace

int platformReopenRead(const char* path, PlatformFileId* id) {
  int fd = openForReading(path);
  if (fd < 0) return fd;
  struct stat st;
  int err = fstat(fd, &st) != 0 ? errno : fileTypeError(st);
  if (err != 0) {
    close(fd);
    return -err;
  }
  if (id != nullptr) *id = idOf(st);
  return fd;
}

bool platformSameFile(const PlatformFileId& a, const PlatformFileId& b) {
  return a.volume == b.volume && a.index == b.index;
}

void (*platformBetweenLookUpAndOpen)(const char* name) = nullptr;

int platformOpenReadSame(const char* name, const char* canonical, PlatformFileId* id) {
  // The name as written is looked up by the system itself, which counts
  // every link of the whole name against its limit and refuses "file/..":
  // folding the name first could make it name a file the system never
  // opens under it. Its type is known before it is opened, as in
  // platformOpenRead.
  struct stat written, named;
  if (stat(name, &written) != 0) return -errno;
  if (int err = fileTypeError(written); err != 0) return -err;
  if (stat(canonical, &named) != 0 || !platformSameFile(idOf(written), idOf(named))) return -EXDEV;
  if (platformBetweenLookUpAndOpen != nullptr) platformBetweenLookUpAndOpen(name);
  int fd = openForReading(name);
  if (fd < 0) return fd;
  // Replaced between the look-up and the open: judged by what was opened.
  struct stat opened;
  int err = fstat(fd, &opened) != 0 ? errno : fileTypeError(opened);
  if (err == 0 && !platformSameFile(idOf(opened), idOf(written))) err = EXDEV;
  if (err != 0) {
    close(fd);
    return -err;
  }
  *id = idOf(opened);
  return fd;
}

int platformStreamFileId(PlatformStream stream, PlatformFileId* id) {
  struct stat st;
  if (fstat(stream, &st) != 0 || !S_ISREG(st.st_mode)) return 1;
  *id = idOf(st);
  return 0;
}

long platformReadAt(int fd, char* buf, size_t len, int64_t offset) {
  for (;;) {
    ssize_t n = pread(fd, buf, len, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -errno;
  }
}

void platformClose(int fd) { close(fd); }

int platformWrite(PlatformStream stream, const char* buf, size_t len) { return platformWriteBytes(stream, buf, len); }

int platformWriteBytes(PlatformStream stream, const char* buf, size_t len) { return writeAll(stream, buf, len); }

bool platformIsTerminal(PlatformStream stream) { return isatty(stream) == 1; }

bool platformStdoutTakesCp437AsUtf8() {
  if (isatty(kStdout) != 1) return false;
  // Only the character set is taken from the environment's locale, and the
  // "C" locale is put back at once: nothing else the program does may come
  // to depend on the environment's locale.
  bool utf8 = false;
  if (setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    utf8 = codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
    setlocale(LC_CTYPE, "C");
  }
  return utf8 && platformOpenCp437ToUtf8();
}

bool platformOpenCp437ToUtf8() {
  if (cp437ToUtf8 == kNoConversion) cp437ToUtf8 = iconv_open("UTF-8", "IBM437");
  return cp437ToUtf8 != kNoConversion;
}

size_t platformCp437ToUtf8(unsigned char c, char* out) {
  if (cp437ToUtf8 == kNoConversion) return 0;
  char in = static_cast<char>(c);
  char* inPos = &in;
  size_t inLeft = 1;
  char* outPos = out;
  size_t outLeft = kMaxUtf8Bytes;
  if (iconv(cp437ToUtf8, &inPos, &inLeft, &outPos, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return 0;
  return kMaxUtf8Bytes - outLeft;
}

namespace {

// The length of the valid UTF-8 sequence at the start of s, or 0: no
// overlong form, no surrogate, nothing beyond U+10FFFF.
size_t utf8SequenceAt(std::string_view s) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(0);
  if (b < 0x80) return 1;
  size_t len;
  unsigned char low = 0x80, high = 0xbf;  // the bounds of the second byte
  if (b >= 0xc2 && b <= 0xdf) {
    len = 2;
  } else if (b >= 0xe0 && b <= 0xef) {
    len = 3;
    if (b == 0xe0) low = 0xa0;
    if (b == 0xed) high = 0x9f;
  } else if (b >= 0xf0 && b <= 0xf4) {
    len = 4;
    if (b == 0xf0) low = 0x90;
    if (b == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (s.size() < len || byte(1) < low || byte(1) > high) return 0;
  for (size_t k = 2; k < len; ++k) {
    if (byte(k) < 0x80 || byte(k) > 0xbf) return 0;
  }
  return len;
}

}  // namespace

void platformNameToUtf8(std::string_view name, std::string* out) {
  out->clear();
  while (!name.empty()) {
    size_t len = utf8SequenceAt(name);
    if (len == 0) {
      out->append("\xef\xbf\xbd");
      len = 1;
    } else {
      out->append(name.data(), len);
    }
    name.remove_prefix(len);
  }
}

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

int platformKeepFailsAt = 0;

namespace {

// True when a test has asked step to fail; errno is then what the system
// gives for a directory that may not be written.
bool keepStepFails(int step) {
  if (platformKeepFailsAt != step) return false;
  errno = EACCES;
  return true;
}

std::string directoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A name beside path that no file has yet, made from the process id, for
// the file that step tag makes; O_EXCL proves it new.
int createNew(const std::string& path, const char* tag, std::string* name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = path + "." + std::to_string(getpid());
    if (attempt > 0) *name += "-" + std::to_string(attempt);
    *name += tag;
    int fd;
    do {
      fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != EEXIST) return fd < 0 ? -errno : fd;
  }
  return -EEXIST;
}

int syncDirectory(const std::string& path) {
  int fd = open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 1;
  int err = fsync(fd) != 0 && errno != EINVAL ? 1 : 0;
  close(fd);
  return err;
}

// The backup: a hard link of path under a name of its own, renamed over
// backupPath, so that an old backup is replaced in one step, not removed
// first. Returns 0 or 1; a link left half way is removed.
int linkBackup(const char* path, const char* backupPath) {
  std::string name;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = std::string(path) + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".bak";
    if (keepStepFails(4)) return 1;
    if (link(path, name.c_str()) == 0) break;
    if (errno != EEXIST) return 1;
    name.clear();
  }
  if (name.empty()) return 1;
  if (keepStepFails(5) || rename(name.c_str(), backupPath) != 0) {
    unlink(name.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int platformCreateBeside(const char* path, std::string* newPath) {
  if (keepStepFails(1)) return -errno;
  return createNew(path, ".new", newPath);
}

int platformWriteFile(int fd, const char* buf, size_t len) {
  if (len > 0 && keepStepFails(2)) return 1;
  if (writeAll(fd, buf, len) != 0) return 1;
#ifdef SYNC_FILE_RANGE_WRITE
  // The file is flushed before it is used: its blocks start for the disk
  // now, while the run goes on, so that the flush waits less. Only a start,
  // without waiting; the flush itself still tells whether they got there.
  sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  return 0;
}

int platformReplaceFile(int fd, const char* newPath, const char* path, const char* backupPath) {
  bool synced = !keepStepFails(3) && fsync(fd) == 0;
  if (close(fd) != 0) synced = false;
  if (!synced) {
    unlink(newPath);
    return 1;
  }
  // Only an existing file is kept as the backup; a name that names nothing
  // yet (a link to a state not kept yet included) has none.
  struct stat st;
  bool previous = lstat(path, &st) == 0;
  if (previous && S_ISLNK(st.st_mode)) previous = stat(path, &st) == 0;
  if (previous && linkBackup(path, backupPath) != 0) {
    unlink(newPath);
    return 1;
  }
  if (keepStepFails(6) || rename(newPath, path) != 0) {
    unlink(newPath);
    return 1;
  }
  // Until the directory is on the disk, a crash may still undo the rename;
  // when it cannot be flushed, the previous file is put back from its
  // backup, so that the failure leaves what it reports.
  if (keepStepFails(7) || syncDirectory(path) != 0) {
    if (previous) {
      std::string back = std::string(path) + "." + std::to_string(getpid()) + ".old";
      if (link(backupPath, back.c_str()) != 0 || rename(back.c_str(), path) != 0) unlink(back.c_str());
    } else {
      unlink(path);
    }
    return 1;
  }
  return 0;
}

void platformDiscardNew(int fd, const char* newPath) {
  if (fd >= 0) close(fd);
  unlink(newPath);
}

void platformErrorText(int code, std::string* out) {
  switch (-code) {
    // This layer's own refusals of a file that is there; a system's ENODEV
    // or EXDEV never comes from an open for reading of anything else.
    case ENODEV:
      *out = "not a regular file";
      return;
    case EXDEV:
      *out = "not the file listed";
      return;
    default:
      // The program's locale is "C" throughout: the C library's own text.
      *out = std::strerror(-code);
      return;
  }
}

int platformErrno(int code) { return -code; }
