// Helpers shared by the tests: scratch directories, files, and running the
// built program as a user would.
#ifndef NODEDIFF_TESTS_TEST_UTIL_H_
#define NODEDIFF_TESTS_TEST_UTIL_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What differs between the systems in names and output, set by
// test_util_posix.cc or test_util_win32.cc.
extern const bool kWindows;
extern const char kSeparator;            // between the parts of a name
extern const std::string_view kLineEnd;  // what the program writes for "\n"
extern const char kConfigName[];         // the configuration of kProgramName

// A fresh directory under TMPDIR (or /tmp; on Windows the directory of
// temporary files), removed with everything in it when the object goes. Its
// path is canonical, in the form the program lists names. When it cannot be
// made, the test stops there (an exception): it never goes on without one.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // path/name, every "/" of name as the system's separator.
  std::string file(const std::string& name) const;
  std::string path;
};

// Writes bytes to path, making the directories on the way. Fails the test on error.
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// The lines of text, each without its line feed.
std::vector<std::string> splitLines(const std::string& text);

// Writes bytes into the existing file path at offset, which may lie far
// beyond its end (the file system may keep the gap sparse).
void writeAt(const std::string& path, int64_t offset, const std::string& bytes);

// True when the file system under dir keeps a gap written past the end of a
// file off the disk, so a test may write at an offset of gigabytes.
bool holesAreFree(const std::string& dir);

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when killed by a signal
};

// True when a run of a program that a test started failed by wine's fault,
// not the program's, and is to be made once more: wine itself fails now and
// then, leaving the loader's complaint and status 127, or status 1 and no
// output at all where the program always writes some (about 1 run in
// 3,000). Never on a system that runs its programs itself. The one place of
// this rule for the programs the tests start; cmake/wine-run keeps it for
// the run of the test program itself.
bool wineFailedToStart(const RunResult& r, bool outputExpected);

// Runs program with args in directory cwd, standard input empty. stdoutPath,
// when not empty, is opened as standard output instead of a capture file
// ("-" leaves it closed, kWithStderr makes it standard error's capture: out
// then holds both, in the order written, and err is empty).
extern const char kWithStderr[];
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd, const std::string& stdoutPath = "");

// Runs program like runProgram with its standard output appended to the
// existing file stdoutPath, as "program >> stdoutPath" runs it, or on the
// null device for kNullDevice; standard error is captured, out stays
// empty. A program that writes more than maxSize bytes into the file is
// stopped there, as one that reads its report back would grow it without
// end.
extern const char kNullDevice[];
RunResult runAppending(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                       const std::string& stdoutPath, uint64_t maxSize);

// Runs an installed nodediff like runProgram, under the command named by the
// environment variable NODEDIFF_TEST_WRAPPER when it is set (for example
// "valgrind -q --error-exitcode=99").
RunResult runNodediff(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd, const std::string& stdoutPath = "");

// The name of the built program as installed by default: "nodediff", or
// "nodediff.exe" on Windows.
extern const char kProgramName[];

// Copies the built nodediff into dir under name, executable.
std::string installProgram(const std::string& dir, const std::string& name = kProgramName);

// text with every what replaced by with.
std::string replaced(std::string text, std::string_view what, std::string_view with);

// text with "<dir>" as dir; when dir begins with a drive ("C:\\..."),
// "<drive>" as that drive in lower case ("c:") and "<rooted>" as dir without
// its drive ("\\Users\\...").
std::string withDir(std::string text, const std::string& dir);

// canonicalPath's result for path, or "<rejected>".
std::string canonical(const std::string& path);

// Sets the environment variable name to value in this process, or removes
// it when value is null.
void setEnvironment(const char* name, const char* value);

// Replaces the date line's time stamp with "<date>" once it has the right shape.
std::string maskDate(const std::string& out);

// Expected output in the form the system's program writes it: every "\n" as
// the system's line end (CR LF on Windows), and each "<dir>" as dir. On
// Windows the name that follows "<dir>", up to a quote, a blank or a line
// end, has backslashes for slashes, and "<nodediff.cfg>" is the name of the
// configuration of the installed program ("nodediff.cfg"; "nodediff.CFG"
// beside nodediff.exe).
std::string systemForm(std::string text, const std::string& dir = "");

// The banner every run writes first, with the date masked, in system form.
extern const std::string kBanner;

// What the library wrote to standard output and standard error while fn ran.
struct Captured {
  std::string out;
  std::string err;
};
Captured captureOutput(const std::function<void()>& fn);

// From now on the program's output takes the file at path for stream's
// (kStdout or kStderr), by its identity, as if the stream had been sent
// there; inside captureOutput, which takes the streams' own first.
void takeAsStream(int stream, const std::string& path);

// For texts too long to print in a failed check: "" when actual is
// expected, else both lengths and the first byte where they part, with a few
// bytes of each from there.
std::string firstDifference(const std::string& actual, const std::string& expected);

#endif  // NODEDIFF_TESTS_TEST_UTIL_H_
