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

std::string systemMessage(DWORD error) {
  wchar_t text[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, 512,
                           nullptr);
  while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' ')) --n;
  if (n > 0 && text[n - 1] == L'.') --n;
  std::string bytes(n * 4 + 1, '\0');
  int len = WideCharToMultiByte(GetOEMCP(), 0, text, static_cast<int>(n), bytes.data(), static_cast<int>(bytes.size()),
                                nullptr, nullptr);
  bytes.resize(len > 0 ? static_cast<size_t>(len) : 0);
  return bytes;
}

std::string noPathReason() { return systemMessage(ERROR_PATH_NOT_FOUND); }
std::string noFileReason() { return systemMessage(ERROR_FILE_NOT_FOUND); }
std::string closedOutputReason() { return systemMessage(ERROR_INVALID_HANDLE); }
const char kConfigName[] = "nodediff.CFG";
const char kDataName[] = "nodediff.DAT";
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
               HANDLE out, HANDLE err, uint64_t maxMemory) {
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot open the standard streams for " << program;
    return nullptr;
  }
  std::wstring commandLine = quoted(wide(program));
  for (const std::string& a : args) commandLine += L" " + quoted(wide(a));
  HANDLE process = startProcess(wide(program), commandLine, wide(cwd), in, out, err, maxMemory);
  DWORD error = GetLastError();
  CloseHandle(in);
  if (out != nullptr) CloseHandle(out);
  if (err != out) CloseHandle(err);
  if (process == nullptr) ADD_FAILURE() << "cannot start " << program << " (error " << error << ")";
  return process;
}

RunResult runOnce(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                  const Launch& how) {
  RunResult result;
  TempDir capture;
  using Out = Launch::Out;
  bool captured = how.out == Out::kCapture || how.out == Out::kWithStderr;
  std::string outPath = captured ? capture.file("out") : how.path;
  std::string errPath = capture.file("err");
  HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = nullptr;
  switch (how.out) {
    case Out::kCapture:
    case Out::kWithStderr:
    case Out::kFile:
      out = inheritable(wide(outPath), GENERIC_WRITE, CREATE_ALWAYS);
      break;
    case Out::kAppend:
      out = inheritable(wide(outPath), FILE_APPEND_DATA, OPEN_EXISTING);
      break;
    case Out::kNull:
      out = inheritable(L"NUL", GENERIC_WRITE, OPEN_EXISTING);
      break;
    case Out::kClosed:
      break;
    case Out::kPipe:
      ADD_FAILURE() << "no pipe of the runner's on Windows";
      return result;
  }
  HANDLE err = how.out == Out::kWithStderr ? out : inheritable(wide(errPath), GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE process = startOn(program, args, cwd, in, out, err, how.maxAddressSpace);
  if (process == nullptr) return result;
  // Windows has no limit of a file's size: the file is watched instead,
  // and the program stopped once it has grown beyond maxFileSize.
  while (how.maxFileSize != 0 && how.out == Out::kAppend && WaitForSingleObject(process, 20) == WAIT_TIMEOUT) {
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (GetFileAttributesExW(wide(outPath).c_str(), GetFileExInfoStandard, &attributes) &&
        ((static_cast<uint64_t>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow) > how.maxFileSize) {
      TerminateProcess(process, 99);
    }
  }
  result.status = static_cast<int>(waitForExit(process));
  if (captured) result.out = readFile(outPath);
  if (how.out != Out::kWithStderr) result.err = readFile(errPath);
  return result;
}

}  // namespace

HANDLE inheritable(const std::wstring& name, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE startProcess(const std::wstring& program, std::wstring commandLine, const std::wstring& cwd, HANDLE in,
                    HANDLE out, HANDLE err, uint64_t maxMemory) {
  // The memory limit is a job's, which holds the process from before its
  // first instruction: it starts suspended, and runs once it is in the job.
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
  limits.ProcessMemoryLimit = static_cast<SIZE_T>(maxMemory != 0 ? maxMemory : kMemoryLimit);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
      !CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                      cwd.empty() ? nullptr : cwd.c_str(), &si, &pi)) {
    DWORD error = GetLastError();
    CloseHandle(job);
    SetLastError(error);
    return nullptr;
  }
  if (!AssignProcessToJobObject(job, pi.hProcess) || ResumeThread(pi.hThread) == static_cast<DWORD>(-1)) {
    DWORD error = GetLastError();
    TerminateProcess(pi.hProcess, 126);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(job);
    SetLastError(error);
    return nullptr;
  }
  // The job lasts as long as the process in it.
  CloseHandle(job);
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

const bool kSanitized = false;
const bool kMemoryLimitHolds =
    GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr;

RunResult run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
              const Launch& how) {
  if (how.exec) {
    ADD_FAILURE() << "no exec of the caller's own on Windows";
    return {};
  }
  // A run with nothing to capture either writes to standard error or ends
  // with 0 where it appends (or writes to the null device): status 1 with
  // nothing written is wine failing to start.
  bool outputExpected = how.out != Launch::Out::kFile && how.out != Launch::Out::kClosed;
  RunResult r = runOnce(program, args, cwd, how);
  if (wineFailedToStart(r, outputExpected)) r = runOnce(program, args, cwd, how);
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
