// The program that ships, as Explorer's properties and the loader see it:
// its name and version, read back as Windows reads them, and its
// application manifest.
#include "test_util_win32.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

// The version information of file, or empty when it has none.
std::vector<char> versionInfo(const std::wstring& file) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  std::vector<char> info(size);
  if (size == 0 || !GetFileVersionInfoW(file.c_str(), 0, size, info.data())) info.clear();
  return info;
}

// The string value name of the US English, Unicode block, or "<none>".
std::string stringValue(std::vector<char>& info, const std::wstring& name) {
  void* value = nullptr;
  UINT chars = 0;
  std::wstring path = L"\\StringFileInfo\\040904B0\\" + name;
  if (!VerQueryValueW(info.data(), path.c_str(), &value, &chars) || value == nullptr) return "<none>";
  std::wstring text(static_cast<const wchar_t*>(value));
  // The values are ASCII: anything else shows as '?'.
  std::string narrow;
  for (wchar_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  return narrow;
}

// The line of the banner that the program writes after its version line.
std::string bannerCopyrightLine() {
  TempDir dir;
  RunResult r = run(installProgram(dir.path), {"-?"}, dir.path);
  std::vector<std::string> lines = splitLines(r.out);
  if (lines.size() < 3) return "<no banner: " + r.out + ">";
  std::string line = lines[2];
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

TEST(ShippedProgram, VersionInformationIsTheBuildsVersionInUsEnglishAndUnicode) {
  std::wstring program = wide(NODEDIFF_BINARY);
  std::vector<char> info = versionInfo(program);
  ASSERT_FALSE(info.empty()) << NODEDIFF_BINARY << " has no version information";

  // The numbers: 15.21a is 15.21.0.0.
  unsigned major = 0;
  unsigned minor = 0;
  ASSERT_EQ(std::sscanf(NODEDIFF_VERSION, "%u.%u", &major, &minor), 2);
  void* value = nullptr;
  UINT size = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", &value, &size));
  ASSERT_GE(size, sizeof(VS_FIXEDFILEINFO));
  const VS_FIXEDFILEINFO& fixed = *static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed.dwFileVersionMS, (major << 16) | minor);
  EXPECT_EQ(fixed.dwFileVersionLS, 0u);
  EXPECT_EQ(fixed.dwProductVersionMS, (major << 16) | minor);
  EXPECT_EQ(fixed.dwProductVersionLS, 0u);
  EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));

  // One translation, which Explorer looks the strings up by.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", &value, &size));
  ASSERT_EQ(size, 4u);
  const WORD* translation = static_cast<const WORD*>(value);
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 1200);

  EXPECT_EQ(stringValue(info, L"FileVersion"), NODEDIFF_VERSION);
  EXPECT_EQ(stringValue(info, L"ProductVersion"), NODEDIFF_VERSION);
  EXPECT_EQ(stringValue(info, L"ProductName"), "nodediff");
  std::string description = stringValue(info, L"FileDescription");
  EXPECT_NE(description, "<none>");
  EXPECT_NE(description, "");
  EXPECT_EQ(stringValue(info, L"LegalCopyright"), bannerCopyrightLine());
}

TEST(ShippedProgram, ManifestRunsItAsInvokerOnEverySystemFromVistaOn) {
  HMODULE module = LoadLibraryExW(wide(NODEDIFF_BINARY).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr) << GetLastError();
  // The one the loader reads for a program: CREATEPROCESS_MANIFEST_RESOURCE_ID.
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  std::string manifest;
  if (found != nullptr) {
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
    if (bytes != nullptr) manifest.assign(bytes, SizeofResource(module, found));
  }
  FreeLibrary(module);
  ASSERT_FALSE(manifest.empty()) << NODEDIFF_BINARY << " has no manifest";
  EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\""), std::string::npos) << manifest;
  const char* const systems[] = {
      "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
      "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
      "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
      "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
      "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
  };
  for (const char* id : systems) {
    EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"") + id + "\"/>"), std::string::npos) << id;
  }
}

}  // namespace
