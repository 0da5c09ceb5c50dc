// The safe replace on Windows with the system's own calls failing: the
// test program's imports of them are pointed at wrappers that make the
// real call (or, where Windows fails before doing anything, none) and then
// report the failure as Windows reports it, so that the layer's own
// handling of each failure runs.
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/platform_keep_test.h"
#include "test_util.h"
#include "test_util_win32.h"

namespace {

// Points this program's import of kernel32's function name at
// replacement; returns the function itself, or null when not imported.
void* hookImport(const char* name, void* replacement) {
  void* real = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name));
  if (real == nullptr) return nullptr;
  auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  bool found = false;
  for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name != 0; ++imp) {
    for (auto* thunk = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk); thunk->u1.Function != 0; ++thunk) {
      if (reinterpret_cast<void*>(thunk->u1.Function) != real) continue;
      DWORD old;
      VirtualProtect(&thunk->u1.Function, sizeof thunk->u1.Function, PAGE_READWRITE, &old);
      thunk->u1.Function = reinterpret_cast<decltype(thunk->u1.Function)>(replacement);
      VirtualProtect(&thunk->u1.Function, sizeof thunk->u1.Function, old, &old);
      found = true;
    }
  }
  return found ? real : nullptr;
}

enum class Fault {
  kNone,
  kWriteCutShort,              // half of a write to the new file made, then ERROR_DISK_FULL
  kFlushFails,                 // the flush made, then ERROR_IO_DEVICE
  kReplaceCannotRemove,        // ReplaceFileW: ERROR_UNABLE_TO_REMOVE_REPLACED, nothing changed
  kReplaceCannotMoveNew,       // ReplaceFileW: ERROR_UNABLE_TO_MOVE_REPLACEMENT, nothing changed
  kReplaceCannotMoveNewAfter,  // ReplaceFileW: the previous file made the backup, then ERROR_UNABLE_TO_MOVE_REPLACEMENT_2
  kMoveFails,                  // MoveFileExW: ERROR_ACCESS_DENIED, nothing changed
};
Fault fault = Fault::kNone;

using WriteFileFn = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
using FlushFn = BOOL(WINAPI*)(HANDLE);
using ReplaceFn = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID);
using MoveFn = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
WriteFileFn realWrite;
FlushFn realFlush;
ReplaceFn realReplace;
MoveFn realMove;

BOOL WINAPI failingWriteFile(HANDLE h, LPCVOID buf, DWORD len, LPDWORD done, LPOVERLAPPED at) {
  if (fault != Fault::kWriteCutShort || len == 0) return realWrite(h, buf, len, done, at);
  // As a disk that fills: what fits is written, and the write fails.
  realWrite(h, buf, len / 2, done, at);
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}

BOOL WINAPI flushFileBuffers(HANDLE h) {
  BOOL ok = realFlush(h);
  if (fault != Fault::kFlushFails || !ok) return ok;
  SetLastError(ERROR_IO_DEVICE);
  return FALSE;
}

BOOL WINAPI replaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID e, LPVOID r) {
  switch (fault) {
    case Fault::kReplaceCannotRemove:
      SetLastError(ERROR_UNABLE_TO_REMOVE_REPLACED);
      return FALSE;
    case Fault::kReplaceCannotMoveNew:
      SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
      return FALSE;
    case Fault::kReplaceCannotMoveNewAfter:
      // Windows has moved the previous file to the backup's name when the
      // new one cannot take its place.
      realMove(replaced, backup, MOVEFILE_REPLACE_EXISTING);
      SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
      return FALSE;
    default:
      return realReplace(replaced, replacement, backup, flags, e, r);
  }
}

BOOL WINAPI moveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (fault != Fault::kMoveFails) return realMove(from, to, flags);
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

class SafeReplaceWindows : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    realWrite = reinterpret_cast<WriteFileFn>(hookImport("WriteFile", reinterpret_cast<void*>(failingWriteFile)));
    realFlush = reinterpret_cast<FlushFn>(hookImport("FlushFileBuffers", reinterpret_cast<void*>(flushFileBuffers)));
    realReplace = reinterpret_cast<ReplaceFn>(hookImport("ReplaceFileW", reinterpret_cast<void*>(replaceFileW)));
    realMove = reinterpret_cast<MoveFn>(hookImport("MoveFileExW", reinterpret_cast<void*>(moveFileExW)));
  }
  void SetUp() override {
    ASSERT_NE(realWrite, nullptr);
    ASSERT_NE(realFlush, nullptr);
    ASSERT_NE(realReplace, nullptr);
    ASSERT_NE(realMove, nullptr);
  }
};

// keepNew with fault made for the keeping only.
int keepNewFailing(const TempDir& dir, bool fresh, Fault f) {
  fault = f;
  int result = keepNew(dir, fresh);
  fault = Fault::kNone;
  return result;
}

// Each fault, with a file before (and an older backup) and without one:
// the previous file byte for byte, a backup that is the older one or the
// previous file, and nothing else.
TEST_F(SafeReplaceWindows, EveryFailedCallLeavesThePreviousFileItsBackupAndNoNewFile) {
  struct Case {
    const char* name;
    Fault fault;
    bool replaceOnly;  // the fault is in ReplaceFileW, which a first keep does not call
    DWORD error;       // the system's error of the call that fails, which the result tells
  };
  const Case cases[] = {
      {"a write cut short", Fault::kWriteCutShort, false, ERROR_DISK_FULL},
      {"the flush", Fault::kFlushFails, false, ERROR_IO_DEVICE},
      {"ReplaceFileW unable to remove the previous file", Fault::kReplaceCannotRemove, true,
       ERROR_UNABLE_TO_REMOVE_REPLACED},
      {"ReplaceFileW unable to move the new file", Fault::kReplaceCannotMoveNew, true, ERROR_UNABLE_TO_MOVE_REPLACEMENT},
      {"ReplaceFileW unable to move the new file after the backup", Fault::kReplaceCannotMoveNewAfter, true,
       ERROR_UNABLE_TO_MOVE_REPLACEMENT_2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    int failed = keepNewFailing(dir, false, c.fault);
    EXPECT_LT(failed, 0);
    std::string why;
    platformErrorText(failed, &why);
    EXPECT_EQ(why, systemMessage(c.error));
    EXPECT_EQ(readFile(dir.file("s.sav")), "previous\n");
    std::string backup = readFile(dir.file("s.bak"));
    EXPECT_TRUE(backup == "older\n" || backup == "previous\n") << backup;
    EXPECT_EQ(namesIn(dir.path), (std::set<std::string>{"s.bak", "s.sav"}));
    TempDir fresh;
    int first = keepNewFailing(fresh, true, c.fault);
    if (c.replaceOnly) {
      EXPECT_EQ(first, 0);
    } else {
      EXPECT_LT(first, 0);
    }
    EXPECT_EQ(namesIn(fresh.path), c.replaceOnly ? std::set<std::string>{"s.sav"} : std::set<std::string>{});
  }
}

TEST_F(SafeReplaceWindows, FailedMoveOfAFirstFileLeavesNothing) {
  TempDir fresh;
  int failed = keepNewFailing(fresh, true, Fault::kMoveFails);
  std::string why;
  platformErrorText(failed, &why);
  EXPECT_EQ(why, systemMessage(ERROR_ACCESS_DENIED));
  EXPECT_EQ(namesIn(fresh.path), std::set<std::string>{});
}

// A stale new file of an earlier run: one of a process that no longer
// runs is removed, one of this very id (wine gives low ids again) too, and
// neither is written through where it is a link of another file.
TEST_F(SafeReplaceWindows, StaleNewFilesAreRemovedAndNeverWrittenThrough) {
  TempDir dir;
  writeFile(dir.file("other"), "another file\n");
  const std::string own = "s.sav." + std::to_string(GetCurrentProcessId());
  // The id of a process that has ended, its handles closed.
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION child{};
  std::wstring command = L"\"" + wide(NODEDIFF_BINARY) + L"\" -?";
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &child));
  WaitForSingleObject(child.hProcess, INFINITE);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  const std::string dead = "s.sav." + std::to_string(child.dwProcessId);
  // One that has ended while another still holds its handle: it can be
  // opened, and has its exit code.
  PROCESS_INFORMATION held{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &held));
  WaitForSingleObject(held.hProcess, INFINITE);
  CloseHandle(held.hThread);
  const std::string ended = "s.sav." + std::to_string(held.dwProcessId);
  // Windows names are the same in any case: one made by a run that spelled
  // the state's name otherwise is that state's too.
  const std::string otherCase = "S.SAV." + std::to_string(child.dwProcessId) + "-2.new";
  for (const std::string& name : {own + ".new", own + "-1.new", dead + ".new", own + ".bak", ended + ".new", otherCase}) {
    ASSERT_TRUE(CreateHardLinkW(wide(dir.file(name)).c_str(), wide(dir.file("other")).c_str(), nullptr)) << name;
  }
  // A process that runs (held before its first step): its file stays.
  PROCESS_INFORMATION live{};
  ASSERT_TRUE(
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &start, &live));
  const std::string running = "s.sav." + std::to_string(live.dwProcessId) + ".new";
  writeFile(dir.file(running), "a running keep's\n");
  EXPECT_EQ(keepNew(dir, false), 0);
  TerminateProcess(live.hProcess, 0);
  WaitForSingleObject(live.hProcess, INFINITE);
  CloseHandle(live.hThread);
  CloseHandle(live.hProcess);
  CloseHandle(held.hProcess);
  EXPECT_EQ(readFile(dir.file(running)), "a running keep's\n");
  ASSERT_TRUE(DeleteFileW(wide(dir.file(running)).c_str()));
  EXPECT_EQ(readFile(dir.file("other")), "another file\n");
  EXPECT_EQ(readFile(dir.file("s.sav")), "new\n");
  EXPECT_EQ(readFile(dir.file("s.bak")), "previous\n");
  EXPECT_EQ(namesIn(dir.path), (std::set<std::string>{"other", "s.bak", "s.sav"}));
}

// The new file is not the state yet: nobody else may read it, or write it,
// while it is written.
TEST_F(SafeReplaceWindows, NewFileCannotBeOpenedByAnotherWhileItIsWritten) {
  TempDir dir;
  std::string newPath;
  int fd = platformCreateBeside(dir.file("s.sav").c_str(), &newPath);
  ASSERT_GE(fd, 0);
  for (DWORD access : {DWORD{GENERIC_READ}, DWORD{GENERIC_WRITE}}) {
    SCOPED_TRACE(access == GENERIC_READ ? "read" : "write");
    HANDLE h = CreateFileW(wide(newPath).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  platformDiscardNew(fd, newPath.c_str());
  EXPECT_EQ(namesIn(dir.path), std::set<std::string>{});
}

}  // namespace

namespace {

// State and backup one file (a link made by hand): the keep still makes a
// new file and a backup that is the previous one.
TEST(SafeReplaceWindowsOneFile, FileThatIsItsOwnBackupGetsTheNewFileAndThePreviousAsBackup) {
  TempDir dir;
  writeFile(dir.file("s.sav"), "previous\n");
  ASSERT_TRUE(CreateHardLinkW(wide(dir.file("s.bak")).c_str(), wide(dir.file("s.sav")).c_str(), nullptr));
  std::string newPath;
  int fd = platformCreateBeside(dir.file("s.sav").c_str(), &newPath);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(platformWriteFile(fd, "new\n", 4), 0);
  ASSERT_EQ(platformFinishNew(fd, newPath.c_str()), 0);
  EXPECT_EQ(platformReplaceFile(newPath.c_str(), dir.file("s.sav").c_str(), dir.file("s.bak").c_str()), 0);
  EXPECT_EQ(readFile(dir.file("s.sav")), "new\n");
  EXPECT_EQ(readFile(dir.file("s.bak")), "previous\n");
  EXPECT_EQ(namesIn(dir.path), (std::set<std::string>{"s.bak", "s.sav"}));
}

}  // namespace
