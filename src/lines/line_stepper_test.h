// The fixture of the line stepper's tests: nodes installed in a scratch
// directory, loaded, and stepped.
#ifndef NODEDIFF_LINES_LINE_STEPPER_TEST_H_
#define NODEDIFF_LINES_LINE_STEPPER_TEST_H_

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lines/line_stepper.h"
#include "nodes/node_table.h"
#include "test_util.h"

// One letter per step: M match, X mismatch, S some ended, A all ended, F failed.
inline char letter(StepResult r) {
  switch (r) {
    case StepResult::kMatch: return 'M';
    case StepResult::kMismatch: return 'X';
    case StepResult::kAllEnded: return 'A';
    case StepResult::kSomeEnded: return 'S';
    case StepResult::kFailed: return 'F';
  }
  return '?';
}

class LineStepper : public testing::Test {
 protected:
  void TearDown() override { resetNodeTable(); }

  // Installs one PCBOARD.DAT per element of files and loads them.
  void install(const std::vector<std::string>& files, bool fastMode) {
    resetNodeTable();
    std::string config;
    for (size_t i = 0; i < files.size(); ++i) {
      std::string name = dir_.file("NODE" + std::to_string(i + 1) + "/PCBOARD.DAT");
      writeFile(name, files[i]);
      config += std::to_string(i + 1) + ":" + name + "\r\n";
    }
    writeFile(dir_.file("nodediff.cfg"), config);
    std::string cfg = dir_.file("nodediff.cfg");
    int status = 1;
    captureOutput([&] { status = loadNodeConfig(cfg.c_str(), fastMode); });
    ASSERT_EQ(status, 0);
  }

  // Steps to the end; returns the letters and, per step, every row's line
  // ("EOF" for a row that has ended).
  std::string run(bool fastMode, std::vector<std::string>* lines = nullptr) {
    std::string letters;
    captureOutput([&] {
      for (;;) {
        StepResult r = readNextLines(fastMode);
        letters += letter(r);
        if (r == StepResult::kAllEnded || r == StepResult::kFailed || letters.size() > 100) break;
        if (lines == nullptr) continue;
        std::string step;
        for (int i = 0; i < nodeTable.count; ++i) {
          const NodeEntry& row = nodeTable.rows[i];
          step += row.atEnd ? "EOF" : std::string(row.lineBuf, row.lineLen);
          step += "|";
        }
        lines->push_back(step);
      }
    });
    return letters;
  }

  // Steps once, makes the change, and steps on to the end.
  std::string stepAround(bool fastMode, const std::function<void()>& change, Captured* output) {
    std::string letters;
    *output = captureOutput([&] {
      letters += letter(readNextLines(fastMode));
      change();
      for (int i = 0; i < 5; ++i) {
        StepResult r = readNextLines(fastMode);
        letters += letter(r);
        if (r == StepResult::kAllEnded || r == StepResult::kFailed) break;
      }
    });
    return letters;
  }

  TempDir dir_;
};

#endif  // NODEDIFF_LINES_LINE_STEPPER_TEST_H_
