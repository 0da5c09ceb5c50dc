// What the tests of the records share: the records a function writes.
#ifndef NODEDIFF_OUTPUT_JSON_TEST_H_
#define NODEDIFF_OUTPUT_JSON_TEST_H_

#include <functional>
#include <string>

#include "output/json.h"
#include "output/messages.h"
#include "test_util.h"

// What fn writes to standard output with records on.
inline std::string recordsOf(const std::function<void()>& fn) {
  std::string out = captureOutput([&] {
                      jsonLinesStart();
                      setFatalRecordWriter(jsonFatal);
                      fn();
                    }).out;
  setFatalRecordWriter(nullptr);
  return out;
}

#endif  // NODEDIFF_OUTPUT_JSON_TEST_H_
