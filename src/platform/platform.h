// The operating-system layer. Every call nodediff makes into the system goes
// through these functions. What a comment here says holds on every system,
// unless it names the system a rule is for; the rules that only one system
// has (its names, its descriptors) open that system's own file.
//
// A port to another system supplies src/platform/platform_<system>.cc, which
// implements all of this; tests/test_util_<system>.cc, the test helpers of
// that system; a <stem>_<system>_test.cc for every test stem with cases only
// that system has; and its name where CMakeLists.txt sets NODEDIFF_SYSTEM.
// Nothing else changes (posix and win32 are the ports there are).
#ifndef NODEDIFF_PLATFORM_PLATFORM_H_
#define NODEDIFF_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Sets the process up once, before anything else: a write beyond a file-size
// limit fails as a write error rather than killing the process.
void platformInit();

// From now on a reader of standard output that goes away makes the next
// write fail with EPIPE instead of ending the process by SIGPIPE. Windows
// has no such signal: there that write fails anyway.
void platformFailWritesToBrokenPipe();

// The running program's own path: the executable the system started, under
// the name it has on disk even when it has been replaced or removed since.
// When the system cannot tell (POSIX without /proc), argv0 stands in: on
// POSIX argv0 itself when it holds a '/', else the first executable of that
// name on PATH, searched as execvp searches it (an empty entry is the
// current directory); on Windows argv0 as it is. Returns 0, or 1 when
// neither is known, and on Windows also when the program's name cannot be
// written in the OEM code page and has no short name (argv0 would then be
// taken from the current directory, so it does not stand in).
[[nodiscard]] int platformOwnPath(const char* argv0, std::string* path);

// The weakly canonical form of path: made absolute against the current
// directory, the longest leading part that exists resolved to its canonical
// name (links followed, "." and ".." folded as the system folds them), and
// the rest, from the first part that does not exist or is no directory, only
// folded as text. A name that ends in "/", "/." or "/.." keeps its final
// separator when that part does not exist as a directory, so "file/" stays a
// name the system refuses. The named file need not exist. path is neither
// empty nor holds a NUL byte: canonicalPath refuses those before it asks.
// Returns 0 and fills *out, or 1 for a name that opens nothing: one the
// system would refuse to look up, as it stands or in its canonical form (a
// name longer than it takes, PATH_MAX bytes with its NUL on POSIX; a part
// longer than it allows, wherever the part stands), and one of which not even
// the canonical form is known (a link loop, a directory on the way that
// cannot be examined).
//
// On Windows: a name written in the long form (\\?\ with backslashes) is
// its own canonical form, byte for byte: Windows takes it literally
// ("NODE3." is not "NODE3" there, nor "COM1.DAT" a device); one that it
// refuses to look up (a "." or ".." part, an empty part before the last, a
// "/") gives 1. Any other name: the full name as GetFullPathNameW makes
// it (the current drive for "\x", that drive's current directory for "D:x",
// "/" for "\", UNC names kept), with the drive letter in capitals and every
// part that exists as the file system spells it; never in the \\?\ form (a
// prefix written with slashes, "//?/C:/", is folded with the rest). A DOS
// device name becomes \\.\NAME. Names are bytes in the OEM code page; a
// part on the disk that it cannot write is given by its short (8.3) name,
// and a name with no such spelling, of 32767 characters or more, or with a
// part longer than 255 gives 1.
[[nodiscard]] int platformCanonicalPath(std::string_view path, std::string* out);

// When path names a symbolic link, the weakly canonical form of the name it
// points to (a relative target read from the link's directory), whether that
// exists or not. Returns 0 and fills *out, or 1 when path is no symbolic link
// (always on a system without them) or its target cannot be read.
[[nodiscard]] int platformLinkTarget(std::string_view path, std::string* out);

struct PlatformFileId;

// Opens path for reading when it names a regular file (a disk file on
// Windows). Nothing else is a file of text lines: a directory, a device, a
// FIFO or a socket is refused without being opened or read from. Returns a
// descriptor, or -errno on error (-EISDIR for a directory, -ENODEV for
// anything else that is not a regular file, -ENOENT for a name that names
// nothing; on Windows with the system's error code beside the errno, which
// platformErrno takes apart): the program looks at the sign, tells why by
// platformErrorText, and at ENOENT where a file may not exist yet.
// On Windows the file is shared for reading, writing and deleting, a file
// that another program holds without sharing gives EBUSY at once, and a
// device name is refused before anything is opened; the descriptor is an
// index into the layer's table of handles. When id is not null, *id is
// then the identity of the file opened.
[[nodiscard]] int platformOpenRead(const char* path, PlatformFileId* id = nullptr);

// The open of a name that platformOpenRead has accepted before, for every
// step of the compare: should the name have been replaced by something that
// is not a regular file since, it is refused the same way, without being
// read from or waited on, though it may have been opened. On POSIX it is
// cheaper, with no look-up before the open; on Windows it is the same.
// When id is not null, *id is then the identity of the file opened.
[[nodiscard]] int platformReopenRead(const char* path, PlatformFileId* id);

// What makes a file the file it is, whatever its name, and nothing that
// writing to it changes: device and inode, or on Windows volume serial
// number and file index. Where Windows cannot tell the volume (wine, for a
// standard handle it takes from Linux), the index alone tells the file.
struct PlatformFileId {
  uint64_t volume;
  uint64_t index;
};

// True when a and b are the same file.
[[nodiscard]] bool platformSameFile(const PlatformFileId& a, const PlatformFileId& b);

// Opens name, as written, for reading as the system itself opens a name
// (relative to the current directory; on Windows folded once as
// GetFullPathNameW folds it, a \\?\ name not at all), with the checks of
// platformOpenRead, and only when that is the file canonical names; *id is
// then its identity. Returns a descriptor, or -errno: what platformOpenRead
// gives for name, or -EXDEV when canonical names another file or none.
[[nodiscard]] int platformOpenReadSame(const char* name, const char* canonical, PlatformFileId* id);


// Reads up to len bytes at offset, whatever the descriptor's file position:
// no caller uses that position (on POSIX the read leaves it alone; on
// Windows ReadFile at an offset moves it). Returns the count, 0 at the end
// of the file, or -errno on error.
[[nodiscard]] long platformReadAt(int fd, char* buf, size_t len, int64_t offset);

void platformClose(int fd);

// Keeping a file safely: a new file is written beside the file it is to
// replace and flushed to the disk before it takes that file's name, so that
// at every moment the name holds either the whole previous file or the whole
// new one.
//
// Creates a new, empty file for writing in the directory of path, under a
// name of its own that no file had (path, a dot, the process id, what else
// makes it unique, and ".new"), into *newPath, readable and writable by its
// owner only (POSIX: 0600 whatever the umask; Windows: the folder's
// permissions). Returns a descriptor, or -errno. First removes what runs
// of keeping path that no longer run left beside it (keep_names.h), and
// readies the removal of the new file should the run be ended by SIGINT,
// SIGTERM or SIGHUP (Windows: the console's Ctrl+C, Ctrl+Break or close)
// before platformReplaceFile or platformDiscardNew.
[[nodiscard]] int platformCreateBeside(const char* path, std::string* newPath);

// Writes all len bytes to the file fd, as they are: no line end is changed.
// Where the system can, the written blocks start for the disk at once, so
// that the flush before the file is used has less left to wait for.
// Returns 0, or the negative code of the write that failed.
[[nodiscard]] int platformWriteFile(int fd, const char* buf, size_t len);

// Flushes the file fd (made by platformCreateBeside as newPath) to the disk
// and closes it. Returns 0, or the negative code of the flush or the close
// that failed: newPath is then removed.
[[nodiscard]] int platformFinishNew(int fd, const char* newPath);

// Makes the flushed newPath the file path; the file that path was before,
// when there was one, becomes backupPath (replacing what that was), and is
// first made its owner's alone. POSIX: a hard link of the previous file as
// the backup (where the system refuses one, a flushed copy), rename, fsync
// of the directory. Windows: ReplaceFileW with the backup's name, or
// MoveFileExW with MOVEFILE_REPLACE_EXISTING and MOVEFILE_WRITE_THROUGH
// where there is no previous file. Returns 0, or the negative code of the
// step that failed (platformLastError tells it as well): path is then still
// the previous file, byte for byte, the backup the one before or that file
// too (never one file with it), and newPath is removed.
[[nodiscard]] int platformReplaceFile(const char* newPath, const char* path, const char* backupPath);

// Closes fd when it is not negative and removes the file newPath: a new
// file that is not to be kept after all.
void platformDiscardNew(int fd, const char* newPath);

enum PlatformStream { kStdout = 1, kStderr = 2 };

// Fills *id when the stream is a regular file (a disk file on Windows).
// Returns 0, or 1 when it is anything else or cannot be examined.
[[nodiscard]] int platformStreamFileId(PlatformStream stream, PlatformFileId* id);

// Writes all len bytes to the stream, every line feed as the system's line
// end (CR LF on Windows). Returns 0, or the negative code of the write that
// failed: EPIPE (platformErrno) where the stream is a pipe whose reader has
// gone (on Windows ERROR_NO_DATA or ERROR_BROKEN_PIPE).
[[nodiscard]] int platformWrite(PlatformStream stream, const char* buf, size_t len);

// The same with every byte as it is, a line feed too: for a format whose
// lines end in LF on every system.
[[nodiscard]] int platformWriteBytes(PlatformStream stream, const char* buf, size_t len);

// True when the stream is a terminal (on Windows: a console).
[[nodiscard]] bool platformIsTerminal(PlatformStream stream);

// Readies the writing of code page 437 text (the text of PCBOARD.DAT) to a
// terminal that shows UTF-8. True when standard output is a terminal whose
// character set, in the locale of the environment for character types
// (LC_CTYPE, as LC_ALL or LANG may set it), is UTF-8, and the C library's
// conversion from code page 437 (IBM437) to UTF-8 could be opened; false
// for anything else, the bytes then go as they are. The program's own
// locale stays "C". Always false on Windows: a console shows the OEM code
// page, the one PCBOARD.DAT is written in.
[[nodiscard]] bool platformStdoutTakesCp437AsUtf8();

// Readies the conversion of code page 437 to UTF-8 wherever the text goes:
// the C library's (IBM437) on POSIX, the system's (code page 437) on
// Windows. True when it could be opened.
[[nodiscard]] bool platformOpenCp437ToUtf8();

// The most bytes the UTF-8 of one character takes.
inline constexpr size_t kMaxUtf8Bytes = 4;

// Writes the UTF-8 of the code page 437 character c into out (kMaxUtf8Bytes
// long) and returns its length, or returns 0 when there is none: before
// platformStdoutTakesCp437AsUtf8 or platformOpenCp437ToUtf8 has returned
// true, or when the system does not convert c.
[[nodiscard]] size_t platformCp437ToUtf8(unsigned char c, char* out);

// A file name as the program holds it, in UTF-8, into *out. On POSIX a name
// is bytes: those that are valid UTF-8 stay as they are, and each byte that
// is not part of a valid UTF-8 sequence becomes U+FFFD. On Windows the name
// is in the OEM code page, and becomes the UTF-8 of the name Windows has;
// a byte that the code page does not convert becomes U+FFFD.
void platformNameToUtf8(std::string_view name, std::string* out);

// The current local time: on POSIX in the zone that TZ names (the system's
// own without it), on Windows in the zone Windows is set to.
struct LocalTime {
  int year;     // e.g. 1995
  int month;    // 0 = January
  int day;      // 1 to 31
  int hour;     // 0 to 23
  int minute;
  int second;
  int weekday;  // 0 = Sunday
  int utcOffset;  // minutes east of UTC: 60 for UTC+01:00, -300 for UTC-05:00
};

// Returns 0 and fills *t, or 1 when the clock or the time zone fails.
[[nodiscard]] int platformLocalTime(LocalTime* t);

// Why a call of this layer failed, from the negative result it gave (every
// call here that fails with "-errno" gives such a code), into *out as the
// report writes it: the system's own text for the error (on POSIX the C
// library's, in the C locale: "No such file or directory"; on Windows the
// system's message in the user's language, in the OEM code page, without its
// final period), or this layer's own words where it refused a file that it
// could open or look up: "Is a directory", "not a regular file" (a device, a
// FIFO, a socket, a name outside the file systems), "not the file listed" (a
// name as written that opens another file than its canonical name).
void platformErrorText(int code, std::string* out);

// The errno of a negative result code: what it tells the program (ENOENT for
// a name that names nothing), whatever the system's own code beside it.
[[nodiscard]] int platformErrno(int code);

// The calls below that fail return -1 (or, where they return no descriptor,
// 1); platformLastError, asked at once, is then the negative code of why, as
// the other calls give theirs (-errno on POSIX; on Windows GetLastError's
// beside its errno), which platformErrorText turns into the system's text.
[[nodiscard]] int platformLastError();

// The user who runs the program, as a record of who did something names
// them: on POSIX the login name of the session (getlogin) where the system
// gives one, so that a run under sudo names the sysop; else the name of the
// effective user; else its number. On Windows GetUserNameW's name, in the
// OEM code page as the report writes text (a character that it lacks as its
// closest one there), or "?" where there is none.
void platformUserName(std::string* out);

// True when path names something, whatever it is (a link to nothing is
// nothing).
[[nodiscard]] bool platformNameExists(const char* path);

// Opens path for appending, creating it where missing: a log that only
// grows. On POSIX it is readable and writable by its owner only, whatever
// the umask, and an existing file is narrowed to that mode; on Windows it
// takes the folder's permissions. It must be a regular file (a disk file).
// *size is its length before anything is appended. Returns a descriptor for
// platformWriteFile, or -1.
[[nodiscard]] int platformOpenAppend(const char* path, int64_t* size);

// Flushes what was written to fd to the disk. Returns 0, or 1.
[[nodiscard]] int platformSyncFile(int fd);

// Cuts the file fd back to size bytes, and flushes that. Returns 0, or 1.
[[nodiscard]] int platformTruncateFile(int fd, int64_t size);

#endif  // NODEDIFF_PLATFORM_PLATFORM_H_
