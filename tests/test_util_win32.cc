// Directories and programs of the tests on Windows.
#include "test_util_win32.h"

#include <winioctl.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

#include "output/output.h"
#include "test_util.h"

const bool kWindows = true;
const char kSeparator = '\\';
const std::string_view kLineEnd = "\r\n";
const char kConfigName[] = "nodediff.CFG";
const char kProgramName[] = "nodediff.exe";

std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_OEMCP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_OEMCP, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

namespace {

std::string narrow(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_OEMCP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_OEMCP, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// One argument of a command line, quoted so that the C runtime's parser
// gives it back as it is.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring q = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    q.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    q += c;
  }
  q.append(backslashes * 2, L'\\');
  q += L'"';
  return q;
}

// Starts program with args in cwd on the three standard handles, which are
// closed here (err only where it is not out). Returns the process, or null
// after failing the test.
HANDLE startOn(const std::string& program, const std::vector<std::string>& args, const std::string& cwd, HANDLE in,
               HANDLE out, HANDLE err) {
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot open the standard streams for " << program;
    return nullptr;
  }
  std::wstring commandLine = quoted(wide(program));
  for (const std::string& a : args) commandLine += L" " + quoted(wide(a));
  HANDLE process = startProcess(wide(program), commandLine, wide(cwd), in, out, err);
  DWORD error = GetLastError();
  CloseHandle(in);
  if (out != nullptr) CloseHandle(out);
  if (err != out) CloseHandle(err);
  if (process == nullptr) ADD_FAILURE() << "cannot start " << program << " (error " << error << ")";
  return process;
}

RunResult runOnce(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                  const std::string& stdoutPath) {
  RunResult result;
  TempDir capture;
  bool withStderr = stdoutPath == kWithStderr;
  std::string outPath = stdoutPath.empty() || withStderr ? capture.file("out") : stdoutPath;
  std::string errPath = capture.file("err");

  HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = nullptr;
  if (stdoutPath != "-") out = inheritable(wide(outPath), GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = withStderr ? out : inheritable(wide(errPath), GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE process = startOn(program, args, cwd, in, out, err);
  if (process == nullptr) return result;
  result.status = static_cast<int>(waitForExit(process));
  if (stdoutPath.empty() || withStderr) result.out = readFile(outPath);
  if (!withStderr) result.err = readFile(errPath);
  return result;
}

// Runs program with its standard output appended to stdoutPath (or on the
// null device), as runAppending describes, once.
RunResult appendOnce(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                     const std::string& stdoutPath, uint64_t maxSize) {
  RunResult result;
  TempDir capture;
  std::string errPath = capture.file("err");
  bool toNull = stdoutPath == kNullDevice;
  HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = toNull ? inheritable(L"NUL", GENERIC_WRITE, OPEN_EXISTING)
                      : inheritable(wide(stdoutPath), FILE_APPEND_DATA, OPEN_EXISTING);
  HANDLE err = inheritable(wide(errPath), GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE process = startOn(program, args, cwd, in, out, err);
  if (process == nullptr) return result;
  // Windows has no limit of a file's size: the file is watched instead,
  // and the program stopped once it has grown beyond maxSize.
  while (WaitForSingleObject(process, 20) == WAIT_TIMEOUT) {
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!toNull && GetFileAttributesExW(wide(stdoutPath).c_str(), GetFileExInfoStandard, &attributes) &&
        ((static_cast<uint64_t>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow) > maxSize) {
      TerminateProcess(process, 99);
    }
  }
  result.status = static_cast<int>(waitForExit(process));
  result.err = readFile(errPath);
  return result;
}

}  // namespace

HANDLE inheritable(const std::wstring& name, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE startProcess(const std::wstring& program, std::wstring commandLine, const std::wstring& cwd, HANDLE in,
                    HANDLE out, HANDLE err) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      cwd.empty() ? nullptr : cwd.c_str(), &si, &pi)) {
    return nullptr;
  }
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

DWORD waitForExit(HANDLE process) {
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}

TempDir::TempDir() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) throw std::runtime_error("no directory for temporary files: " + ec.message());
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring name = base.wstring() + L"nodediff-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(random() % 1000000);
    if (CreateDirectoryW(name.c_str(), nullptr)) {
      // The long, canonical spelling, as the program lists names.
      std::wstring full(32768, L'\0');
      DWORD n = GetLongPathNameW(name.c_str(), full.data(), static_cast<DWORD>(full.size()));
      if (n == 0 || n >= full.size()) throw std::runtime_error("cannot resolve the temporary directory");
      full.resize(n);
      if (full.size() > 1 && full[1] == L':') full[0] = static_cast<wchar_t>(towupper(full[0]));
      path = narrow(full);
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot make a temporary directory in " + base.string());
}

TempDir::~TempDir() {
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(wide(path), ec);
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd, const std::string& stdoutPath) {
  bool outputExpected = stdoutPath.empty() || stdoutPath == kWithStderr;
  RunResult r = runOnce(program, args, cwd, stdoutPath);
  if (wineFailedToStart(r, outputExpected)) r = runOnce(program, args, cwd, stdoutPath);
  return r;
}

RunResult runAppending(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                       const std::string& stdoutPath, uint64_t maxSize) {
  // Every run that appends writes to standard error or ends with 0: status
  // 1 with nothing written is wine failing to start.
  RunResult r = appendOnce(program, args, cwd, stdoutPath, maxSize);
  if (wineFailedToStart(r, true)) r = appendOnce(program, args, cwd, stdoutPath, maxSize);
  return r;
}

std::string installProgram(const std::string& dir, const std::string& name) {
  std::string target = dir + "\\" + name;
  std::filesystem::copy_file(NODEDIFF_BINARY, wide(target), std::filesystem::copy_options::overwrite_existing);
  return target;
}

void writeAt(const std::string& path, int64_t offset, const std::string& bytes) {
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  DWORD unused;
  // A sparse file keeps the gap off the disk where the file system can.
  DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xffffffffu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  DWORD written = 0;
  BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &at);
  CloseHandle(h);
  ASSERT_TRUE(ok && written == bytes.size()) << path;
}

bool holesAreFree(const std::string& dir) {
  std::string probe = dir + "\\probe";
  writeFile(probe, "");
  writeAt(probe, 64 << 20, "x");
  // What the file takes on the disk. (Wine's GetCompressedFileSizeW gives
  // the file's length instead, so a gap would look as if it were written.)
  HANDLE h = CreateFileW(wide(probe).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  FILE_STANDARD_INFO info{};
  bool sparse = h != INVALID_HANDLE_VALUE && GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) &&
                info.AllocationSize.QuadPart < (1 << 20);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  DeleteFileW(wide(probe).c_str());
  return sparse;
}

void setEnvironment(const char* name, const char* value) {
  // An empty value removes the variable.
  _putenv_s(name, value != nullptr ? value : "");
}

Captured captureOutput(const std::function<void()>& fn) {
  // The program writes to the standard handles, in CR LF of its own: they
  // are pointed at two files for the time of fn, and the files read back
  // byte for byte.
  TempDir dir;
  std::string outPath = dir.file("out"), errPath = dir.file("err");
  HANDLE out = CreateFileW(wide(outPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE err = CreateFileW(wide(errPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot capture output");
  HANDLE oldOut = GetStdHandle(STD_OUTPUT_HANDLE), oldErr = GetStdHandle(STD_ERROR_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, out);
  SetStdHandle(STD_ERROR_HANDLE, err);
  outInit();
  fn();
  outFlush();
  SetStdHandle(STD_OUTPUT_HANDLE, oldOut);
  SetStdHandle(STD_ERROR_HANDLE, oldErr);
  CloseHandle(out);
  CloseHandle(err);
  return {readFile(outPath), readFile(errPath)};
}
