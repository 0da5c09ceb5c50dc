// The POSIX layer's opening of a name as written, the identity of files
// and of standard output, and the local time as TZ, read by the C library
// at every call, says.
#include "platform/platform.h"
#include "platform/platform_posix.h"
#include "platform/platform_keep_test.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "test_util_posix.h"

namespace {

// Inside dir:
//   n1/P, n2/P      two files
//   d1/m1 -> m2 -> ... -> m20 -> ../n1/P     a chain of 20 links
//   l1 -> l2 -> ... -> l21 -> d1            a chain of 21
//   fifo            a FIFO
class OpenReadSame : public testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir_.file("n1/P"), "one\n");
    writeFile(dir_.file("n2/P"), "two\n");
    makeLinkChains(dir_);
    ASSERT_EQ(mkfifo(dir_.file("fifo").c_str(), 0600), 0);
  }

  // What platformOpenReadSame gives for name and canonical: the errno of
  // its failure, or 0 when it opened the file.
  int error(const std::string& name, const std::string& canonical) {
    PlatformFileId id{};
    int fd = platformOpenReadSame(name.c_str(), canonical.c_str(), &id);
    if (fd < 0) return platformErrno(fd);
    platformClose(fd);
    return 0;
  }
  EnteredDir dir_;
};

TEST_F(OpenReadSame, NameTheSystemRefusesIsRefusedThoughItsFoldedFormOpens) {
  const std::string p1 = dir_.file("n1/P");
  EXPECT_EQ(error("n1/P/../P", p1), ENOTDIR);
  EXPECT_EQ(error("n1/P/../../n2/P", dir_.file("n2/P")), ENOTDIR);
  EXPECT_EQ(error("n1/P/", p1), ENOTDIR);
  // 21 and 20 links make 41: one more than the system follows in a name.
  EXPECT_EQ(error("l1/m1", p1), ELOOP);
}

TEST_F(OpenReadSame, NameTheSystemOpensAsTheCanonicalFileIsOpened) {
  const std::string p1 = dir_.file("n1/P");
  for (const char* name : {"n1/P", "./n1//P", "n2/../n1/P", "l2/m1", "l1/m2", "d1/m1"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(error(name, p1), 0);
  }
}

TEST_F(OpenReadSame, CanonicalNameOfAnotherFileOrOfNoneIsRefused) {
  EXPECT_EQ(error("n1/P", dir_.file("n2/P")), EXDEV);
  EXPECT_EQ(error("n1/P", dir_.file("n9/P")), EXDEV);
}

// Re-points the link at name to target when platformOpenReadSame has
// looked name up and not yet opened it, for the life of the object.
class RePointedAfterTheLookUp {
 public:
  RePointedAfterTheLookUp(const std::string& name, const std::string& target) {
    name_ = name;
    target_ = target;
    platformBetweenLookUpAndOpen = [](const char* opened) {
      if (name_ != opened) return;
      ++calls_;
      // Atomically, as a rename over it: the name always names something.
      std::filesystem::create_symlink(target_, name_ + ".new");
      std::filesystem::rename(name_ + ".new", name_);
    };
  }
  ~RePointedAfterTheLookUp() { platformBetweenLookUpAndOpen = nullptr; }
  int calls() const { return calls_; }

 private:
  static inline std::string name_, target_;
  static inline int calls_ = 0;
};

TEST_F(OpenReadSame, LinkRePointedBetweenTheLookUpAndTheOpenIsRefused) {
  std::filesystem::create_symlink("n1/P", "link");
  const std::string p1 = dir_.file("n1/P");
  EXPECT_EQ(error("link", p1), 0);
  RePointedAfterTheLookUp change("link", "n2/P");
  // Looked up, the link names n1/P, the file listed; opened, it names n2/P.
  EXPECT_EQ(error("link", p1), EXDEV);
  EXPECT_EQ(change.calls(), 1);
  EXPECT_EQ(std::filesystem::read_symlink("link"), "n2/P");
}

TEST_F(OpenReadSame, OnlyARegularFileIsOpened) {
  // A FIFO would wait for a writer if it were opened: it is refused first.
  EXPECT_EQ(error("fifo", dir_.file("fifo")), ENODEV);
  EXPECT_EQ(error("n1", dir_.file("n1")), EISDIR);
  EXPECT_EQ(error("n9/P", dir_.file("n9/P")), ENOENT);
}

// What a failed open says: the program's own refusals of a file that is
// there in its own words, the system's answers in the C library's, in the
// C locale, also where they share the errno of a refusal.
TEST_F(OpenReadSame, EveryRefusalSaysWhyAndTheSystemsAnswersAreItsOwn) {
  auto why = [](int code) {
    std::string text = "left over";
    platformErrorText(code, &text);
    return text;
  };
  PlatformFileId id{};
  EXPECT_EQ(why(platformOpenReadSame("fifo", dir_.file("fifo").c_str(), &id)), "not a regular file");
  EXPECT_EQ(why(platformOpenRead("fifo")), "not a regular file");
  EXPECT_EQ(why(platformOpenRead("/dev/null")), "not a regular file");
  EXPECT_EQ(why(platformOpenReadSame("n1", dir_.file("n1").c_str(), &id)), "Is a directory");
  EXPECT_EQ(why(platformOpenReadSame("n1/P", dir_.file("n2/P").c_str(), &id)), "not the file listed");
  EXPECT_EQ(why(platformOpenRead("n9/P")), "No such file or directory");
  EXPECT_EQ(why(platformOpenRead("n1/P/x")), "Not a directory");
  // The same errno from the system: a rename across file systems, a device
  // without its driver.
  EXPECT_EQ(why(-EXDEV), "Invalid cross-device link");
  EXPECT_EQ(why(-ENODEV), "No such device");
  EXPECT_EQ(why(-ENOSPC), "No space left on device");
  EXPECT_EQ(platformErrno(platformOpenRead("fifo")), ENODEV);
}

TEST_F(OpenReadSame, IdentityIsTheFilesUnderEveryName) {
  ASSERT_EQ(link(dir_.file("n1/P").c_str(), dir_.file("hard").c_str()), 0);
  PlatformFileId a{}, b{}, c{};
  int fa = platformOpenReadSame("n1/P", dir_.file("n1/P").c_str(), &a);
  int fb = platformOpenReadSame("hard", dir_.file("hard").c_str(), &b);
  int fc = platformOpenReadSame("n2/P", dir_.file("n2/P").c_str(), &c);
  ASSERT_GE(fa, 0);
  ASSERT_GE(fb, 0);
  ASSERT_GE(fc, 0);
  EXPECT_TRUE(platformSameFile(a, b));
  EXPECT_FALSE(platformSameFile(a, c));
  platformClose(fa);
  platformClose(fb);
  platformClose(fc);
}

TEST_F(OpenReadSame, StandardOutputHasAnIdentityOnlyAsARegularFile) {
  PlatformFileId file{};
  int fd = platformOpenReadSame("n1/P", dir_.file("n1/P").c_str(), &file);
  ASSERT_GE(fd, 0);
  platformClose(fd);

  int appending = open("n1/P", O_WRONLY | O_APPEND);
  ASSERT_GE(appending, 0);
  PlatformFileId out{};
  int status;
  {
    StdoutOn on(appending);
    status = platformStreamFileId(kStdout, &out);
  }
  // Standard error's identity is taken the same way.
  PlatformFileId err{};
  int savedErr = dup(2);
  dup2(appending, 2);
  int errStatus = platformStreamFileId(kStderr, &err);
  dup2(savedErr, 2);
  close(savedErr);
  close(appending);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(platformSameFile(out, file));
  EXPECT_EQ(errStatus, 0);
  EXPECT_TRUE(platformSameFile(err, file));

  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  int devNull = open("/dev/null", O_WRONLY);
  ASSERT_GE(devNull, 0);
  int onPipe, onNull;
  {
    StdoutOn on(pipeEnds[1]);
    onPipe = platformStreamFileId(kStdout, &out);
  }
  {
    StdoutOn on(devNull);
    onNull = platformStreamFileId(kStdout, &out);
  }
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  close(devNull);
  EXPECT_EQ(onPipe, 1);
  EXPECT_EQ(onNull, 1);
}

TEST(RunTime, LocalTimeHonoursTimeZone) {
  ScopedEnvironment tz("TZ", "UTC0");
  LocalTime utc{}, india{};
  for (int attempt = 0; attempt < 3; ++attempt) {
    tz.set("UTC0");
    ASSERT_EQ(platformLocalTime(&utc), 0);
    tz.set("IST-5:30");
    ASSERT_EQ(platformLocalTime(&india), 0);
    if (utc.second == india.second) break;  // no second ticked between the two
  }
  int minutes = (india.hour * 60 + india.minute) - (utc.hour * 60 + utc.minute);
  EXPECT_EQ((minutes + 24 * 60) % (24 * 60), 5 * 60 + 30);
}

TEST(NameToUtf8, ValidUtf8StaysEachOtherByteIsAReplacementCharacter) {
  const std::string r = "\xef\xbf\xbd";
  struct {
    const char* name;
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"ASCII and every length of a valid sequence", "/bbs/N\xc5\x93ud/\xe2\x95\x94/\xf0\x9f\x98\x80",
       "/bbs/N\xc5\x93ud/\xe2\x95\x94/\xf0\x9f\x98\x80"},
      {"the limits: U+0080, U+07FF, U+0800, U+FFFF, U+10000, U+10FFFF",
       "\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
       "\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
      {"code page 437 bytes", "Caf\x82 \xb0", "Caf" + r + " " + r},
      {"a lead byte cut short, at the end and before ASCII", "a\xe2\x95/\xc3", "a" + r + r + "/" + r},
      {"a continuation byte alone", "\x80\xbf", r + r},
      {"overlong forms", "\xc0\xaf\xc1\xbf\xe0\x80\xaf\xf0\x80\x80\xaf",
       r + r + r + r + r + r + r + r + r + r + r},
      {"surrogates", "\xed\xa0\x80\xed\x9f\xbf", r + r + r + "\xed\x9f\xbf"},
      {"beyond U+10FFFF, and bytes that never lead", "\xf4\x90\x80\x80\xf5\xff", r + r + r + r + r + r},
      {"a lead byte of beyond U+10FFFF before continuation bytes", "\xf5\x80\x80\x80", r + r + r + r},
      {"a lead byte where a continuation byte belongs, after the second", "\xe2\x82\xc3\xa9", r + r + "\xc3\xa9"},
  };
  for (const auto& c : cases) {
    std::string out = "left over";
    platformNameToUtf8(c.bytes, &out);
    EXPECT_EQ(out, c.utf8) << c.name;
  }
}

}  // namespace

namespace {

TEST(SafeReplace, PreviousFileBecomesTheBackupAndNothingElseIsLeft) { expectKeptWithThePreviousAsBackup(); }

}  // namespace
