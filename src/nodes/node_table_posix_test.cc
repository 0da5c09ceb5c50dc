// The load reads a node's file only under a name the system itself opens as
// that file, and never while standard output is one of the node files; a
// load that ends because standard output is a node file keeps no descriptor
// of that file open.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "nodes/node_table.h"
#include "nodes/node_table_test.h"
#include "output/output.h"
#include "test_util_posix.h"

namespace {

// Inside dir: n1/P and n2/P; d1/m1 -> ... -> m20 -> ../n1/P, a chain of 20
// links, and l1 -> ... -> l21 -> d1, one of 21.
class NodeIdentity : public testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir_.file("n1/P"), "one\r\n");
    writeFile(dir_.file("n2/P"), "two\r\n");
    makeLinkChains(dir_);
  }
  void TearDown() override {
    resetNodeTable();
  }

  struct Loaded {
    int status;
    Captured output;
  };
  Loaded load(const std::string& config) {
    resetNodeTable();
    writeFile(dir_.file("nodediff.cfg"), withDir(config, dir_.path));
    std::string path = dir_.file("nodediff.cfg");
    Loaded l;
    l.output = captureOutput([&] { l.status = loadListed(path.c_str(), false); });
    return l;
  }

  // Loads config with standard output appended to stdoutPath, as
  // "nodediff >> stdoutPath" runs. Returns the status; *err is what the
  // load wrote to standard error.
  int loadInto(const std::string& config, const std::string& stdoutPath, bool fastMode, std::string* err) {
    resetNodeTable();
    writeFile(dir_.file("nodediff.cfg"), withDir(config, dir_.path));
    std::string path = dir_.file("nodediff.cfg");
    int target = open(stdoutPath.c_str(), O_WRONLY | O_APPEND);
    EXPECT_GE(target, 0) << stdoutPath;
    std::optional<StdoutOn> on(target);
    close(target);
    testing::internal::CaptureStderr();
    outInit();
    // As the run has it: the banner waits in the buffer before the load,
    // held until the load has succeeded.
    outText("banner\n");
    outHold();
    int status = loadListed(path.c_str(), fastMode);
    if (status == 0) outRelease();
    outFlush();
    *err = testing::internal::GetCapturedStderr();
    on.reset();
    return status;
  }
  EnteredDir dir_;
};

struct RefusedName {
  const char* name;
  const char* canonical;  // as the message shows it
};

TEST_F(NodeIdentity, NameTheSystemRefusesIsNotReadUnderItsFoldedForm) {
  const RefusedName refused[] = {
      {"n1/P/../P", "<dir>/n1/P"},
      {"n1/P/../../n2/P", "<dir>/n2/P"},
      // 21 links and 20: the system follows 40 in a whole name.
      {"l1/m1", "<dir>/n1/P"},
  };
  for (const RefusedName& r : refused) {
    SCOPED_TRACE(r.name);
    Loaded l = load("1:n2/P\n2:" + std::string(r.name) + "\n");
    EXPECT_EQ(l.status, 1);
    EXPECT_EQ(l.output.out, withDir("    1 => <dir>/n2/P\n", dir_.path));
    EXPECT_EQ(l.output.err, withDir("Fatal error - can't open PCBOARD.DAT file - '" + std::string(r.canonical) + "'\n",
                                    dir_.path));
  }
}

TEST_F(NodeIdentity, NameTheSystemOpensIsListedAsBefore) {
  // 20 and 20 links, and 21 and 19: 40 in all.
  Loaded l = load("1:l2/m1\n2:l1/m2\n3:n2/../n1/P\n");
  EXPECT_EQ(l.status, 0);
  EXPECT_EQ(l.output.out, withDir("    1 => <dir>/n1/P\n    2 => <dir>/n1/P\n    3 => <dir>/n1/P\n\n", dir_.path));
  EXPECT_EQ(l.output.err, "");
}

TEST_F(NodeIdentity, StandardOutputThatIsANodeFileEndsTheLoadWritingNothing) {
  ASSERT_EQ(link(dir_.file("n2/P").c_str(), dir_.file("hard").c_str()), 0);
  for (bool fastMode : {false, true}) {
    // The file by any name: its own, or another link to it.
    for (const char* out : {"n2/P", "hard"}) {
      SCOPED_TRACE(std::string(fastMode ? "fast mode, " : "normal mode, ") + out);
      std::string err;
      int status = loadInto("1:n1/P\n2:./n2/P\n3:n1/P\n", dir_.file(out), fastMode, &err);
      EXPECT_EQ(status, 1);
      EXPECT_EQ(err, withDir("Fatal error - standard output is the PCBOARD.DAT file - '<dir>/n2/P'\n", dir_.path));
      EXPECT_EQ(readFile(dir_.file("n2/P")), "two\r\n");
    }
  }
}

TEST_F(NodeIdentity, InvalidFilenameThatFoldsIntoStandardOutputWritesNothingThere) {
  // Invalid filenames, each folding into n2/P, which is standard output: the
  // listing held so far does not go there.
  std::string dots;
  for (int i = 0; i < 3000; ++i) dots += "./";
  for (const std::string& name : {dots + "n2/P", "n9/" + std::string(300, 'p') + "/../../n2/P"}) {
    std::string err;
    EXPECT_EQ(loadInto("1:n1/P\n2:" + name + "\n", dir_.file("n2/P"), false, &err), 1);
    EXPECT_EQ(err, "Fatal error - invalid filename - '" + name + "'\n");
    EXPECT_EQ(readFile(dir_.file("n2/P")), "two\r\n") << name.substr(0, 20);
  }
  // Nor into any other file: a load that fails drops what it held.
  writeFile(dir_.file("report"), "");
  std::string err;
  EXPECT_EQ(loadInto("1:n1/P\n2:" + dots + "n2/P\n", dir_.file("report"), false, &err), 1);
  EXPECT_EQ(readFile(dir_.file("report")), "");
}

TEST_F(NodeIdentity, LongListingWaitsUntilTheLastNodeIsKnownNotToBeStandardOutput) {
  // Far more listing than the output buffer holds, before the node that
  // is standard output.
  const std::string deep = "n1/" + std::string(200, 'd');
  writeFile(dir_.file(deep + "/P"), "one\r\n");
  std::string config;
  for (int i = 1; i < kMaxNodes; ++i) config += std::to_string(i) + ":" + deep + "/P\n";
  config += "1000:n2/P\n";
  std::string err;
  EXPECT_EQ(loadInto(config, dir_.file("n2/P"), false, &err), 1);
  EXPECT_EQ(err, withDir("Fatal error - standard output is the PCBOARD.DAT file - '<dir>/n2/P'\n", dir_.path));
  EXPECT_EQ(readFile(dir_.file("n2/P")), "two\r\n");

  // Into any other file, the same listing is written in full.
  writeFile(dir_.file("report"), "");
  EXPECT_EQ(loadInto(config, dir_.file("report"), false, &err), 0);
  EXPECT_EQ(err, "");
  std::string listing = "banner\n";
  for (int i = 1; i < kMaxNodes; ++i) {
    std::string number = std::to_string(i);
    listing += std::string(5 - number.size(), ' ') + number + " => " + dir_.file(deep + "/P") + "\n";
  }
  listing += " 1000 => " + dir_.file("n2/P") + "\n\n";
  EXPECT_EQ(readFile(dir_.file("report")), listing);
}

// The descriptors open now, by number.
std::string openDescriptors() {
  std::string open;
  for (int fd = 0; fd < 1024; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) open += " " + std::to_string(fd);
  }
  return open;
}

TEST(NodeIdentityDescriptor, NodeFileThatIsStandardOutputIsClosed) {
  TempDir dir;
  writeFile(dir.file("n1/P"), "one\r\n");
  writeFile(dir.file("n2/P"), "two\r\n");
  // After a node whose file fast mode keeps open until the table is reset.
  writeFile(dir.file("nodediff.cfg"), "1:" + dir.file("n1/P") + "\n2:" + dir.file("n2/P") + "\n");
  const std::string config = dir.file("nodediff.cfg");
  for (bool fastMode : {false, true}) {
    SCOPED_TRACE(fastMode ? "fast mode" : "normal mode");
    resetNodeTable();
    int target = open(dir.file("n2/P").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(target, 0);
    std::optional<StdoutOn> on(target);
    close(target);
    testing::internal::CaptureStderr();
    const std::string before = openDescriptors();
    outInit();
    int status = loadListed(config.c_str(), fastMode);
    resetNodeTable();
    const std::string after = openDescriptors();
    std::string err = testing::internal::GetCapturedStderr();
    on.reset();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "Fatal error - standard output is the PCBOARD.DAT file - '" + dir.file("n2/P") + "'\n");
    EXPECT_EQ(after, before);
    EXPECT_EQ(readFile(dir.file("n2/P")), "two\r\n");
  }
}

}  // namespace
