// The program's two outputs. Standard output goes through one buffer, fully
// buffered when it is not a terminal and flushed at every line end when it
// is. Standard error is written at once, after standard output has been
// flushed, so that a combined capture (2>&1) keeps the order of the lines.
#ifndef NODEDIFF_OUTPUT_OUTPUT_H_
#define NODEDIFF_OUTPUT_OUTPUT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

// Chooses the buffering from what standard output is, and takes the
// identities of standard output and standard error. Call once, first,
// before the run opens anything: with standard output closed, the first
// file opened would take its descriptor.
void outInit();

// Standard output's and standard error's identities as outInit found them,
// or null for a stream that is no regular file (a pipe, a terminal, a
// device, closed): only a regular file can be a file the run reads.
const PlatformFileId* outFileId();
const PlatformFileId* errFileId();

// Takes id (null: none) as the identity of stream from now on, in place of
// what outInit found: a test makes any file the one that a stream is.
void outSetStreamId(PlatformStream stream, const PlatformFileId* id);

// Appends to standard output.
void outBytes(const char* p, size_t n);
inline void outText(std::string_view s) { outBytes(s.data(), s.size()); }

// From now on the text of PCBOARD.DAT and of the data file, which is code
// page 437, is written by outCp437 as a terminal that shows UTF-8 needs it,
// when standard output is such a terminal: each byte 0x80 to 0xFF as the
// UTF-8 of its code page 437 character. Standard output of any other kind
// gets the bytes as they are. outInit turns it off again.
void outCp437ForTerminal();

// From now on standard output takes records, and nothing else: every line
// feed written there goes as it is, on every system (a record format whose
// lines end in LF everywhere; on Windows "\n" is otherwise CR LF), and a
// message that errBar keeps from standard error goes nowhere, as the
// record written after it carries it. outInit turns it off again.
void outLineEndsAsWritten();

// From now on standard output takes the report alone: a message that errBar
// keeps from standard error goes nowhere, as the report carries it (-m's
// first line). outLineEndsAsWritten does this too; outInit turns it off
// again.
void outReportOnly();

// Appends text from a node file or the data file: as outBytes does, or
// with its bytes 0x80 to 0xFF converted after outCp437ForTerminal. A byte
// that the system cannot convert goes as it is.
void outCp437(const char* p, size_t n);
inline void outCp437Text(std::string_view s) { outCp437(s.data(), s.size()); }

// A node number as "%5u": unsigned, right-aligned in five columns.
void outNode(unsigned node);

// An unsigned number in decimal, as "%u".
void outNumber(uint64_t n);

// The one writer of numbers in decimal, for standard output and every text
// of standard error alike: writes n as "%u" at out, which holds
// kDecimalLength characters (as many as the largest n has), and returns how
// many it wrote.
constexpr size_t kDecimalLength = 20;
size_t writeDecimal(uint64_t n, char* out);

// The same, appended to *out.
void appendDecimal(uint64_t n, std::string* out);

// Writes out what is buffered. Returns 0, or 1 when standard output could not
// be written, now or at an earlier flush; after a failure nothing more is
// written there.
int outFlush();

// From outHold to outRelease nothing is written to standard output when it
// is a regular file, however much is appended: what is not yet known to be
// a file that may be written into waits in memory. A message on standard
// error while it waits drops it, so that a run that fails before it is
// known safe (running out of memory included) writes none of it. Standard
// output of any other kind, which is never such a file, is not held.
void outHold();
void outRelease();

// Drops everything not yet written, and writes nothing more to standard
// output for the rest of the run: for a standard output that must not be
// written into.
void outDiscard();

// True while what is appended now may still reach standard output: it has
// not been lost, nothing waits to be known safe (outHold), and it has not
// turned out to be a file the run must not write into (outDiscard).
bool outWritable();

// True once a write to standard output has failed.
bool outFailed();

// The negative code of the write to standard output that failed (as
// platformWrite gives it), or 0 while none has.
int outFailCode();

// True once standard output has been lost to a reader that went away (a
// pipe closed by its reader, as "| head" closes it): it has all it wanted,
// and the run ends without a word of it.
bool outReaderGone();

// True at the first call after a write to standard output has failed, false
// before and after it: the loss is reported once.
bool outLossToReport();

// From now on nothing is written to standard error: it has turned out to be
// a file the run reads. Its messages go to standard output instead, unless
// that must not be written into either, or takes records only
// (outLineEndsAsWritten); then nowhere.
void errBar();

// Flushes standard output (or drops what is held), then writes s to
// standard error, or where errBar sends it. A failure to write it is
// ignored: there is nowhere left to report it.
void errText(std::string_view s);

// Like errText for the n pieces of one line, without joining them first.
void errTexts(const std::string_view* parts, size_t n);

#endif  // NODEDIFF_OUTPUT_OUTPUT_H_
