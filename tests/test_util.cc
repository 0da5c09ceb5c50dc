// The helpers that are the same on every system; test_util_posix.cc and
// test_util_win32.cc make directories and run programs.
#include "test_util.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "nodes/canonical_path.h"
#include "output/output.h"
#include "platform/platform.h"


// The "<date>" stays in the text, as systemForm has no rule for it. It matches what maskDate
// leaves in a run's output, so a test compares maskDate(out) with kBanner and what follows.
const std::string kBanner = systemForm(
    "\nNODEDIFF - Version " NODEDIFF_VERSION "   (supports PCBoard 15.21 and earlier)\n"
    "Copyright (C) 2026 the nodediff developers.  Free to use, copy and change.\n\n"
    "Use -? to view the help screen\n\n"
    "Date/time of compare run = <date>\n\n\n");

std::string TempDir::file(const std::string& name) const {
  std::string native = name;
  for (char& c : native) {
    if (c == '/') c = kSeparator;
  }
  return path + kSeparator + native;
}

// The TempDir base is constructed first, so path exists here, and before is taken ahead of the
// change of directory.
EnteredDir::EnteredDir() : before(std::filesystem::current_path()) { std::filesystem::current_path(path); }

// This body runs before ~TempDir, so the process has left the directory by the time it is removed.
EnteredDir::~EnteredDir() { std::filesystem::current_path(before); }

void writeFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed ASSERT returns from this function only: the caller goes on, with the test marked as
  // failed.
  ASSERT_TRUE(f.good()) << "cannot write " << path;
}

// A file that cannot be opened reads as "", the same as an empty one. Binary mode keeps CR LF as
// it is.
std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool wineFailedToStart(const RunResult& r, bool outputExpected) {
  if (!kWindows) return false;
  if (r.status == 127 && r.err.find("Inconsistency detected by ld.so") != std::string::npos) return true;
  return r.status == 1 && outputExpected && r.out.empty() && r.err.empty();
}

ScopedEnvironment::ScopedEnvironment(const char* variable, const char* value) : name(variable) {
  const char* old = std::getenv(variable);
  // Copied before set changes the variable, as getenv's pointer may not outlive that. saved stays
  // empty for an unset variable, which the destructor then removes again; one set to "" is
  // restored as "".
  if (old != nullptr) saved = old;
  set(value);
}

ScopedEnvironment::~ScopedEnvironment() { set(saved ? saved->c_str() : nullptr); }

void ScopedEnvironment::set(const char* value) const { setEnvironment(name.c_str(), value); }

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  // A line feed at the end adds no empty last line: "a\n\nb\n" gives "a", "", "b". A CR before the
  // line feed stays in the line.
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

std::string replaced(std::string text, std::string_view what, std::string_view with) {
  // The search resumes after the inserted text, so with may contain what. An empty what would
  // match forever.
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size()) {
    text.replace(at, what.size(), with);
  }
  return text;
}

std::string withDir(std::string text, const std::string& dir) {
  text = replaced(text, "<dir>", dir);
  // For "C:\\Temp\\x", "<drive>" becomes "c:" and "<rooted>" becomes "\\Temp\\x". For a dir
  // without a drive both placeholders stay as they are.
  if (dir.size() > 2 && dir[1] == ':') {
    text = replaced(text, "<drive>", std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(dir[0])))) + ":");
    text = replaced(text, "<rooted>", dir.substr(2));
  }
  return text;
}

std::string canonical(const std::string& path) {
  std::string c;
  return canonicalPath(path, &c) != 0 ? "<rejected>" : c;
}

void takeAsStream(int stream, const std::string& path) {
  PlatformFileId id;
  int fd = platformOpenRead(path.c_str(), &id);
  ASSERT_GE(fd, 0) << path;
  platformClose(fd);
  outSetStreamId(static_cast<PlatformStream>(stream), &id);
}

std::string maskDate(const std::string& out) {
  static const std::regex date(
      "Date/time of compare run = (Sun|Mon|Tue|Wed|Thu|Fri|Sat) "
      "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-3][0-9] "
      "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}(\r?\n)");
  // $3 puts back the line end that was found, LF or CR LF. A date of another shape stays unmasked,
  // so a comparison with kBanner fails.
  return std::regex_replace(out, date, "Date/time of compare run = <date>$3",
                            std::regex_constants::format_first_only);
}

std::string systemForm(std::string text, const std::string& dir) {
  text = replaced(text, "<nodediff.cfg>", kConfigName);
  text = replaced(text, "<nodediff.dat>", kDataName);
  for (size_t at = 0; (at = text.find("<dir>", at)) != std::string::npos;) {
    text.replace(at, 5, dir);
    // Skipping dir leaves its own characters alone; only the name after it is scanned for slashes.
    at += dir.size();
    for (size_t i = at; i < text.size() && text[i] != '\'' && text[i] != ' ' && text[i] != '\n'; ++i) {
      if (text[i] == '/') text[i] = kSeparator;
    }
  }
  // Line ends are converted last, as the scan above stops a name at '\n' and would take a CR for
  // part of it.
  if (kLineEnd != std::string_view("\n")) {
    std::string converted;
    for (char c : text) {
      if (c == '\n') converted += kLineEnd;
      else converted += c;
    }
    text = converted;
  }
  return text;
}

std::string firstDifference(const std::string& actual, const std::string& expected) {
  if (actual == expected) return "";
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  // at never exceeds either length, so substr cannot throw. For "abc" and "abcd" it is 3, shown as
  // '' and 'd'.
  return "lengths " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) +
         " (actual and expected), first difference at byte " + std::to_string(at) + ": '" + actual.substr(at, 20) +
         "' and '" + expected.substr(at, 20) + "'";
}
