// What the end-to-end tests of the known-good state share: the names of
// the state file and its backup beside the installed program.
#ifndef NODEDIFF_TESTS_KNOWN_GOOD_TEST_H_
#define NODEDIFF_TESTS_KNOWN_GOOD_TEST_H_

#include <string>

#include "test_util.h"

// The state file beside kProgramName ("nodediff.sav"; "nodediff.SAV"
// beside nodediff.exe) and its backup, named as the configuration is.
inline std::string stateName() { return replaced(replaced(kConfigName, "cfg", "sav"), "CFG", "SAV"); }
inline std::string backupName() { return replaced(replaced(kConfigName, "cfg", "bak"), "CFG", "BAK"); }
// The log of kept states beside them ("nodediff.log"; "nodediff.LOG").
inline std::string logName() { return replaced(replaced(kConfigName, "cfg", "log"), "CFG", "LOG"); }

// text with "<nodediff.sav>", "<nodediff.bak>" and "<nodediff.log>" as those names.
inline std::string withStateNames(const std::string& text) {
  return replaced(replaced(replaced(text, "<nodediff.sav>", stateName()), "<nodediff.bak>", backupName()),
                  "<nodediff.log>", logName());
}

#endif  // NODEDIFF_TESTS_KNOWN_GOOD_TEST_H_
