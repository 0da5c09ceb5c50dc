// The Windows implementation of the operating-system layer.
//
// Names. The rest of nodediff handles names as bytes, as a DOS program
// did. Here they become the UTF-16 names Windows has through the OEM code
// page (GetOEMCP(): 437 in the US, 850 in western Europe, UTF-8 where
// Windows 10 or 11 is set to use it everywhere): that is the code page a
// DOS-era configuration was written in, and the one a console shows.
// Names found on the disk are written back through the same code page, so
// the listing shows a name in the bytes the configuration would use for it.
// A name on the disk that the OEM code page cannot write is given by its
// short (8.3) name, which opens the same file, and rejected where it has
// none, rather than shown with a '?' that would open nothing.
//
// Descriptors. The callers hold small non-negative ints, as on POSIX; each
// is an index into a table of the HANDLEs open here.
#include "platform/platform.h"
#include "platform/platform_win32.h"
#include "platform/keep_names.h"
#include "platform/refusal_text.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Windows refuses a name of more UTF-16 units than this, even in the
// \\?\ form, and a single component longer than kMaxComponent.
constexpr size_t kMaxName = 32767;
constexpr size_t kMaxComponent = 255;

// The most one ReadFile or WriteFile is asked to move: a DWORD holds more,
// but a larger request on a pipe or a network file may fail outright.
constexpr DWORD kMaxTransfer = 1u << 30;

// One conversion each way with the flags given. Returns true when it made one.
bool convertToWide(UINT codePage, DWORD flags, std::string_view bytes, std::wstring* wide) {
  int n = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return false;
  wide->resize(static_cast<size_t>(n));
  return MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), wide->data(), n) == n;
}

bool convertToBytes(UINT codePage, DWORD flags, BOOL* lossy, std::wstring_view wide, std::string* bytes) {
  int n = WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, lossy);
  if (n <= 0) return false;
  bytes->resize(static_cast<size_t>(n));
  return WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), bytes->data(), n, nullptr,
                             lossy) == n;
}

}  // namespace

bool codePageTakesNoFlags(unsigned codePage) {
  return codePage == 42 || (codePage >= 50220 && codePage <= 50229) || codePage == 52936 || codePage == 54936 ||
         (codePage >= 57002 && codePage <= 57011) || codePage == 65000 || codePage == 65001;
}

int codePageToWide(unsigned codePage, std::string_view bytes, std::wstring* wide) {
  wide->clear();
  if (bytes.empty()) return 0;
  bool plain = codePageTakesNoFlags(codePage);
  if (!convertToWide(codePage, plain ? 0 : MB_ERR_INVALID_CHARS, bytes, wide)) return 1;
  if (!plain) return 0;
  // Without MB_ERR_INVALID_CHARS a byte that is no text there becomes
  // U+FFFD, or is dropped: either way the bytes do not come back.
  std::string back;
  return convertToBytes(codePage, 0, nullptr, *wide, &back) && back == bytes ? 0 : 1;
}

int wideToCodePage(unsigned codePage, std::wstring_view wide, std::string* bytes) {
  bytes->clear();
  if (wide.empty()) return 0;
  // Where flags are taken, WC_NO_BEST_FIT_CHARS keeps a letter that the
  // code page lacks ("Ł" in 437) from becoming a look-alike ("L") that names
  // another file, and the use of the default character tells the loss.
  bool plain = codePageTakesNoFlags(codePage);
  BOOL lossy = FALSE;
  if (!convertToBytes(codePage, plain ? 0 : WC_NO_BEST_FIT_CHARS, plain ? nullptr : &lossy, wide, bytes) || lossy) {
    return 1;
  }
  if (!plain) return 0;
  // A character with no bytes there (a lone surrogate in UTF-8) comes back
  // as another one.
  std::wstring back;
  return convertToWide(codePage, 0, *bytes, &back) && back == wide ? 0 : 1;
}

namespace {

int toWide(std::string_view bytes, std::wstring* wide) {
  if (bytes.size() > kMaxName) return 1;
  return codePageToWide(GetOEMCP(), bytes, wide);
}

int toBytes(std::wstring_view wide, std::string* bytes) { return wideToCodePage(GetOEMCP(), wide, bytes); }

// GetFullPathNameW: made absolute against the current directory (of that
// drive for "D:name"), "/" taken for "\", "." and ".." folded, trailing dots
// and blanks of a component dropped, and DOS device names (NUL, CON, COM1,
// also "nul.txt" or "N1\CON") turned into \\.\NAME.
int getFullPathName(const std::wstring& in, std::wstring* full) {
  DWORD size = MAX_PATH;
  for (;;) {
    full->resize(size);
    DWORD n = GetFullPathNameW(in.c_str(), size, full->data(), nullptr);
    if (n == 0) return 1;
    if (n < size) {
      full->resize(n);
      return full->size() < kMaxName ? 0 : 1;
    }
    size = n;
  }
}

// True when name has "UNC\" at at, in either case: Windows looks the long
// form's "UNC" up whatever its case ("\\?\unc\server\share" is a share too).
bool uncAt(const std::wstring& name, size_t at) {
  if (name.size() < at + 4 || name[at + 3] != L'\\') return false;
  for (size_t k = 0; k < 3; ++k) {
    wchar_t c = name[at + k];
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    if (c != L"UNC"[k]) return false;
  }
  return true;
}

// The full name as it is shown: GetFullPathNameW's, of a name in the long
// form too, whose prefix is dropped first.
int fullPath(const std::wstring& name, std::wstring* full) {
  std::wstring in = name;
  // "/" stands for "\" everywhere, the long form's prefix included
  // ("//?/C:/..."), as GetFullPathNameW itself takes it.
  for (wchar_t& ch : in) {
    if (ch == L'/') ch = L'\\';
  }
  // Written with slashes, the long form's prefix is folded like the rest of
  // the name, and dropped here: the result is shown as a user writes names,
  // and the long form is put back for opening.
  if (in.rfind(L"\\\\?\\", 0) == 0 && uncAt(in, 4)) {
    in = L"\\\\" + in.substr(8);
  } else if (in.rfind(L"\\\\?\\", 0) == 0 && in.size() >= 6 && in[5] == L':') {
    in = in.substr(4);
  }
  return getFullPathName(in, full);
}

bool isLongForm(const std::wstring& name) { return name.rfind(L"\\\\?\\", 0) == 0; }

// True for a name in the long form that Windows refuses to look up
// (ERROR_INVALID_NAME), as it takes such a name literally: a "." or ".."
// part, which is not folded there, an empty part before the last, a "/",
// which is no separator there; and one beyond the limits of every name.
bool longFormRefused(const std::wstring& name) {
  if (name.size() >= kMaxName || name.find(L'/') != std::wstring::npos) return true;
  for (size_t pos = 4; pos <= name.size();) {
    size_t end = name.find(L'\\', pos);
    if (end == std::wstring::npos) end = name.size();
    std::wstring_view part(name.data() + pos, end - pos);
    if (part.size() > kMaxComponent || part == L"." || part == L".." || (part.empty() && end < name.size())) {
      return true;
    }
    pos = end + 1;
  }
  return false;
}

bool isDeviceNamespace(const std::wstring& full) {
  return full.rfind(L"\\\\.\\", 0) == 0 || full.rfind(L"\\\\?\\", 0) == 0;
}

// The length of the root of a full name: "C:\" or "\\server\share\".
// Returns 0 for a name of another form.
size_t rootLength(const std::wstring& full) {
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return 3;
  if (full.rfind(L"\\\\", 0) == 0 && !isDeviceNamespace(full)) {
    size_t server = full.find(L'\\', 2);
    if (server == std::wstring::npos || server == 2) return 0;
    size_t share = full.find(L'\\', server + 1);
    // "\\server\" names no share.
    if (share == server + 1 || server + 1 == full.size()) return 0;
    return share == std::wstring::npos ? full.size() : share + 1;
  }
  return 0;
}

// The long form of a full name, which lifts the limit of MAX_PATH
// characters; it also means no component is taken for a device any more.
std::wstring longForm(const std::wstring& full) {
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// True when the OEM code page has a byte for every character of name.
bool representable(std::wstring_view name) {
  std::string bytes;
  return toBytes(name, &bytes) == 0;
}

bool hasWildcard(std::wstring_view c) { return c.find_first_of(L"*?<>\"") != std::wstring_view::npos; }

// The name of a full path as the file system spells it: every component
// that exists in the spelling of its directory entry, the rest as written.
// Returns 1 when a component is longer than a file system takes (no file
// has it, and Windows looks no such name up), else 0.
int diskSpelling(std::wstring* full) {
  size_t root = rootLength(*full);
  if (root == 0) return 0;
  // DOS spells drive letters in capitals.
  wchar_t& drive = (*full)[0];
  if ((*full)[1] == L':' && drive >= L'a' && drive <= L'z') drive = static_cast<wchar_t>(drive - L'a' + L'A');
  std::wstring result = full->substr(0, root);
  bool exists = true;
  size_t pos = root;
  while (pos < full->size()) {
    size_t end = full->find(L'\\', pos);
    if (end == std::wstring::npos) end = full->size();
    std::wstring c = full->substr(pos, end - pos);
    if (c.size() > kMaxComponent) return 1;
    // A wildcard would find some other file; no file has one in its name.
    if (exists && !c.empty() && hasWildcard(c)) exists = false;
    if (exists && !c.empty()) {
      WIN32_FIND_DATAW found;
      HANDLE h = FindFirstFileExW(longForm(result + c).c_str(), FindExInfoStandard, &found, FindExSearchNameMatch,
                                  nullptr, 0);
      if (h != INVALID_HANDLE_VALUE) {
        FindClose(h);
        // A name the OEM code page cannot write is spelled by its short
        // (8.3) name, which DOS gave every file for this reason.
        c = representable(found.cFileName) || found.cAlternateFileName[0] == L'\0' ? found.cFileName
                                                                                    : found.cAlternateFileName;
      } else {
        exists = false;
      }
    }
    result += c;
    if (end < full->size()) result += L'\\';
    pos = end + 1;
  }
  *full = std::move(result);
  return 0;
}

std::vector<HANDLE> handles;

HANDLE handleOf(int fd) {
  if (fd < 0 || static_cast<size_t>(fd) >= handles.size()) return INVALID_HANDLE_VALUE;
  return handles[static_cast<size_t>(fd)];
}

int addHandle(HANDLE h) {
  for (size_t i = 0; i < handles.size(); ++i) {
    if (handles[i] == INVALID_HANDLE_VALUE) {
      handles[i] = h;
      return static_cast<int>(i);
    }
  }
  handles.push_back(h);
  return static_cast<int>(handles.size() - 1);
}

// A result code holds the errno in its low bits, and the system's code
// above them when there is one (platformErrno, platformErrorText).
constexpr int kErrnoBits = 8;
constexpr DWORD kMaxKeptError = DWORD{1} << (31 - kErrnoBits);

// The errno that tells the program why an open or a read was refused.
int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    // A pipe whose reader has gone, as the program tells it on every system.
    case ERROR_NO_DATA:
    case ERROR_BROKEN_PIPE:
      return EPIPE;
    default:
      return EIO;
  }
}

// The result code of a failed call: the errno of errnoOf, and beside it the
// system's own code for platformErrorText, where it fits.
int errorCode(DWORD error) {
  int code = errnoOf(error);
  if (error < kMaxKeptError) code |= static_cast<int>(error) << kErrnoBits;
  return -code;
}

HANDLE standardHandle(PlatformStream stream) {
  return GetStdHandle(stream == kStdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

int writeAll(HANDLE h, const char* buf, size_t len) {
  while (len > 0) {
    DWORD chunk = len > kMaxTransfer ? kMaxTransfer : static_cast<DWORD>(len);
    DWORD done = 0;
    if (!WriteFile(h, buf, chunk, &done, nullptr)) return errorCode(GetLastError());
    if (done == 0) return -EIO;
    buf += done;
    len -= done;
  }
  return 0;
}

}  // namespace

void platformInit() {
  // A name on a drive without a disk in it (A:\PCBOARD.DAT) must fail at
  // once, not wait in a message box for someone to insert one.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

void platformFailWritesToBrokenPipe() {}

namespace {

// The short (8.3) form of the existing name, often longer than the name
// itself: a folder "Ā" is "_~~~~22O" under wine, "ĀBBS" is "_BBS~B0F", and
// every such part on the way adds to the length.
// Returns 0, or 1 when the system has none.
int shortPathName(const std::wstring& name, std::wstring* shortName) {
  // Asked for its size first; the name may change between the calls, so
  // until it fits.
  DWORD size = GetShortPathNameW(name.c_str(), nullptr, 0);
  for (;;) {
    if (size == 0) return 1;
    shortName->resize(size);
    DWORD n = GetShortPathNameW(name.c_str(), shortName->data(), size);
    if (n == 0) return 1;
    if (n < size) {
      shortName->resize(n);
      return 0;
    }
    size = n;
  }
}

}  // namespace

int platformOwnPath(const char* argv0, std::string* path) {
  // Deliberately small: the name of nearly every installation is longer,
  // so the growing below, which takes a name of any length, is always the
  // path that runs.
  std::wstring own(32, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, own.data(), static_cast<DWORD>(own.size()));
    if (n == 0) break;
    if (n < own.size()) {
      own.resize(n);
      if (toBytes(own, path) == 0) return 0;
      // A directory on the way has a name that the OEM code page cannot
      // write: its short name can be. Never argv0 then, which would be
      // taken from the current directory.
      std::wstring shortName;
      if (shortPathName(own, &shortName) != 0) return 1;
      return toBytes(shortName, path);
    }
    // The name did not fit, and was cut: again with room for more.
    own.resize(own.size() * 2);
  }
  if (argv0 == nullptr || *argv0 == '\0') return 1;
  path->assign(argv0);
  return 0;
}

int platformCanonicalPath(std::string_view path, std::string* out) {
  std::wstring wide, full;
  if (toWide(path, &wide) != 0) return 1;
  // Windows opens a name in the long form as it is written ("NODE3." is not
  // "NODE3" there, nor "COM1.DAT" a device): nothing else names that file.
  if (isLongForm(wide)) {
    if (longFormRefused(wide)) return 1;
    out->assign(path);
    return 0;
  }
  if (fullPath(wide, &full) != 0) return 1;
  // A device keeps its \\.\ name: it is never opened as a node file.
  if (!isDeviceNamespace(full) && diskSpelling(&full) != 0) return 1;
  return toBytes(full, out);
}

namespace {

// The name CreateFileW is given for path: folded once, as Windows folds a
// name it opens, or as written when it is in the long form already (which
// Windows takes literally: "NODE3." is not "NODE3" there, nor is
// "COM1.DAT" a device); then in the long form, so that nothing folds it a
// second time (wine turns "N1\...\F" into "N1\..\F") and a name of any
// length opens. Returns 0, -EINVAL for a name Windows rejects, or -ENODEV
// for a device or anything else outside the file systems (\\.\COM1,
// \\?\COM1, \\?\GLOBALROOT\...).
int nameToOpen(const char* path, std::wstring* name) {
  std::wstring wide;
  if (*path == '\0' || toWide(path, &wide) != 0) return errorCode(ERROR_INVALID_NAME);
  std::wstring full;
  if (isLongForm(wide)) {
    full = std::move(wide);
  } else if (getFullPathName(wide, &full) != 0) {
    return errorCode(ERROR_INVALID_NAME);
  }
  if (isLongForm(full)) {
    // "//?/C:/..." folds into the long form; it and a name written in it
    // must still name a drive or a share.
    std::wstring rest = full.substr(4);
    bool onDrive = rest.size() >= 3 && rest[1] == L':' && rest[2] == L'\\';
    bool onShare = uncAt(rest, 0) && rootLength(L"\\\\" + rest.substr(4)) != 0;
    if (!onDrive && !onShare) return -ENODEV;
    *name = std::move(full);
    return 0;
  }
  if (isDeviceNamespace(full) || rootLength(full) == 0) return -ENODEV;
  *name = longForm(full);
  return 0;
}

// Opens path for reading as platformOpenRead describes. Returns 0 and
// fills *h, or -errno.
int openHandle(const char* path, HANDLE* h) {
  std::wstring name;
  // NUL, CON, COM1 and the like, and everything else outside the file
  // systems: opening a serial port or a pipe has effects of its own, so
  // these are refused by name, before anything is opened.
  if (int err = nameToOpen(path, &name); err != 0) return err;
  // Sharing everything: a running node writes and replaces its own
  // PCBOARD.DAT while it is read here. A file held without sharing fails
  // at once with a sharing violation; nothing waits.
  *h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (*h == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return -EISDIR;
    return errorCode(error);
  }
  if (GetFileType(*h) != FILE_TYPE_DISK) {
    CloseHandle(*h);
    return -ENODEV;
  }
  return 0;
}

// NtQueryInformationFile and NtQueryVolumeInformationFile, the two
// questions that GetFileInformationByHandle is made of, as ntdll has them
// from XP on: looked up when they are needed, so that the program imports
// nothing beyond what XP's KERNEL32 exports. The records asked for, as
// Windows lays them out.
struct IoStatus {
  union {
    LONG status;
    void* pointer;
  };
  ULONG_PTR information;
};
struct FileInternalInformation {
  LARGE_INTEGER indexNumber;
};
struct FileFsVolumeInformation {
  LARGE_INTEGER volumeCreationTime;
  ULONG volumeSerialNumber;
  ULONG volumeLabelLength;
  BOOLEAN supportsObjects;
  WCHAR volumeLabel[1];
};
constexpr ULONG kFileInternalInformation = 6;
constexpr ULONG kFileFsVolumeInformation = 1;
// A record filled as far as it goes: the label did not fit.
constexpr LONG kBufferOverflow = static_cast<LONG>(0x80000005u);
using NtQueryFn = LONG(NTAPI*)(HANDLE, IoStatus*, void*, ULONG, ULONG);

NtQueryFn ntQuery(const char* name) {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  FARPROC found = ntdll != nullptr ? GetProcAddress(ntdll, name) : nullptr;
  // Through the one function type that converts to any other unwarned.
  return reinterpret_cast<NtQueryFn>(reinterpret_cast<void (*)()>(found));
}

int handleId(HANDLE h, PlatformFileId* id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(h, &info)) {
    id->volume = info.dwVolumeSerialNumber;
    id->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return 0;
  }
  return fileIdByParts(h, id);
}

}  // namespace

int fileIdByParts(void* handle, PlatformFileId* id) {
  // Wine makes a standard handle of the Linux descriptor that a Linux
  // shell hands it without a name, and finds a volume only by the name:
  // GetFileInformationByHandle fails there, and only the index (the Linux
  // inode) is known. Nothing stands in for the volume then. The file's times
  // and size change with every write, the report's own included (wine
  // gives the last write's time as the creation time too), and the size
  // that a file system gives itself is not fixed on all of them (ZFS gives
  // what is used and what is free): with any of them the report, once
  // written to, would no longer be known, and a node file replaced by it
  // would be read back as that node's lines.
  NtQueryFn information = ntQuery("NtQueryInformationFile");
  NtQueryFn volumeInformation = ntQuery("NtQueryVolumeInformationFile");
  IoStatus io{};
  FileInternalInformation internal{};
  if (information == nullptr || information(handle, &io, &internal, sizeof internal, kFileInternalInformation) < 0) {
    return 1;
  }
  // Room for a label of the longest a file system gives (32 characters).
  union {
    FileFsVolumeInformation info;
    unsigned char room[sizeof(FileFsVolumeInformation) + 64 * sizeof(WCHAR)];
  } volume{};
  LONG status = volumeInformation != nullptr ? volumeInformation(handle, &io, &volume, sizeof volume,
                                                                 kFileFsVolumeInformation)
                                             : -1;
  id->volume = status >= 0 || status == kBufferOverflow ? volume.info.volumeSerialNumber : kUnknownVolume;
  id->index = static_cast<uint64_t>(internal.indexNumber.QuadPart);
  return 0;
}

bool platformSameFile(const PlatformFileId& a, const PlatformFileId& b) {
  if (a.index != b.index) return false;
  // Without a volume the index alone tells the file: one of another volume
  // with that index is taken for it too, which keeps the run out of a file
  // it could have written, and never lets it write into one it reads.
  return a.volume == b.volume || a.volume == kUnknownVolume || b.volume == kUnknownVolume;
}

int platformOpenRead(const char* path, PlatformFileId* id) {
  HANDLE h;
  if (int err = openHandle(path, &h); err != 0) return err;
  if (id != nullptr && handleId(h, id) != 0) {
    CloseHandle(h);
    return -EIO;
  }
  return addHandle(h);
}

int platformOpenReadSame(const char* name, const char* canonical, PlatformFileId* id) {
  HANDLE h;
  if (int err = openHandle(name, &h); err != 0) return err;
  // The canonical name is opened for its identity only, with no access
  // asked: that is refused by no share mode and reads nothing.
  std::wstring other;
  PlatformFileId otherId;
  bool same = false;
  if (handleId(h, id) == 0 && nameToOpen(canonical, &other) == 0) {
    HANDLE c = CreateFileW(other.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (c != INVALID_HANDLE_VALUE) {
      same = GetFileType(c) == FILE_TYPE_DISK && handleId(c, &otherId) == 0 && platformSameFile(*id, otherId);
      CloseHandle(c);
    }
  }
  if (!same) {
    CloseHandle(h);
    return -EXDEV;
  }
  return addHandle(h);
}

int platformStreamFileId(PlatformStream stream, PlatformFileId* id) {
  HANDLE h = standardHandle(stream);
  if (h == nullptr || h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK) return 1;
  return handleId(h, id);
}

int platformReopenRead(const char* path, PlatformFileId* id) {
  // Every step makes all the checks of the first open again: those by name
  // cost one GetFullPathNameW, little beside the open itself.
  return platformOpenRead(path, id);
}

int platformLinkTarget(std::string_view, std::string*) {
  // A Windows installation keeps its configuration beside the program
  // itself; there is no link to name the target of.
  return 1;
}

long platformReadAt(int fd, char* buf, size_t len, int64_t offset) {
  HANDLE h = handleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return -EBADF;
  if (offset < 0) return -EINVAL;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xffffffffu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  DWORD want = len > kMaxTransfer ? kMaxTransfer : static_cast<DWORD>(len);
  DWORD got = 0;
  if (!ReadFile(h, buf, want, &got, &at)) {
    DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    return errorCode(error);
  }
  return static_cast<long>(got);
}

void platformClose(int fd) {
  HANDLE h = handleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return;
  CloseHandle(h);
  handles[static_cast<size_t>(fd)] = INVALID_HANDLE_VALUE;
}

int platformWriteBytes(PlatformStream stream, const char* buf, size_t len) {
  HANDLE h = standardHandle(stream);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return errorCode(ERROR_INVALID_HANDLE);
  return writeAll(h, buf, len);
}

int platformWrite(PlatformStream stream, const char* buf, size_t len) {
  HANDLE h = standardHandle(stream);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return errorCode(ERROR_INVALID_HANDLE);
  // A text-mode stream: every line feed goes out as CR LF. The bytes are
  // staged so that a block of lines is still one write.
  char staged[16 * 1024];
  size_t n = 0;
  for (size_t i = 0; i < len; ++i) {
    if (n + 2 > sizeof staged) {
      int err = writeAll(h, staged, n);
      if (err != 0) return err;
      n = 0;
    }
    if (buf[i] == '\n') staged[n++] = '\r';
    staged[n++] = buf[i];
  }
  return writeAll(h, staged, n);
}

bool platformIsTerminal(PlatformStream stream) {
  HANDLE h = standardHandle(stream);
  DWORD mode;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_CHAR && GetConsoleMode(h, &mode);
}

// A console shows the OEM code page, the one PCBOARD.DAT is written in: its
// bytes go as they are.
bool platformStdoutTakesCp437AsUtf8() { return false; }

namespace {

// Windows has had code page 437 and the conversion to UTF-8 since before
// XP: the one conversion of both directions is the system's.
constexpr UINT kCp437 = 437;

// The UTF-8 of the n characters at wide into out, room bytes long; its length, or 0.
size_t wideToUtf8(const wchar_t* wide, int n, char* out, int room) {
  int len = WideCharToMultiByte(CP_UTF8, 0, wide, n, out, room, nullptr, nullptr);
  return len > 0 ? static_cast<size_t>(len) : 0;
}

}  // namespace

size_t platformCp437ToUtf8(unsigned char c, char* out) {
  char in = static_cast<char>(c);
  wchar_t wide[2];
  int n = MultiByteToWideChar(kCp437, MB_ERR_INVALID_CHARS, &in, 1, wide, 2);
  if (n <= 0) return 0;
  return wideToUtf8(wide, n, out, static_cast<int>(kMaxUtf8Bytes));
}

// Nothing to open: the conversion is there when its first character converts.
bool platformOpenCp437ToUtf8() {
  char utf8[kMaxUtf8Bytes];
  return platformCp437ToUtf8(0x80, utf8) > 0;
}

void platformNameToUtf8(std::string_view name, std::string* out) {
  out->clear();
  std::wstring wide;
  if (toWide(name, &wide) == 0 && !wide.empty()) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (n > 0) {
      out->resize(static_cast<size_t>(n));
      if (WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out->data(), n, nullptr,
                              nullptr) == n) {
        return;
      }
    }
  }
  // Not a name the OEM code page holds (the program's own names all are):
  // its ASCII as it is, every other byte unknown.
  out->clear();
  for (char ch : name) {
    if (static_cast<unsigned char>(ch) < 0x80) {
      out->push_back(ch);
    } else {
      out->append("\xef\xbf\xbd");
    }
  }
}

int platformLocalTime(LocalTime* t) {
  // The local time and UTC of one moment: their difference is the offset
  // that holds then, summer time included.
  SYSTEMTIME utc, st;
  GetSystemTime(&utc);
  FILETIME utcFile, localFile;
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &st) || !SystemTimeToFileTime(&utc, &utcFile) ||
      !SystemTimeToFileTime(&st, &localFile)) {
    return 1;
  }
  auto ticks = [](const FILETIME& f) {
    return static_cast<int64_t>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
  };
  // 100-nanosecond ticks, rounded to the minute.
  int64_t apart = ticks(localFile) - ticks(utcFile);
  constexpr int64_t kTicksPerMinute = 600000000;
  int64_t minutes = apart >= 0 ? (apart + kTicksPerMinute / 2) / kTicksPerMinute
                               : -((-apart + kTicksPerMinute / 2) / kTicksPerMinute);
  t->utcOffset = static_cast<int>(minutes);
  t->year = st.wYear;
  t->month = st.wMonth - 1;
  t->day = st.wDay;
  t->hour = st.wHour;
  t->minute = st.wMinute;
  t->second = st.wSecond;
  t->weekday = st.wDayOfWeek;
  return 0;
}

namespace {

// The new file's name while it exists, for the console's Ctrl+C,
// Ctrl+Break and close, which end the run from a thread of their own.
CRITICAL_SECTION pendingLock;
std::wstring* pendingNew = nullptr;

BOOL WINAPI removePendingNew(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    EnterCriticalSection(&pendingLock);
    // Opened with FILE_SHARE_DELETE: the file goes when the run's handle
    // closes at its end.
    if (pendingNew != nullptr && !pendingNew->empty()) DeleteFileW(pendingNew->c_str());
    LeaveCriticalSection(&pendingLock);
  }
  return FALSE;  // and the run ends as it would have
}

void setPendingNew(const std::wstring& name) {
  static bool caught = false;
  if (!caught) {
    caught = true;
    InitializeCriticalSection(&pendingLock);
    pendingNew = new std::wstring;
    SetConsoleCtrlHandler(removePendingNew, TRUE);
  }
  EnterCriticalSection(&pendingLock);
  *pendingNew = name;
  LeaveCriticalSection(&pendingLock);
}

void clearPendingNew() {
  if (pendingNew == nullptr) return;
  EnterCriticalSection(&pendingLock);
  pendingNew->clear();
  LeaveCriticalSection(&pendingLock);
}

// True when process pid may still run: one that no longer does cannot be
// opened, or has an exit code.
bool processRuns(DWORD pid) {
  HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid);
  if (h == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  bool runs = !GetExitCodeProcess(h, &code) || code == STILL_ACTIVE;
  CloseHandle(h);
  return runs;
}

// What killed runs of keeping path left beside it: the files of a process
// that no longer runs, and those named with this process's own id, which
// cannot be this run's yet (wine gives low ids again and again). Only the
// names go: a leftover that is a link of another file leaves that file alone.
void removeLeftovers(const char* path) {
  std::wstring name;
  if (nameToOpen(path, &name) != 0) return;
  size_t slash = name.find_last_of(L"\\/");
  std::wstring dir = slash == std::wstring::npos ? std::wstring() : name.substr(0, slash + 1);
  std::wstring base = slash == std::wstring::npos ? name : name.substr(slash + 1);
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((name + L".*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  DWORD self = GetCurrentProcessId();
  do {
    // The name as Windows has it may differ from path's in case only; what
    // follows it is ASCII in every name a keep makes.
    std::wstring_view entry = found.cFileName;
    if (entry.size() <= base.size() ||
        CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, entry.data(), static_cast<int>(base.size()), base.c_str(),
                       static_cast<int>(base.size())) != CSTR_EQUAL) {
      continue;
    }
    std::string tail = "f";
    for (wchar_t c : entry.substr(base.size())) tail.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    long long pid = keepLeftoverPid(tail, "f");
    if (pid < 0) continue;
    if (static_cast<DWORD>(pid) != self && processRuns(static_cast<DWORD>(pid))) continue;
    DeleteFileW((dir + found.cFileName).c_str());
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

}  // namespace

int platformCreateBeside(const char* path, std::string* newPath) {
  removeLeftovers(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    *newPath = std::string(path) + "." + std::to_string(GetCurrentProcessId());
    if (attempt > 0) *newPath += "-" + std::to_string(attempt);
    *newPath += ".new";
    std::wstring name;
    if (int err = nameToOpen(newPath->c_str(), &name); err != 0) return err;
    // Nobody else may read or write it while it is written: it is not the
    // state yet. It may be removed while open, by the console's handler.
    // CREATE_NEW: a file of an earlier run under the name is never
    // written through.
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      setPendingNew(name);
      return addHandle(h);
    }
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return errorCode(error);
  }
  return -EEXIST;
}

int platformWriteFile(int fd, const char* buf, size_t len) {
  HANDLE h = handleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return errorCode(ERROR_INVALID_HANDLE);
  return writeAll(h, buf, len);
}

namespace {

// True when the names a and b are one file (links of each other).
bool oneFile(const std::wstring& a, const std::wstring& b) {
  PlatformFileId ids[2];
  const std::wstring* names[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    HANDLE h = CreateFileW(names[i]->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    int err = handleId(h, &ids[i]);
    CloseHandle(h);
    if (err != 0) return false;
  }
  return platformSameFile(ids[0], ids[1]);
}

}  // namespace

int platformFinishNew(int fd, const char* newPath) {
  HANDLE h = handleOf(fd);
  int code = h == INVALID_HANDLE_VALUE ? errorCode(ERROR_INVALID_HANDLE)
             : FlushFileBuffers(h)     ? 0
                                       : errorCode(GetLastError());
  platformClose(fd);
  if (code == 0) return 0;
  platformDiscardNew(-1, newPath);
  return code;
}

int platformReplaceFile(const char* newPath, const char* path, const char* backupPath) {
  std::wstring newName, name, backupName;
  if (nameToOpen(newPath, &newName) != 0 || nameToOpen(path, &name) != 0 ||
      nameToOpen(backupPath, &backupName) != 0) {
    platformDiscardNew(-1, newPath);
    return errorCode(ERROR_INVALID_NAME);
  }
  bool previous = GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (!previous) {
    if (MoveFileExW(newName.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      clearPendingNew();
      return 0;
    }
    DWORD error = GetLastError();
    platformDiscardNew(-1, newPath);
    SetLastError(error);
    return errorCode(error);
  }
  // A backup that is the previous file itself (a link made by hand) goes
  // first: the previous file stays under its own name and becomes the
  // backup as any other does.
  if (oneFile(name, backupName)) DeleteFileW(backupName.c_str());
  if (ReplaceFileW(name.c_str(), newName.c_str(), backupName.c_str(), 0, nullptr, nullptr)) {
    clearPendingNew();
    return 0;
  }
  // Where the new file could not take the name after the previous one had
  // become the backup, the previous one is given its name back.
  // A copy, not the backup itself: the backup stays, and the two are
  // never one file.
  // The reason is the replace's, whatever the clean-up meets.
  DWORD error = GetLastError();
  if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) CopyFileW(backupName.c_str(), name.c_str(), TRUE);
  platformDiscardNew(-1, newPath);
  SetLastError(error);
  return errorCode(error);
}

void platformDiscardNew(int fd, const char* newPath) {
  if (fd >= 0) platformClose(fd);
  std::wstring name;
  if (nameToOpen(newPath, &name) == 0) DeleteFileW(name.c_str());
  clearPendingNew();
}

void platformErrorText(int code, std::string* out) {
  DWORD error = static_cast<DWORD>(-code) >> kErrnoBits;
  int errnoValue = platformErrno(code);
  out->clear();
  if (error != 0) {
    // The user's language, as every other program there says it; a message
    // ends in a period and a line end, which the report's own line follows.
    wchar_t text[512];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                             sizeof text / sizeof text[0], nullptr);
    while (n > 0 && (text[n - 1] == L'\n' || text[n - 1] == L'\r' || text[n - 1] == L' ')) --n;
    if (n > 0 && text[n - 1] == L'.') --n;
    if (n > 0 && convertToBytes(GetOEMCP(), 0, nullptr, std::wstring_view(text, n), out)) return;
  }
  // This layer's own refusals of a file that is there, or the C library's text.
  const char* text = refusalText(errnoValue);
  *out = text != nullptr ? text : std::strerror(errnoValue);
}

int platformErrno(int code) { return (-code) & ((1 << kErrnoBits) - 1); }

int platformLastError() { return errorCode(GetLastError()); }

namespace {

// wide in the OEM code page, as the report writes text: a character that
// the code page lacks as its closest one there, or its default character.
void toOemText(std::wstring_view wide, std::string* out) {
  out->clear();
  int n = static_cast<int>(wide.size());
  int len = n > 0 ? WideCharToMultiByte(CP_OEMCP, 0, wide.data(), n, nullptr, 0, nullptr, nullptr) : 0;
  if (len <= 0) return;
  out->resize(static_cast<size_t>(len));
  WideCharToMultiByte(CP_OEMCP, 0, wide.data(), n, out->data(), len, nullptr, nullptr);
}

}  // namespace

void platformUserName(std::string* out) {
  // ADVAPI32 is looked up when it is needed, as ntdll is, so that the
  // program imports nothing beyond what XP's KERNEL32 exports.
  using GetUserNameFn = BOOL(WINAPI*)(LPWSTR, LPDWORD);
  HMODULE advapi = LoadLibraryW(L"advapi32.dll");
  FARPROC found = advapi != nullptr ? GetProcAddress(advapi, "GetUserNameW") : nullptr;
  GetUserNameFn getUserName = reinterpret_cast<GetUserNameFn>(reinterpret_cast<void*>(found));
  wchar_t name[257];
  DWORD n = sizeof name / sizeof name[0];
  out->clear();
  // n counts the final NUL.
  if (getUserName != nullptr && getUserName(name, &n) && n > 1) toOemText(std::wstring_view(name, n - 1), out);
  if (out->empty()) *out = "?";
}

bool platformNameExists(const char* path) {
  std::wstring name;
  return nameToOpen(path, &name) == 0 && GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int platformOpenAppend(const char* path, int64_t* size) {
  std::wstring name;
  if (nameToOpen(path, &name) != 0) {
    SetLastError(ERROR_INVALID_NAME);
    return -1;
  }
  // Readers may look at it while it grows; nobody else writes it meanwhile.
  HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER end;
  LARGE_INTEGER zero{};
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  if (!SetFilePointerEx(h, zero, &end, FILE_END)) {
    DWORD error = GetLastError();
    CloseHandle(h);
    SetLastError(error);
    return -1;
  }
  *size = end.QuadPart;
  return addHandle(h);
}

int platformSyncFile(int fd) {
  HANDLE h = handleOf(fd);
  return h != INVALID_HANDLE_VALUE && FlushFileBuffers(h) ? 0 : 1;
}

int platformTruncateFile(int fd, int64_t size) {
  HANDLE h = handleOf(fd);
  LARGE_INTEGER at;
  at.QuadPart = size;
  return h != INVALID_HANDLE_VALUE && SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h) &&
                 FlushFileBuffers(h)
             ? 0
             : 1;
}
