// Run control: the run from banner to closing line.
#ifndef NODEDIFF_RUN_RUN_H_
#define NODEDIFF_RUN_RUN_H_

#include <string>

#include "platform/platform.h"
#include "run/exit_status.h"
#include "run/report_form.h"

struct RunOptions {
  bool allLines = false;  // -a: report matching lines too
  bool fastMode = false;  // -f: keep every node file open for the run
  bool summary = false;   // -s: the summary report, and an exit status that tells
  bool keep = false;      // -k: a summary run that keeps every node's lines as the known-good state
  // -j: kJson, what -s finds as JSON Lines; -m: kMonitor, one line for a
  // monitoring system (summary is set for both)
  ReportForm form = ReportForm::kText;
  const char* unknown = nullptr;  // the first argument that is not a switch, -? included
};

// The whole run. argv[0] is the program's own path when the system cannot
// tell it otherwise. Returns the ExitStatus of how it ended.
int runMain(int argc, char** argv);

// What parseArgs found; the caller shows the usage text for all but kArgsRead.
enum ArgsResult {
  kArgsRead = 0,     // every argument is a switch
  kArgsHelp = 1,     // the first argument that is not a switch is -?
  kArgsUnknown = 2,  // it is anything else: a typing error
  kArgsVersion = 3,  // the first argument is --version: nothing after it is read
};

// Reads the switches after argv[0], up to the first argument that is not
// one, into *options; that argument into options->unknown.
ArgsResult parseArgs(int argc, char** argv, RunOptions* options);

// The file beside the program that has the program's base name: the last
// three characters of a three-letter extension replaced by upperExt
// (NODEDIFF.EXE -> NODEDIFF.CFG), or "." and lowerExt appended to a name
// without one (nodediff -> nodediff.cfg).
std::string besideProgram(const std::string& ownPath, const char* upperExt, const char* lowerExt);

#endif  // NODEDIFF_RUN_RUN_H_
