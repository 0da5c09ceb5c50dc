// The exit statuses of a run, named once; -s tells them apart as diff and
// cmp do.
#ifndef NODEDIFF_RUN_EXIT_STATUS_H_
#define NODEDIFF_RUN_EXIT_STATUS_H_

enum ExitStatus : int {
  // A completed compare (under -s: one whose summary counts nothing but
  // expected differences), or the usage text that -? asks for.
  kStatusAlike = 0,
  // -s: a completed compare whose summary counts something a sysop must
  // look at.
  kStatusDiffer = 1,
  // -s: a fatal error. Without -s too: the usage text for an argument that
  // is no switch.
  kStatusTrouble = 2,
  // A fatal error without -s: the status the report has always ended with
  // there, which scripts written for it test.
  kStatusFailed = 1,
};

#endif  // NODEDIFF_RUN_EXIT_STATUS_H_
