// The safe replace of a file as every system does it, for each system's
// tests (which fail its steps each in the system's own way).
#ifndef NODEDIFF_PLATFORM_PLATFORM_KEEP_TEST_H_
#define NODEDIFF_PLATFORM_PLATFORM_KEEP_TEST_H_

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "test_util.h"

// The names in dir.
inline std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// Keeps "new" as dir's s.sav, which holds "previous" (and s.bak "older")
// unless fresh. Returns what the keeping returned.
inline int keepNew(const TempDir& dir, bool fresh) {
  const std::string path = dir.file("s.sav");
  if (!fresh) {
    writeFile(path, "previous\n");
    writeFile(dir.file("s.bak"), "older\n");
  }
  std::string newPath;
  int fd = platformCreateBeside(path.c_str(), &newPath);
  if (fd < 0) return fd;
  EXPECT_EQ(newPath.rfind(path + ".", 0), 0u) << newPath;
  if (int code = platformWriteFile(fd, "new\n", 4); code != 0) {
    platformDiscardNew(fd, newPath.c_str());
    return code;
  }
  if (int code = platformFinishNew(fd, newPath.c_str()); code != 0) return code;
  return platformReplaceFile(newPath.c_str(), path.c_str(), dir.file("s.bak").c_str());
}

// Keeping makes the previous file the backup and leaves nothing else;
// without a previous file there is no backup.
inline void expectKeptWithThePreviousAsBackup() {
  TempDir dir;
  EXPECT_EQ(keepNew(dir, false), 0);
  EXPECT_EQ(readFile(dir.file("s.sav")), "new\n");
  EXPECT_EQ(readFile(dir.file("s.bak")), "previous\n");
  EXPECT_EQ(namesIn(dir.path), (std::set<std::string>{"s.bak", "s.sav"}));
  TempDir fresh;
  EXPECT_EQ(keepNew(fresh, true), 0);
  EXPECT_EQ(readFile(fresh.file("s.sav")), "new\n");
  EXPECT_EQ(namesIn(fresh.path), (std::set<std::string>{"s.sav"}));
}

#endif  // NODEDIFF_PLATFORM_PLATFORM_KEEP_TEST_H_
