// The one open of every file that the run reads: the configuration, each
// node file (at the load and at every step), the data file (at the start,
// for every description and for its markers). Nothing of a run may reach a
// file it reads: a report appended to a node file would be read back as that
// node's lines and grow without end, one appended to the configuration or
// the data file would be read back as entries or descriptions by this run or
// the next. The rule is kept here, and only here: no reader opens its file by
// another route, and a new reader is one more call, with its own message for
// each outcome.
#ifndef NODEDIFF_OUTPUT_RUN_INPUT_H_
#define NODEDIFF_OUTPUT_RUN_INPUT_H_

#include <cstddef>

#include <string_view>

#include "output/messages.h"
#include "platform/platform.h"

// How the name is opened: first, with the checks of platformOpenRead, or
// again for the next step of the compare, with those of platformReopenRead.
enum class InputOpen { kFirst, kAgain };

enum class InputStatus {
  kOpened,     // open for reading
  kCantOpen,   // the name opens no regular file (or not the one asked for)
  kIsStdout,   // it is standard output's file
  kIsStderr,   // it is standard error's file, which is not standard output's
};

struct RunInput {
  int fd;             // open for reading after kOpened, else -1
  int error;          // after kCantOpen, the open's -errno: -ENOENT where
                      // the name names nothing yet
  PlatformFileId id;  // after kOpened: the file's identity, after a first
                      // open always, after another where standard output or
                      // standard error is a regular file; else unspecified
};

// Opens path, a file the run reads, as how says; when written is given,
// that name as written instead, and only when it is the file path names (as
// platformOpenReadSame does, with the checks of a first open; path is then
// its canonical name). A file that
// is standard output's or standard error's, by identity (platformSameFile:
// under any of its names, hard links included), is closed again at once,
// never read from, and reported as such, standard output's first: where
// both are one file (2>&1) the rule of standard output covers both.
// Standard error's file is barred for the rest of the run (errBar) before
// this returns; what to do with standard output is the caller's business.
// Anything else the open refuses is kCantOpen. in->fd is the caller's to
// close after kOpened. Standard output's and standard error's identities are
// those outInit took at the start (a stream that is no regular file has
// none, and no file is ever taken for it).
InputStatus openRunInput(const char* path, InputOpen how, RunInput* in, const char* written = nullptr);

// The fatal message for a file the run reads that openRunInput found to be
// one of the run's outputs (status kIsStdout or kIsStderr): standard
// output's with stdoutIs, which names it, once what is not yet written
// there is dropped and nothing more will be (outDiscard); standard error's
// with "standard error is a file the run reads", which goes where errBar
// sends it. The caller ends the run.
void reportInputIsOutput(InputStatus status, Fatal stdoutIs, std::string_view name,
                         Fatal stderrIs = Fatal::kStderrIsRunInput);

// The same rule for a file that -k writes beside the state (its backup, its
// log), which must not be one of the run's outputs either: the state is
// kept into it, or it is read as the record of what was kept. Looks path up
// as openRunInput does, standard error barred where it is that file, and
// closes it again: kIsStdout, kIsStderr, or kOpened (or kCantOpen, for a
// name that opens nothing yet) where it is neither.
InputStatus checkKeptFile(const char* path);

// True when id is the file that one of the n names in paths opens, by
// identity: for a file the run writes (the known-good state and its
// backup), which must be none that it reads. A name that opens nothing
// names no file the run reads.
bool namesRunInput(const PlatformFileId& id, const char* const* paths, size_t n);

#endif  // NODEDIFF_OUTPUT_RUN_INPUT_H_
