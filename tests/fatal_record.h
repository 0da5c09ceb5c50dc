// The record that ends the records of a failed run, as every test that
// reads one expects it.
#ifndef NODEDIFF_TESTS_FATAL_RECORD_H_
#define NODEDIFF_TESTS_FATAL_RECORD_H_

#include <string>

#include <nlohmann/json.hpp>

// {"type":"fatal","format":"nodediff","version":1,"message":...} for the
// message as standard error has it (without its line feed), with
// "reason":... after it when reason is not empty.
inline nlohmann::ordered_json fatalRecord(const std::string& message, const std::string& reason = "") {
  nlohmann::ordered_json r{{"type", "fatal"}, {"format", "nodediff"}, {"version", 1}, {"message", message}};
  if (!reason.empty()) r["reason"] = reason;
  return r;
}

#endif  // NODEDIFF_TESTS_FATAL_RECORD_H_
