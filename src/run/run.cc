#include "run/run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "nodes/canonical_path.h"
#include "nodes/node_table.h"
#include "output/json.h"
#include "output/messages.h"
#include "output/output.h"
#include "output/run_input.h"
#include "run/compare.h"
#include "run/findings.h"

RunTimeText formatRunTime(const LocalTime& t) {
  static const char kDays[] = "SunMonTueWedThuFriSat";
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  RunTimeText r;
  int weekday = t.weekday >= 0 && t.weekday < 7 ? t.weekday : 0;
  int month = t.month >= 0 && t.month < 12 ? t.month : 0;
  std::snprintf(r.text, sizeof r.text, "%.3s %.3s %02d %02d:%02d:%02d %04d", kDays + 3 * weekday,
                kMonths + 3 * month, t.day, t.hour, t.minute, t.second, t.year);
  return r;
}

std::string besideProgram(const std::string& ownPath, const char* upperExt, const char* lowerExt) {
  size_t n = ownPath.size();
  bool hasExtension = n >= 4 && ownPath[n - 4] == '.' &&
                      ownPath.find_first_of("./\\", n - 3) == std::string::npos;
  if (hasExtension) return ownPath.substr(0, n - 3) + upperExt;
  return ownPath + "." + lowerExt;
}

ArgsResult parseArgs(int argc, char** argv, RunOptions* options) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-a") == 0) {
      options->allLines = true;
    } else if (std::strcmp(argv[i], "-f") == 0) {
      options->fastMode = true;
    } else if (std::strcmp(argv[i], "-s") == 0) {
      options->summary = true;
    } else if (std::strcmp(argv[i], "-j") == 0) {
      // The records are what -s finds: the same rules, checks and statuses.
      options->summary = true;
      options->json = true;
    } else {
      options->unknown = argv[i];
      // "/?" is how a Windows user asks any program for help.
      bool help = std::strcmp(argv[i], "-?") == 0 || std::strcmp(argv[i], "/?") == 0;
      return help ? kArgsHelp : kArgsUnknown;
    }
  }
  return kArgsRead;
}

namespace {

// The exit status of a fatal error: kStatusFailed, or kStatusTrouble once -s
// is known to be given. Static, because memory may run out where nothing
// else can be reached.
int fatalStatus = kStatusFailed;

// NODEDIFF_VERSION comes from the build, which keeps the one copy of it.
void writeBanner(const LocalTime* now) {
  outText("\nNODEDIFF - Version " NODEDIFF_VERSION "   (supports PCBoard 15.21 and earlier)\n");
  outText("Copyright (C) 2026 the nodediff developers.  Free to use, copy and change.\n\n");
  outText("Use -? to view the help screen\n\n");
  outText("Date/time of compare run = ");
  outText(now != nullptr ? formatRunTime(*now).text : "(clock not available)");
  outText("\n\n\n");
}

// The exit status of a run that got this far with status, unless standard
// output could not be written: that fails the run.
int endRun(int status) {
  if (outFlush() == 0) return status;
  reportAbnormalEnd();
  return fatalStatus;
}

// Ends a failed run, after its fatal message: the one place that does.
int failRun() {
  reportAbnormalEnd();
  return fatalStatus;
}

// The run from the banner on; runMain adds what cannot be handled here.
int runStages(int argc, char** argv) {
  // The switches are read first, so that a fatal error before the point at
  // which they act ends with the status that -s asks for; reading them has
  // no effect of its own.
  // Standard output is known before anything is opened, which a closed
  // one would otherwise become.
  outInit();
  RunOptions options;
  ArgsResult args = parseArgs(argc, argv, &options);
  // A script tests the status of -s for 1 or 2; a death by SIGPIPE would be
  // neither. Without -s the report ends quietly there, as cat does.
  if (options.summary) {
    fatalStatus = kStatusTrouble;
    platformFailWritesToBrokenPipe();
  }

  LocalTime now;
  bool haveTime = platformLocalTime(&now) == 0;
  // Records for a program, from the first byte: no banner, no listing, no
  // text. A report for people shows PCBOARD.DAT's code page 437 as a UTF-8
  // terminal needs it; a file or a pipe gets its bytes as they are.
  ReportForm form = options.json ? ReportForm::kJson : ReportForm::kText;
  if (options.json) {
    jsonLinesStart();
  } else {
    outCp437ForTerminal();
    writeBanner(haveTime ? &now : nullptr);
  }

  std::string ownPath;
  std::string canonical;
  if (platformOwnPath(argc > 0 ? argv[0] : nullptr, &ownPath) != 0 || canonicalPath(ownPath, &canonical) != 0) {
    reportFatal(Fatal::kNoOwnPath);
    return failRun();
  }
  std::string dataPath = besideProgram(canonical, "DAT", "dat");
  std::string configPath = besideProgram(canonical, "CFG", "cfg");
  // An installed package keeps the configuration under /etc behind a link
  // beside the program: the file itself is named, so that a configuration not
  // yet written is reported where it has to be written.
  std::string linked;
  if (platformLinkTarget(configPath, &linked) == 0) configPath = std::move(linked);

  if (args != kArgsRead) {
    if (args == kArgsUnknown) reportUnknownSwitch(options.unknown);
    reportUsage(kFastModeNodeLimit);
    // A mistyped switch is trouble, as diff, cmp and grep tell it; a script
    // must not read the usage text as "all alike".
    return endRun(args == kArgsHelp ? kStatusAlike : kStatusTrouble);
  }

  // Until every file the run reads is known not to be standard output's,
  // nothing is written there: a run that fails before that (a broken
  // configuration, a missing node file) drops the banner and the listing
  // along with it.
  outHold();
  // A report appended to the data file would be read back as descriptions.
  RunInput data;
  InputStatus dataOpened = openRunInput(dataPath.c_str(), InputOpen::kFirst, &data);
  if (dataOpened == InputStatus::kOpened) platformClose(data.fd);
  if (dataOpened == InputStatus::kIsStdout) {
    outDiscard();
    reportFatal(Fatal::kStdoutIsDataFile, dataPath);
    return failRun();
  }
  if (dataOpened == InputStatus::kIsStderr) {
    reportFatal(Fatal::kStderrIsRunInput, dataPath);
    return failRun();
  }
  if (loadNodeConfig(configPath.c_str(), options.fastMode, !options.json) != 0) return failRun();
  outRelease();
  if (options.summary) reportStart(form, haveTime ? &now : nullptr);
  // A check of one node or none compares nothing, and must not pass for a
  // consistent installation.
  if (options.summary && nodeTable.count < 2) {
    reportFatalNumber(Fatal::kTooFewNodes, 2);
    return failRun();
  }
  // A listing that could not be written fails the run before the compare.
  if (outFailed()) return failRun();
  bool flagged = false;
  int compared = options.summary
                     ? runSummaryCompare(dataPath.c_str(), options.allLines, options.fastMode, form, &flagged)
                     : runCompare(dataPath.c_str(), options.allLines, options.fastMode);
  if (compared != 0) return failRun();
  closeNodeStreams();
  if (form == ReportForm::kText) outText("***  Compare completed  ***\n");
  return endRun(flagged ? kStatusDiffer : kStatusAlike);
}

// Every allocation of the run but the node table's own buffers (which have
// messages of their own) ends here when memory runs out: the names, paths
// and strings it builds. Nothing is thrown, so this works even when not a
// byte is left, the first allocation of the run included.
[[noreturn]] void outOfMemory() {
  reportFatal(Fatal::kNoMemory);
  std::_Exit(failRun());
}

}  // namespace

int runMain(int argc, char** argv) {
  platformInit();
  std::set_new_handler(outOfMemory);
  return runStages(argc, argv);
}
