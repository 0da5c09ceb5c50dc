// The POSIX implementation of the operating-system layer (Linux and friends).
#include "platform/platform.h"
#include "platform/platform_posix.h"
#include "platform/keep_names.h"
#include "platform/refusal_text.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <climits>
#include <clocale>
#include <string>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <ctime>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <pwd.h>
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

// This layer's own refusals of a file that is there carry a bit of their
// own beside the errno that tells them: a system's EXDEV or ENODEV (a
// rename across file systems) is told as the system words it.
constexpr int kOwnRefusal = 1 << 24;

// The type check shared by both opens: 0 for a regular file, else the
// refusal of EISDIR for a directory and of ENODEV for anything else.
int fileTypeError(const struct stat& st) {
  return S_ISREG(st.st_mode) ? 0 : (S_ISDIR(st.st_mode) ? EISDIR : ENODEV) | kOwnRefusal;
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
  if (stat(canonical, &named) != 0 || !platformSameFile(idOf(written), idOf(named))) return -(EXDEV | kOwnRefusal);
  if (platformBetweenLookUpAndOpen != nullptr) platformBetweenLookUpAndOpen(name);
  int fd = openForReading(name);
  if (fd < 0) return fd;
  // Replaced between the look-up and the open: judged by what was opened.
  struct stat opened;
  int err = fstat(fd, &opened) != 0 ? errno : fileTypeError(opened);
  if (err == 0 && !platformSameFile(idOf(opened), idOf(written))) err = EXDEV | kOwnRefusal;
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
  t->utcOffset = static_cast<int>(tm.tm_gmtoff / 60);
  return 0;
}

namespace {

std::string directoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The names that a signal ending the run must not leave behind: the new
// file, and the backup's temporary name while it exists. Held in fixed
// buffers, because the handler may use nothing but async-signal-safe calls.
constexpr size_t kPendingRoom = PATH_MAX + 64;
struct Pending {
  char name[kPendingRoom];
  volatile sig_atomic_t armed;
};
Pending pendingNew, pendingTemp;

void arm(Pending* p, const std::string& name) {
  if (name.size() >= sizeof p->name) return;
  p->armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(p->name, name.c_str(), name.size() + 1);
  // The name is whole before a handler may read it.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  p->armed = 1;
}

void disarm(Pending* p) { p->armed = 0; }

extern "C" void removePendingAndEnd(int sig) {
  if (pendingNew.armed) unlink(pendingNew.name);
  if (pendingTemp.armed) unlink(pendingTemp.name);
  // SA_RESETHAND has put the default action back, and SA_NODEFER lets it
  // act now: the run ends by the signal, as it would have without us.
  raise(sig);
}

// Once per run, before the first file that must not outlive it: a signal
// that the run was started ignoring (nohup, a background job) stays ignored.
void catchEndingSignals() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = removePendingAndEnd;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(sig, &sa, nullptr);
  }
}

// What killed runs of keeping path left beside it: the files of a process
// that no longer runs, and those named with this process's own id, which
// cannot be this run's yet (PID 1 in every container). Only the names go:
// a leftover that is a link of another file leaves that file alone.
void removeLeftovers(const std::string& path) {
  std::string dir = directoryOf(path);
  size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  long long self = getpid();
  while (struct dirent* e = readdir(d)) {
    long long pid = keepLeftoverPid(e->d_name, base);
    if (pid < 0) continue;
    if (pid != self && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) continue;
    unlinkat(dirfd(d), e->d_name, 0);
  }
  closedir(d);
}

// A name beside path that no file has yet, made from the process id, for
// the file that step tag makes; O_EXCL proves it new, and no file of an
// earlier run under that name is ever written through. The file is its
// owner's alone from its first byte, whatever the umask. The name is armed
// in *pending before the file exists: a signal in between finds nothing to
// remove, and one after it finds the file.
int createNew(const std::string& path, const char* tag, std::string* name, Pending* pending) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = path + "." + std::to_string(getpid());
    if (attempt > 0) *name += "-" + std::to_string(attempt);
    *name += tag;
    arm(pending, *name);
    int fd;
    do {
      fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      if (fchmod(fd, 0600) == 0) return fd;
      int err = errno;
      close(fd);
      unlink(name->c_str());
      disarm(pending);
      return -err;
    }
    int err = errno;
    disarm(pending);
    if (err != EEXIST) return -err;
  }
  return -EEXIST;
}

int syncDirectory(const std::string& path) {
  int fd = open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 1;
  // A file system that cannot flush a directory says EINVAL: it has nothing
  // to flush, and its rename is as durable as it gets.
  int err = fsync(fd) != 0 && errno != EINVAL ? 1 : 0;
  if (close(fd) != 0 && errno != EINTR) err = 1;
  return err;
}

// The errors by which a file system without hard links (vfat, an SMB share
// without Unix extensions) or a system that refuses this one (Linux's
// protected hard links) turns down link().
bool linkRefused(int err) {
  return err == EPERM || err == EOPNOTSUPP || err == ENOTSUP || err == ENOSYS || err == EXDEV || err == EMLINK;
}

// A copy of from, flushed to the disk, as a new file beside path (tag
// names it). Returns 0 or 1; a copy left half way is removed.
int copyBeside(const char* from, const std::string& path, const char* tag, std::string* name) {
  int in = open(from, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (in < 0) return 1;
  int out = createNew(path, tag, name, &pendingTemp);
  if (out < 0) {
    close(in);
    return 1;
  }
  char buf[64 * 1024];
  int err = 0;
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? 1 : 0;
      break;
    }
    if (writeAll(out, buf, static_cast<size_t>(n)) != 0) {
      err = 1;
      break;
    }
  }
  close(in);
  if (err == 0 && fsync(out) != 0) err = 1;
  if (close(out) != 0) err = 1;
  if (err != 0) {
    unlink(name->c_str());
    disarm(&pendingTemp);
  }
  return err;
}

// A second name of path's file beside it: a hard link, or where the
// system refuses one, a copy.
int duplicateBeside(const char* path, const char* tag, std::string* name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = std::string(path) + "." + std::to_string(getpid());
    if (attempt > 0) *name += "-" + std::to_string(attempt);
    *name += tag;
    arm(&pendingTemp, *name);
    if (link(path, name->c_str()) == 0) return 0;
    int err = errno;
    disarm(&pendingTemp);
    if (linkRefused(err)) return copyBeside(path, path, tag, name);
    if (err != EEXIST) return 1;
  }
  return 1;
}

// Gives temp the name to (in one step, so that to is never missing on
// the way). Returns 0 or 1; temp is gone either way. Where temp and to
// were one file already, rename does nothing and returns success: the
// unlink after it removes what it leaves.
int renameTemp(const std::string& temp, const char* to) {
  int err = rename(temp.c_str(), to) != 0 ? 1 : 0;
  unlink(temp.c_str());
  disarm(&pendingTemp);
  return err;
}

// Makes the file at path (identified by *st) the backup, replacing what
// backupPath was. A backup that is that very file already (a hard link
// made by hand, or by two runs at once) is the previous state as it is; a
// symbolic link to it is not, for the state's name is about to change.
int makeBackup(const char* path, const struct stat& st, const char* backupPath) {
  struct stat b;
  if (lstat(backupPath, &b) == 0 && b.st_dev == st.st_dev && b.st_ino == st.st_ino) return 0;
  std::string temp;
  if (duplicateBeside(path, ".bak", &temp) != 0) return 1;
  return renameTemp(temp, backupPath);
}

// Puts the previous file back at path from its backup, as a copy: a link
// would make state and backup one file, which the next keep then changes
// both of.
void restoreFromBackup(const char* path, const char* backupPath) {
  std::string temp;
  if (copyBeside(backupPath, path, ".old", &temp) == 0) (void)renameTemp(temp, path);
}

// Where the backup is a link of the state that is left, it becomes a copy:
// state and backup one file would make a restore by hand (cp) refuse, and
// the next change of either change both.
void separateBackup(const char* path, const char* backupPath) {
  struct stat s, b;
  if (stat(path, &s) != 0 || stat(backupPath, &b) != 0 || s.st_dev != b.st_dev || s.st_ino != b.st_ino) return;
  std::string temp;
  if (copyBeside(path, path, ".bak", &temp) == 0) (void)renameTemp(temp, backupPath);
}

// The code of the call that failed just now, as errno tells it (the steps
// after it, which undo what it began, are taken after this is read).
int failedCall() { return errno != 0 ? -errno : -EIO; }

void discardNew(const char* newPath) {
  unlink(newPath);
  disarm(&pendingNew);
}

}  // namespace

int platformCreateBeside(const char* path, std::string* newPath) {
  catchEndingSignals();
  removeLeftovers(path);
  return createNew(path, ".new", newPath, &pendingNew);
}

int platformWriteFile(int fd, const char* buf, size_t len) {
  if (int code = writeAll(fd, buf, len); code != 0) return code;
#ifdef SYNC_FILE_RANGE_WRITE
  // The file is flushed before it is used: its blocks start for the disk
  // now, while the run goes on, so that the flush waits less. Only a start,
  // without waiting; the flush itself still tells whether they got there.
  sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  return 0;
}

int platformFinishNew(int fd, const char* newPath) {
  int code = fsync(fd) == 0 ? 0 : -errno;
  if (close(fd) != 0 && code == 0) code = -errno;
  if (code == 0) return 0;
  discardNew(newPath);
  return code;
}

int platformReplaceFile(const char* newPath, const char* path, const char* backupPath) {
  // Only an existing file is kept as the backup; a name that names nothing
  // yet (a link to a state not kept yet included) has none.
  struct stat st;
  bool previous = stat(path, &st) == 0;
  if (previous) {
    // A state kept by an older version was readable by all; as the backup
    // it holds the same secrets as the new one. Not the owner's file: it
    // keeps its mode, and the keep goes on.
    if ((st.st_mode & 07777) != 0600) (void)chmod(path, 0600);
    if (makeBackup(path, st, backupPath) != 0) {
      int code = failedCall();
      discardNew(newPath);
      errno = -code;
      return code;
    }
  }
  if (rename(newPath, path) != 0) {
    // The reason is the rename's, whatever the clean-up meets.
    int code = failedCall();
    discardNew(newPath);
    if (previous) separateBackup(path, backupPath);
    errno = -code;
    return code;
  }
  disarm(&pendingNew);
  // Until the directory is on the disk, a crash may still undo the rename;
  // when it cannot be flushed, the previous file is put back from its
  // backup, so that the failure leaves what it reports.
  if (syncDirectory(path) != 0) {
    int code = failedCall();
    if (previous) {
      restoreFromBackup(path, backupPath);
    } else {
      unlink(path);
    }
    errno = -code;
    return code;
  }
  return 0;
}

void platformDiscardNew(int fd, const char* newPath) {
  if (fd >= 0) close(fd);
  discardNew(newPath);
}

void platformErrorText(int code, std::string* out) {
  int err = platformErrno(code);
  if (((-code) & kOwnRefusal) != 0) {
    if (const char* text = refusalText(err); text != nullptr) {
      *out = text;
      return;
    }
  }
  // The program's locale is "C" throughout: the C library's own text.
  *out = std::strerror(err);
}

int platformErrno(int code) { return (-code) & ~kOwnRefusal; }

int platformLastError() { return -errno; }

void platformUserName(std::string* out) {
  const char* login = getlogin();
  if (login != nullptr && *login != '\0') {
    out->assign(login);
    return;
  }
  uid_t uid = geteuid();
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[4096];
  if (getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found != nullptr && found->pw_name != nullptr &&
      *found->pw_name != '\0') {
    out->assign(found->pw_name);
    return;
  }
  *out = std::to_string(uid);
}

bool platformNameExists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

int platformOpenAppend(const char* path, int64_t* size) {
  int fd;
  do {
    fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  int err = 0;
  if (fstat(fd, &st) != 0) {
    err = errno;
  } else if (!S_ISREG(st.st_mode)) {
    err = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
  } else if ((st.st_mode & 07777) != 0600 && fchmod(fd, 0600) != 0) {
    err = errno;
  }
  if (err != 0) {
    close(fd);
    errno = err;
    return -1;
  }
  *size = static_cast<int64_t>(st.st_size);
  return fd;
}

int platformSyncFile(int fd) { return fsync(fd) == 0 ? 0 : 1; }

int platformTruncateFile(int fd, int64_t size) {
  return ftruncate(fd, static_cast<off_t>(size)) == 0 && fsync(fd) == 0 ? 0 : 1;
}
