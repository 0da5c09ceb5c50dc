// Helpers shared by the tests: scratch directories, files, and running the
// built program as a user would.
//
// Starting a program, on every system:
//   TempDir dir;
//   std::string program = installProgram(dir.path);
//   RunResult r = run(program, {"-a"}, dir.path);              // out and err captured
//   run(program, {}, dir.path, {.out = Launch::Out::kFile, .path = dir.file("report")});
//   run(program, {}, dir.path, {.out = Launch::Out::kAppend, .path = p, .maxFileSize = 4 << 20});
//   run(NODEDIFF_CMAKE, {"--install", ...}, cwd, {.unwrapped = true});  // not nodediff
// Every run has kMemoryLimit unless it sets its own; one that sets a limit
// valgrind cannot live with sets .unwrapped = true as well. On POSIX,
// startProgram and finishProgram (test_util_posix.h) start one that the
// test talks to while it runs (Out::kPipe).
#ifndef NODEDIFF_TESTS_TEST_UTIL_H_
#define NODEDIFF_TESTS_TEST_UTIL_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What differs between the systems in names and output, set by
// test_util_posix.cc or test_util_win32.cc.
extern const bool kWindows;
extern const char kSeparator;            // between the parts of a name
extern const std::string_view kLineEnd;  // what the program writes for "\n"
extern const char kConfigName[];         // the configuration of kProgramName
extern const char kDataName[];           // the data file of kProgramName

// The reason the program gives, as the system words it, where a node file
// is missing: a name whose directory is missing too (Windows tells the two
// apart), and a name in a directory that is there.
std::string noPathReason();
std::string noFileReason();
// The reason where standard output is closed (Launch::Out::kClosed).
std::string closedOutputReason();
// The reason where a name is a directory, the program's own words on every system.
inline constexpr char kIsDirectoryReason[] = "Is a directory";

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

// A TempDir that is the current directory for the object's life: the one
// before is the current directory again once it goes.
struct EnteredDir : TempDir {
  EnteredDir();
  ~EnteredDir();
  std::filesystem::path before;
};

// The last line of every failed run, and of every finished compare.
inline constexpr char kAbnormal[] = "***  Abnormal program end  ***\n";
inline constexpr char kCompleted[] = "***  Compare completed  ***\n";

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

// How a test starts a program: where its standard output goes, and the
// limits it runs under. Standard input is the null device, standard error
// a capture file, and nothing the test runner has open is inherited. Given
// with designated initialisers, the fields in this order.
struct Launch {
  enum class Out {
    kCapture,     // a file of the runner's own, read back into RunResult::out
    kWithStderr,  // the same file for standard error too, in the order written (err stays empty)
    kFile,        // the file path, created or emptied
    kAppend,      // the existing file path, appended to, as ">>" opens it
    kNull,        // the null device
    kClosed,      // no standard output at all; unwrapped, as the wrapper's own files would take descriptor 1
    kPipe,        // POSIX, startProgram only: a pipe whose read end the caller gets
  };
  Out out = Out::kCapture;
  std::string path;  // for kFile and kAppend
  // The most the program may write into a file: POSIX's RLIMIT_FSIZE; on
  // Windows the file of kAppend is watched and the program stopped (status
  // 99) once it is larger. None when 0.
  uint64_t maxFileSize = 0;
  // The program's address space (POSIX RLIMIT_AS) or committed memory (a
  // Windows job), in bytes: kMemoryLimit when 0, which a run under the
  // wrapper or AddressSanitizer goes without, as they need far more. A
  // limit of the test's own needs unwrapped.
  uint64_t maxAddressSpace = 0;
  int maxOpenFiles = 0;         // POSIX RLIMIT_NOFILE, unless 0
  unsigned alarmSeconds = 0;    // POSIX: SIGALRM ends the program after this many seconds, unless 0
  bool ignoreSigpipe = false;   // POSIX
  // The run is not made under NODEDIFF_TEST_WRAPPER (valgrind in CI): for a
  // program that is not nodediff, or a limit that valgrind cannot live
  // with (maxAddressSpace, maxOpenFiles).
  bool unwrapped = false;
  // POSIX: called in the started process in place of executing program
  // with args (for another argv[0], or a program run by its descriptor);
  // the descriptors of the test runner then stay open for it, and no
  // wrapper applies.
  std::function<void()> exec;
};

// What every program a test starts may take at most, unless its Launch
// says otherwise: a slip that makes the program loop while it allocates
// fails the test at once instead of taking the machine's memory.
constexpr uint64_t kMemoryLimit = uint64_t{1} << 30;

// Runs program with args in the directory cwd as how says, and waits for
// it to end. Under the command named by the environment variable
// NODEDIFF_TEST_WRAPPER when that is set (for example "valgrind -q
// --error-exitcode=99") unless how is unwrapped. out holds what went into
// the capture of kCapture and kWithStderr, and is empty otherwise.
RunResult run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
              const Launch& how = {});

// True when this build runs under AddressSanitizer, whose programs cannot
// live with a limit of their address space.
extern const bool kSanitized;

// True when the programs run by default hold to kMemoryLimit: not under
// AddressSanitizer, nor under wine, which takes a job's memory limit
// without keeping it (Windows keeps it).
extern const bool kMemoryLimitHolds;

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

// The environment variable name set to value (removed when value is null)
// in this process for the object's life, and as it was once it goes.
struct ScopedEnvironment {
  ScopedEnvironment(const char* name, const char* value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  void set(const char* value) const;
  std::string name;
  std::optional<std::string> saved;
};

// Replaces the date line's time stamp with "<date>" once it has the right shape.
std::string maskDate(const std::string& out);

// Expected output in the form the system's program writes it: every "\n" as
// the system's line end (CR LF on Windows), and each "<dir>" as dir. On
// Windows the name that follows "<dir>", up to a quote, a blank or a line
// end, has backslashes for slashes, and "<nodediff.cfg>" is the name of the
// configuration of the installed program ("nodediff.cfg"; "nodediff.CFG"
// beside nodediff.exe), "<nodediff.dat>" that of its data file.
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
