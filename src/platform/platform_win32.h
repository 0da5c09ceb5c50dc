// What the Windows layer shows its own tests beside platform.h: the
// conversion of names between bytes in a code page and UTF-16, for any code
// page, so that the rules for code pages other than the one the tests run
// under (437) can be checked too; and the identity of a file that
// GetFileInformationByHandle gives none, which only wine makes.
#ifndef NODEDIFF_PLATFORM_PLATFORM_WIN32_H_
#define NODEDIFF_PLATFORM_PLATFORM_WIN32_H_

#include <cstdint>
#include <string>
#include <string_view>

struct PlatformFileId;

// True for the code pages whose conversions Windows refuses any flag for
// (UTF-8, UTF-7, the ISO 2022, ISCII and GB code pages, Symbol): a lost
// character is told there by converting the result back.
[[nodiscard]] bool codePageTakesNoFlags(unsigned codePage);

// name in codePage. Returns 0, or 1 when a character has no byte there.
[[nodiscard]] int wideToCodePage(unsigned codePage, std::wstring_view wide, std::string* bytes);

// bytes in codePage as UTF-16. Returns 0, or 1 when they are no text there.
[[nodiscard]] int codePageToWide(unsigned codePage, std::string_view bytes, std::wstring* wide);

// The volume of a PlatformFileId that the system cannot tell: a volume
// serial number has 32 bits.
inline constexpr uint64_t kUnknownVolume = ~uint64_t{0};

// The identity of the file that handle (a HANDLE) is open on, from the two
// questions that GetFileInformationByHandle is made of, asked one at a
// time: the volume serial number (kUnknownVolume where that cannot be
// told) and the file index, in the places GetFileInformationByHandle gives
// them. Nothing that a write to the file changes. Returns 0, or 1 when not
// even the index is known.
[[nodiscard]] int fileIdByParts(void* handle, PlatformFileId* id);

#endif  // NODEDIFF_PLATFORM_PLATFORM_WIN32_H_
