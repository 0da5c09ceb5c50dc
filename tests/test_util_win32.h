// What only the Windows tests need beside test_util.h: starting a program
// with standard handles of the test's own choosing.
#ifndef NODEDIFF_TESTS_TEST_UTIL_WIN32_H_
#define NODEDIFF_TESTS_TEST_UTIL_WIN32_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <string>

#include "test_util.h"

// A name of the suite (bytes in the OEM code page) as Windows has it.
std::wstring wide(const std::string& s);

// The system's message for error, in the user's language, in the OEM code
// page, without its period and line end: a reason as the program gives it.
std::string systemMessage(DWORD error);

// Opens name as a handle that a started program inherits, shared with
// everyone. Returns INVALID_HANDLE_VALUE on error.
HANDLE inheritable(const std::wstring& name, DWORD access, DWORD disposition);

// Starts program with the command line commandLine in the directory cwd
// (this process's own when empty), its standard input, output and error on
// the inheritable handles in, out and err, in a job that limits its
// committed memory to maxMemory bytes (kMemoryLimit when 0). Returns the
// process, for waitForExit, or null when it cannot be started.
HANDLE startProcess(const std::wstring& program, std::wstring commandLine, const std::wstring& cwd, HANDLE in,
                    HANDLE out, HANDLE err, uint64_t maxMemory = 0);

// Waits for process to end, closes it and returns its exit status.
DWORD waitForExit(HANDLE process);

#endif  // NODEDIFF_TESTS_TEST_UTIL_WIN32_H_
