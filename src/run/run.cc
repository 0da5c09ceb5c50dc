#include "run/run.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>
#include <vector>

#include "nodes/canonical_path.h"
#include "nodes/node_table.h"
#include "output/messages.h"
#include "output/output.h"
#include "output/run_input.h"
#include "run/compare.h"
#include "run/describe.h"
#include "run/kept_log.h"
#include "run/known_good.h"
#include "run/report_form.h"

std::string besideProgram(const std::string& ownPath, const char* upperExt, const char* lowerExt) {
  size_t n = ownPath.size();
  bool hasExtension = n >= 4 && ownPath[n - 4] == '.' &&
                      ownPath.find_first_of("./\\", n - 3) == std::string::npos;
  if (hasExtension) return ownPath.substr(0, n - 3) + upperExt;
  return ownPath + "." + lowerExt;
}

ArgsResult parseArgs(int argc, char** argv, RunOptions* options) {
  // What packaging tools and sysops ask a program first; anywhere else it
  // is a typing error, as every other long switch is.
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) return kArgsVersion;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-a") == 0) {
      options->allLines = true;
    } else if (std::strcmp(argv[i], "-f") == 0) {
      options->fastMode = true;
    } else if (std::strcmp(argv[i], "-s") == 0) {
      options->summary = true;
    } else if (std::strcmp(argv[i], "-k") == 0) {
      options->keep = true;
      options->summary = true;
    } else if (std::strcmp(argv[i], "-j") == 0) {
      // The records are what -s finds: the same rules, checks and statuses.
      options->summary = true;
      options->form = ReportForm::kJson;
    } else if (std::strcmp(argv[i], "-m") == 0) {
      // A check that runs -s and tells its outcome as one line and a
      // plugin's status; of -j and -m the last one given is the form.
      options->summary = true;
      options->form = ReportForm::kMonitor;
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

// Ends a failed run, after its fatal message: the one place that does.
int failRun() {
  int status = reportFinish(fatalStatus);
  reportAbnormalEnd();
  return status;
}

// The exit status of a run that got this far with status, unless standard
// output could not be written: that fails the run.
int endRun(int status) {
  status = reportFinish(status);
  if (outFlush() == 0) return status;
  return failRun();
}

// The new state of a -k run while it is written, for outOfMemory to remove.
KnownGoodWriter* keeping = nullptr;

// True when id is a file the run reads: a node file, or the configuration
// or the data file, whose names are in inputs.
bool isReadFile(const PlatformFileId& id, const char* const (&inputs)[2]) {
  for (int i = 0; i < nodeTable.count; ++i) {
    if (platformSameFile(nodeTable.rows[i].fileId, id)) return true;
  }
  return namesRunInput(id, inputs, 2);
}

// The known-good state's files as the run finds them before the compare:
// the state, opened before anything of the run was written (state), taken
// when there is one, refused when it or (under -k) its backup or its log is
// a file the run reads, or when it has gone while they tell that it was
// kept. Returns 0 with *fd the open state or -1 for none, or 1 after a
// fatal message.
int takeState(const RunOptions& options, const std::string& statePath, const std::string& configPath,
              const std::string& dataPath, const RunInput& state, InputStatus opened, int* fd) {
  *fd = -1;
  const char* inputs[] = {configPath.c_str(), dataPath.c_str()};
  if (opened == InputStatus::kOpened && isReadFile(state.id, inputs)) {
    platformClose(state.fd);
    reportFatal(Fatal::kKnownGoodIsReadFile, statePath);
    return 1;
  }
  if (options.keep) {
    for (const std::string& kept : {knownGoodBackup(statePath), knownGoodLog(statePath)}) {
      PlatformFileId id;
      if (knownGoodBackupId(kept.c_str(), &id) == 0 && isReadFile(id, inputs)) {
        if (opened == InputStatus::kOpened) platformClose(state.fd);
        reportFatal(Fatal::kKnownGoodIsReadFile, kept);
        return 1;
      }
    }
    // A log that is the state or its backup (a link of either) would take
    // the entry into a state file, and lose it when the replace moves that
    // file on: the state is read, the backup becomes one to be read.
    // A link to a name of neither that no file has yet would create it.
    std::string logPath = knownGoodLog(statePath);
    std::string backupPath = knownGoodBackup(statePath);
    PlatformFileId logId, backupId;
    std::string linked, name;
    bool linkedToKept = platformLinkTarget(logPath, &linked) == 0 &&
                        ((platformCanonicalPath(statePath, &name) == 0 && name == linked) ||
                         (platformCanonicalPath(backupPath, &name) == 0 && name == linked));
    if (linkedToKept ||
        (knownGoodBackupId(logPath.c_str(), &logId) == 0 &&
         ((opened == InputStatus::kOpened && platformSameFile(logId, state.id)) ||
          (knownGoodBackupId(backupPath.c_str(), &backupId) == 0 && platformSameFile(logId, backupId))))) {
      if (opened == InputStatus::kOpened) platformClose(state.fd);
      reportFatal(Fatal::kKnownGoodIsReadFile, logPath);
      return 1;
    }
  }
  // No state kept yet: a link to a file not written yet included. But a
  // backup or a log tells that one was kept and has gone since: drift
  // checking must not go off unnoticed. Keeping a new one is the sysop's
  // own act.
  if (opened != InputStatus::kOpened) {
    if (platformErrno(state.error) == ENOENT) {
      if (options.keep || (!platformNameExists(knownGoodBackup(statePath).c_str()) &&
                           !platformNameExists(knownGoodLog(statePath).c_str()))) {
        return 0;
      }
      reportFatal(Fatal::kKnownGoodMissing, statePath);
      return 1;
    }
    reportFatalCause(Fatal::kCantReadKnownGood, statePath, state.error);
    return 1;
  }
  *fd = state.fd;
  return 0;
}

// A node number kept in the state whose entries now all failed to open is
// not gone: the check could not look at it, and says so on its own.
void dropUnopenedGone(std::vector<NodeChange>* changes) {
  std::erase_if(*changes, [](const NodeChange& c) {
    if (c.kind != NodeChangeKind::kGone) return false;
    for (int u = 0; u < nodeTable.unopenedCount; ++u) {
      if (nodeTable.unopened[u].node == c.node) return true;
    }
    return false;
  });
}

// Makes the new state the state file, with its entry in the log of kept
// states: the state flushed, the entry appended and flushed, the state
// replaced, the entry closed. now is the run's time (or null), log what the
// entry tells. Returns 0 once the state is in place, or 1 after a fatal
// message, the previous state in place.
int keepState(KnownGoodWriter* writer, const std::string& statePath, const LocalTime* now, const KeptLog& log) {
  if (int code = endKeeping(writer); code != 0) {
    keeping = nullptr;
    reportFatalCause(Fatal::kCantKeepKnownGood, statePath, code);
    return 1;
  }
  std::string user;
  platformUserName(&user);
  std::string entry;
  formatLogEntry(log, now, user, static_cast<uint64_t>(writer->nodes), writer->lastLine, &entry);
  // No state is kept that the log does not record.
  std::string logPath = knownGoodLog(statePath);
  KeptLogFile logFile;
  int error = 0;
  std::string reason;
  if (appendLogEntry(&logFile, logPath.c_str(), entry, &error) != 0) {
    keeping = nullptr;
    abandonKeeping(writer);
    platformErrorText(error, &reason);
    reportFatal(Fatal::kCantWriteKeptLog, logPath, reason);
    return 1;
  }
  int kept = finishKeeping(writer, statePath.c_str(), knownGoodBackup(statePath).c_str());
  keeping = nullptr;
  if (kept != 0) {
    platformErrorText(kept < 0 ? kept : platformLastError(), &reason);
    (void)closeLogEntry(&logFile, "  not kept - " + reason + "\n\n");
    reportFatalCause(Fatal::kCantKeepKnownGood, statePath, kept);
    return 1;
  }
  // The state is kept, and its entry says so: the empty line that closes
  // it only tells that no crash came between.
  (void)closeLogEntry(&logFile, "\n");
  return 0;
}

// The summary compare, with the known-good state read when there is one
// and kept under -k. now is the run's time, or null. Returns 0 with
// *status set as runSummaryCompare sets it and *kept once a state is kept,
// or 1 after a fatal message.
int runWithState(const RunOptions& options, const std::string& statePath,
                 const std::string& configPath, const std::string& dataPath, const RunInput& state,
                 InputStatus stateOpened, const LocalTime* now, int* status, bool* kept) {
  // The state is kept by node number.
  if (options.keep) {
    std::vector<ConfigProblem> problems;
    findConfigProblems(&problems);
    for (const ConfigProblem& p : problems) {
      if (p.kind != ConfigProblemKind::kNumberRepeated) continue;
      reportFatalNumbers(Fatal::kNumberRepeatedNotKept, p.number, static_cast<unsigned>(p.configLines.size()));
      return 1;
    }
  }
  MarkedLines marked;
  loadMarkedLines(dataPath.c_str(), &marked);
  // A state kept without the rules of the markers would be kept blind.
  if (options.keep && marked.error != 0) {
    reportFatalCause(Fatal::kCantReadDataFile, dataPath, marked.error);
    return 1;
  }
  int fd = -1;
  if (takeState(options, statePath, configPath, dataPath, state, stateOpened, &fd) != 0) return 1;
  KnownGoodReader* reader = fd >= 0 ? createKnownGoodReader() : nullptr;
  std::vector<NodeChange> changes;
  if (fd >= 0) {
    KeptStatus status = startReading(reader, fd, nodeTable.rows, nodeTable.count, &changes);
    if (status != KeptStatus::kOk) {
      // Why, before the reader that knows it goes.
      reportKeptStatus(status, reader, statePath.c_str());
      stopReading(reader);
      return 1;
    }
    dropUnopenedGone(&changes);
  }
  KnownGoodWriter writer;
  if (options.keep) {
    // Set first: memory that runs out while keeping starts leaves no new file.
    keeping = &writer;
    startKeeping(&writer, statePath.c_str(), nodeTable.rows, nodeTable.count);
  }
  KeptLog log;
  KnownGoodUse known{statePath.c_str(), reader, &changes, options.keep ? &writer : nullptr,
                     options.keep ? &log : nullptr};
  int compared = runSummaryCompare(dataPath.c_str(), &marked, options.allLines, options.fastMode, known, status);
  stopReading(reader);
  if (!options.keep) return compared;
  // The state is kept once the report that shows what it accepts is out.
  if (compared != 0 || outFlush() != 0) {
    keeping = nullptr;
    abandonKeeping(&writer);
    return 1;
  }
  if (keepState(&writer, statePath, now, log) != 0) return 1;
  *kept = true;
  reportKept(statePath, static_cast<uint64_t>(writer.nodes), writer.lastLine, knownGoodLog(statePath));
  *status = kStatusAlike;
  return 0;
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
  // A script tests the status for 1 or 2; a death by SIGPIPE would be
  // neither. A reader that has gone ends the run quietly all the same.
  platformFailWritesToBrokenPipe();
  // The version alone: no banner, no date.
  if (args == kArgsVersion) {
    outText("nodediff " NODEDIFF_VERSION "\n");
    return endRun(kStatusAlike);
  }
  if (options.summary) {
    fatalStatus = kStatusTrouble;
    reportFatalReasons();
  }

  LocalTime now;
  bool haveTime = platformLocalTime(&now) == 0;
  reportOpen(options.form, options.keep, haveTime ? &now : nullptr);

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
  // The known-good state is found as the configuration is: a link to
  // /var/lib names the file there, whether it has been kept yet or not.
  std::string statePath = besideProgram(canonical, "SAV", "sav");
  if (platformLinkTarget(statePath, &linked) == 0) statePath = std::move(linked);

  if (args != kArgsRead) {
    reportUsageError(args == kArgsHelp, options.unknown);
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
  if (dataOpened == InputStatus::kIsStdout || dataOpened == InputStatus::kIsStderr) {
    reportInputIsOutput(dataOpened, Fatal::kStdoutIsDataFile, dataPath);
    return failRun();
  }
  // The known-good state's files are known before the configuration loads,
  // while what the run has written is still held: a report appended to the
  // state would be read back as kept lines, a message of a load that fails
  // appended to the state, its backup or its log would damage them.
  RunInput state{-1, 0, {}};
  InputStatus stateOpened = InputStatus::kCantOpen;
  if (options.summary) {
    stateOpened = openKnownGood(statePath.c_str(), &state);
    if (stateOpened == InputStatus::kIsStdout || stateOpened == InputStatus::kIsStderr) {
      reportInputIsOutput(stateOpened, Fatal::kStdoutIsKnownGood, statePath);
      return failRun();
    }
    for (const std::string& kept : {knownGoodBackup(statePath), knownGoodLog(statePath)}) {
      InputStatus status = checkKeptFile(kept.c_str());
      if (status == InputStatus::kIsStdout || status == InputStatus::kIsStderr) {
        if (stateOpened == InputStatus::kOpened) platformClose(state.fd);
        reportInputIsOutput(status, Fatal::kStdoutIsKeptFile, kept, Fatal::kStderrIsKeptFile);
        return failRun();
      }
    }
  }
  // A summary goes on past a node that cannot be opened, and says so; a
  // state kept must be whole.
  if (loadNodeConfig(configPath.c_str(), options.fastMode, reportListedNode, options.summary && !options.keep) != 0) {
    return failRun();
  }
  reportListingEnd();
  outRelease();
  if (options.summary) reportStart();
  // A check of one node or none compares nothing, and must not pass for a
  // consistent installation.
  if (options.summary && nodeTable.count < 2) {
    reportFatalNumber(Fatal::kTooFewNodes, 2);
    return failRun();
  }
  // A listing that could not be written fails the run before the compare.
  if (outFailed()) return failRun();
  int status = kStatusAlike;
  bool kept = false;
  int compared = options.summary ? runWithState(options, statePath, configPath, dataPath, state, stateOpened,
                                                 haveTime ? &now : nullptr, &status, &kept)
                                 : runCompare(dataPath.c_str(), options.allLines, options.fastMode);
  if (compared != 0) return failRun();
  closeNodeStreams();
  reportClose();
  // Once the state is kept the status says so, whatever becomes of the
  // lines after it: a script that read 2 as "nothing kept" would keep again
  // and lose the backup.
  if (kept) {
    int finished = reportFinish(kStatusAlike);
    // A reader that has gone is told nothing, as ever.
    if (outFlush() != 0 && !outReaderGone() && outLossToReport()) {
      reportFatalCause(Fatal::kCantWriteStdout, {}, outFailCode());
    }
    return finished;
  }
  return endRun(status);
}

// Every allocation of the run but the node table's own buffers (which have
// messages of their own) ends here when memory runs out: the names, paths
// and strings it builds. Nothing is thrown, so this works even when not a
// byte is left, the first allocation of the run included.
[[noreturn]] void outOfMemory() {
  // The new state goes first; should its removal itself ask for memory,
  // the second call here leaves it.
  if (KnownGoodWriter* w = keeping; w != nullptr) {
    keeping = nullptr;
    abandonKeeping(w);
  }
  reportFatal(Fatal::kNoMemory);
  std::_Exit(failRun());
}

}  // namespace

int runMain(int argc, char** argv) {
  platformInit();
  std::set_new_handler(outOfMemory);
  return runStages(argc, argv);
}
