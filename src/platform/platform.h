// The operating-system layer. Every call nodediff makes into the system goes
// through these functions, so a port to another system replaces
// platform_posix.cc and nothing else.
#ifndef NODEDIFF_PLATFORM_PLATFORM_H_
#define NODEDIFF_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The running program's own path: the executable the system started, or
// argv0 when the system cannot tell. Returns 0, or 1 when neither is known.
int platformOwnPath(const char* argv0, std::string* path);

// The absolute form of path, resolved against the current directory, with the
// symbolic links of the part that exists resolved and "." and ".." folded; the
// named file need not exist. Returns 0 and fills *out, or 1 when the system
// rejects the path (empty, a NUL byte, a component too long, a link loop, a
// directory on the way that cannot be examined).
int platformCanonicalPath(std::string_view path, std::string* out);

// Opens path for reading, never waiting for the other end of a FIFO or
// device. Returns a descriptor, or -errno on error; a directory is refused
// with -EISDIR.
int platformOpenRead(const char* path);

// Opens path for reading without looking at what it is: the cheap open of a
// file that was already proven once. Returns a descriptor, or -errno.
int platformReopenRead(const char* path);

// Reads up to len bytes at offset without moving any file position. Returns
// the count, 0 at the end of the file, or -errno on error (-EISDIR for a
// directory).
long platformReadAt(int fd, char* buf, size_t len, int64_t offset);

void platformClose(int fd);

enum PlatformStream { kStdout = 1, kStderr = 2 };

// Writes all len bytes to the stream. Returns 0, or -errno on error.
int platformWrite(PlatformStream stream, const char* buf, size_t len);

// True when the stream is a terminal.
bool platformIsTerminal(PlatformStream stream);

// The current local time, honouring TZ.
struct LocalTime {
  int year;     // e.g. 1995
  int month;    // 0 = January
  int day;      // 1 to 31
  int hour;     // 0 to 23
  int minute;
  int second;
  int weekday;  // 0 = Sunday
};

// Returns 0 and fills *t, or 1 when the clock or the time zone fails.
int platformLocalTime(LocalTime* t);

#endif  // NODEDIFF_PLATFORM_PLATFORM_H_
