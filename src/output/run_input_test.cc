// The one open of the files the run reads: which outcome each stream's file
// gives, at a first open and at a step's open again, where standard error
// goes after it, what the caller is left with when the name opens nothing,
// and which files the run writes are taken for one it reads.
#include "output/run_input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "output/output.h"
#include "test_util.h"

namespace {

TEST(RunInput, FileOfAStreamIsRefusedStandardOutputsFirstAndStandardErrorBarred) {
  TempDir dir;
  const std::string read = dir.file("PCBOARD.DAT");
  const std::string other = dir.file("REPORT.TXT");
  writeFile(read, "SYSOP\r\n");
  writeFile(other, "");
  const struct {
    const char* name;
    const std::string& out;  // the file standard output is taken for
    const std::string& err;  // and standard error
    InputStatus status;
    bool barred;  // standard error is barred from then on
  } cases[] = {
      {"standard output's file", read, other, InputStatus::kIsStdout, false},
      {"standard error's file", other, read, InputStatus::kIsStderr, true},
      // Its refusal must not go into the file it refuses either.
      {"both on one file (2>&1)", read, read, InputStatus::kIsStdout, true},
      {"neither", other, other, InputStatus::kOpened, false},
  };
  const InputOpen hows[] = {InputOpen::kFirst, InputOpen::kAgain};
  for (const auto& c : cases) {
    for (InputOpen how : hows) {
      SCOPED_TRACE(std::string(c.name) + (how == InputOpen::kFirst ? ", first open" : ", open again"));
      InputStatus status = InputStatus::kCantOpen;
      RunInput in;
      bool same = false;
      Captured got = captureOutput([&] {
        takeAsStream(kStdout, c.out);
        takeAsStream(kStderr, c.err);
        status = openRunInput(read.c_str(), how, &in);
        if (status == InputStatus::kOpened) {
          PlatformFileId id;
          int fd = platformOpenRead(read.c_str(), &id);
          same = fd >= 0 && platformSameFile(in.id, id);
          if (fd >= 0) platformClose(fd);
          platformClose(in.fd);
        }
        // Where standard error goes now: barred, it goes to standard output.
        errText("after\n");
      });
      EXPECT_EQ(status, c.status);
      if (c.status == InputStatus::kOpened) {
        EXPECT_GE(in.fd, 0);
        EXPECT_TRUE(same) << "the identity is not the file's";
      } else {
        EXPECT_EQ(in.fd, -1);
      }
      EXPECT_EQ(got.out, c.barred ? systemForm("after\n") : "");
      EXPECT_EQ(got.err, c.barred ? "" : systemForm("after\n"));
      EXPECT_EQ(readFile(read), "SYSOP\r\n");
    }
  }
}

TEST(RunInput, NameThatOpensNothingLeavesNoDescriptorToClose) {
  // A caller closes what it is given on every outcome but kCantOpen's
  // descriptor, which must not be one of the run's own.
  TempDir dir;
  const InputOpen hows[] = {InputOpen::kFirst, InputOpen::kAgain};
  for (InputOpen how : hows) {
    RunInput in;
    in.fd = 1;
    EXPECT_EQ(openRunInput(dir.file("missing").c_str(), how, &in), InputStatus::kCantOpen);
    EXPECT_EQ(in.fd, -1);
  }
}

TEST(RunInput, FileTheRunWritesIsARunInputUnderAnyOfItsNames) {
  // The known-good state against the configuration and the data file: a
  // hard link of one of them is that file; a name that opens nothing names
  // none.
  TempDir dir;
  writeFile(dir.file("nodediff.cfg"), "1:N1/PCBOARD.DAT\n");
  writeFile(dir.file("nodediff.dat"), "Format banner\n");
  writeFile(dir.file("other.sav"), "");
  std::filesystem::create_hard_link(dir.file("nodediff.dat"), dir.file("linked.sav"));
  const std::string config = dir.file("nodediff.cfg");
  const std::string data = dir.file("nodediff.dat");
  const std::string missing = dir.file("missing.dat");
  const struct {
    const char* name;
    const char* written;
    std::string first;
    std::string second;
    bool reads;
  } cases[] = {
      {"a hard link of the second name", "linked.sav", config, data, true},
      {"a hard link of the first name", "linked.sav", data, config, true},
      {"another file", "other.sav", config, data, false},
      {"neither, one name opening nothing", "linked.sav", config, missing, false},
      {"the second name itself", "nodediff.dat", missing, data, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformFileId id;
    int fd = platformOpenRead(dir.file(c.written).c_str(), &id);
    ASSERT_GE(fd, 0);
    platformClose(fd);
    const char* paths[] = {c.first.c_str(), c.second.c_str()};
    EXPECT_EQ(namesRunInput(id, paths, 2), c.reads);
  }
}

}  // namespace
