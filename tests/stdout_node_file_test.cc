// The built program with its report appended to a file, as
// "nodediff -a >> NODE1/PCBOARD.DAT" runs it: never into a node file, the
// data file or the configuration.
#include "stdout_node_file_test.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fatal_record.h"
#include "test_util.h"

namespace {

TEST_F(StdoutNodeFile, ReportAppendedToANodeFileIsRefusedAndTheFileKept) {
  // Node 2 spelled otherwise than its canonical name: the file is known by
  // what it is.
  configure("1:N1/PCBOARD.DAT\r\n2:./N1/../N2/PCBOARD.DAT\r\n");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-a"}, std::vector<std::string>{"-a", "-f"}}) {
    RunResult second = run(args, dir_.file("N2/PCBOARD.DAT"));
    EXPECT_EQ(second.status, 1) << args.size();
    EXPECT_EQ(second.err, refused("N2/PCBOARD.DAT")) << args.size();
    RunResult first = run(args, dir_.file("N1/PCBOARD.DAT"));
    EXPECT_EQ(first.status, 1) << args.size();
    EXPECT_EQ(first.err, refused("N1/PCBOARD.DAT")) << args.size();
    EXPECT_TRUE(unchanged("N1/PCBOARD.DAT", kNode1Dat));
    EXPECT_TRUE(unchanged("N2/PCBOARD.DAT", kNode2Dat));
  }
}

TEST_F(StdoutNodeFile, NothingOfALongListingReachesTheNodeFile) {
  // More listing than one buffer of output before the node that is the
  // report's file.
  const std::string deep = "N1/" + std::string(150, 'd');
  writeFile(dir_.file(deep + "/PCBOARD.DAT"), kNode1Dat);
  std::string config;
  for (int i = 1; i < 1000; ++i) config += std::to_string(i) + ":" + deep + "/PCBOARD.DAT\r\n";
  configure(config + "1000:N2/PCBOARD.DAT\r\n");
  RunResult r = run({"-a"}, dir_.file("N2/PCBOARD.DAT"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, refused("N2/PCBOARD.DAT"));
  EXPECT_TRUE(unchanged("N2/PCBOARD.DAT", kNode2Dat));
}

TEST_F(StdoutNodeFile, ALoadThatFailsBeforeReachingTheNodeFileWritesNothingIntoIt) {
  // The listing held so far is dropped by a fatal message; a node file the
  // load never reached is a node file all the same.
  std::string elevenNodes, thousandNodes;
  for (int i = 1; i <= 11; ++i) elevenNodes += std::to_string(i) + ":N1/PCBOARD.DAT\r\n";
  for (int i = 1; i <= 1000; ++i) thousandNodes += std::to_string(i) + ":N1/PCBOARD.DAT\r\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string config;
    std::string err;
  };
  const Case cases[] = {
      {"missing node", {"-a"}, "1:N1/PCBOARD.DAT\r\n2:N9/PCBOARD.DAT\r\n3:N2/PCBOARD.DAT\r\n",
       "Fatal error - can't open PCBOARD.DAT file - '<dir>/N9/PCBOARD.DAT'\n"},
      {"invalid line", {"-a"}, "1:N1/PCBOARD.DAT\r\n2 :N9/PCBOARD.DAT\r\n3:N2/PCBOARD.DAT\r\n",
       "Fatal error - invalid line in configuration file - line 2\n"},
      {"fast-mode limit", {"-f"}, elevenNodes + "12:N2/PCBOARD.DAT\r\n",
       "Fatal error - unable to use 'fast mode' with 10 or more nodes\n"},
      {"full table", {"-a"}, thousandNodes + "1001:N2/PCBOARD.DAT\r\n",
       "Fatal error - more than 1000 nodes in configuration file\n"},
      // Nothing after the failure is looked at: a node on the line of an
      // invalid entry, and one on the line after its colon.
      {"node after an invalid word on its line", {"-a"}, "1:N1/PCBOARD.DAT bogus 2:N2/PCBOARD.DAT\r\n",
       "Fatal error - invalid line in configuration file - line 1\n"},
      {"name on the line after its colon", {"-a"}, "1:N1/PCBOARD.DAT\r\n2:N9/PCBOARD.DAT\r\n3:\r\nN2/PCBOARD.DAT\r\n",
       "Fatal error - can't open PCBOARD.DAT file - '<dir>/N9/PCBOARD.DAT'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    configure(c.config);
    writeFile(dir_.file("N2/PCBOARD.DAT"), kNode2Dat);
    RunResult r = run(c.args, dir_.file("N2/PCBOARD.DAT"));
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, systemForm(c.err + kAbnormal, dir_.path)) << c.what;
    EXPECT_TRUE(unchanged("N2/PCBOARD.DAT", kNode2Dat)) << c.what;
  }
  // Nor into any other file: not even the banner.
  configure(cases[0].config);
  writeFile(dir_.file("N1/REPORT.TXT"), "");
  RunResult other = run({}, dir_.file("N1/REPORT.TXT"));
  EXPECT_EQ(other.status, 1);
  EXPECT_TRUE(unchanged("N1/REPORT.TXT", ""));
}

TEST_F(StdoutNodeFile, ReportAppendedToAnotherFileOrTheNullDeviceIsUnchanged) {
  configure("1:N1/PCBOARD.DAT\r\n2:N2/PCBOARD.DAT\r\n");
  writeFile(dir_.file("N1/REPORT.TXT"), "earlier\r\n");
  RunResult r = run({}, dir_.file("N1/REPORT.TXT"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::string report = readFile(dir_.file("N1/REPORT.TXT"));
  ASSERT_EQ(report.substr(0, 9), "earlier\r\n");
  EXPECT_EQ(maskDate(report.substr(9)),
            kBanner + systemForm("    1 => <dir>/N1/PCBOARD.DAT\n    2 => <dir>/N2/PCBOARD.DAT\n\n"
                                 "Line mismatch - line 2\n                << can't open data file >>\n"
                                 "    1 => 'COM1:'\n    2 => 'COM2:'\n\n***  Compare completed  ***\n",
                                 dir_.path));

  RunResult toNull = ::run(program_, {}, dir_.path, {.out = Launch::Out::kNull});
  EXPECT_EQ(toNull.status, 0);
  EXPECT_EQ(toNull.err, "");
  EXPECT_TRUE(unchanged("N1/PCBOARD.DAT", kNode1Dat));
}

TEST_F(StdoutNodeFile, ReportAppendedToTheDataFileOrTheConfigurationIsRefusedBeforeAnythingIsWritten) {
  // The data file's name is the configuration's, with its own extension.
  const std::string config = kConfigName;
  const std::string data = config.substr(0, config.size() - 3) + (config.ends_with("CFG") ? "DAT" : "dat");
  const std::string configText = "1:N1/PCBOARD.DAT\r\n2:N2/PCBOARD.DAT\r\n";
  const std::string dataText = "Sysop's name\r\nSerial port (differs per node)\r\n";
  struct Case {
    const char* what;
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {"data file", data, "Fatal error - standard output is the data file - '<dir>/" + data + "'\n"},
      {"configuration", config, "Fatal error - standard output is the configuration file - '<dir>/" + config + "'\n"},
  };
  for (const Case& c : cases) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"-s", "-a"}}) {
      SCOPED_TRACE(std::string(c.what) + (args.empty() ? "" : " with -s"));
      configure(configText);
      writeFile(dir_.file(data), dataText);
      RunResult r = run(args, dir_.file(c.file));
      EXPECT_EQ(r.status, args.empty() ? 1 : 2);
      EXPECT_EQ(r.err, systemForm(c.message + kAbnormal, dir_.path));
      EXPECT_TRUE(unchanged(config, configText));
      EXPECT_TRUE(unchanged(data, dataText));
    }
  }
}

TEST_F(StdoutNodeFile, HeldListingLargerThanTheOutputBufferIsWrittenWholeBeforeTheFirstBlock) {
  // The listing, held until the last node is known, outgrows standard
  // output's buffer of 64 KiB. The directory's length is chosen so that the
  // buffer has room left for the start of the first block when the listing
  // no longer fits it: a block that went into the room would come out before
  // the rest of the listing.
  constexpr size_t kBuffer = 64 * 1024;
  const size_t banner = kBanner.size() - std::string("<date>").size() + std::string("Thu Mar 02 09:05:07 1995").size() -
                        (kWindows ? 8 : 0);  // the buffer holds LF where Windows writes CR LF
  std::string deep;
  for (size_t length = 100;; ++length) {
    deep = std::string(length, 'd');
    size_t line = 5 + 4 + dir_.file(deep + "/PCBOARD.DAT").size() + 1;
    size_t room = (kBuffer - banner) % line;
    if (room >= 32 && (kBuffer - banner) / line < 999) break;
  }
  writeFile(dir_.file(deep + "/PCBOARD.DAT"), kNode1Dat);
  std::string config, listing, block = "Line mismatch - line 2\n                << can't open data file >>\n";
  for (int i = 1; i <= 1000; ++i) {
    std::string node = i < 1000 ? deep + "/PCBOARD.DAT" : "N2/PCBOARD.DAT";
    config += std::to_string(i) + ":" + node + "\r\n";
    std::string number = std::to_string(i);
    std::string padded = std::string(5 - number.size(), ' ') + number;
    listing += padded + " => <dir>/" + node + "\n";
    block += padded + (i < 1000 ? " => 'COM1:'\n" : " => 'COM2:'\n");
  }
  configure(config);
  writeFile(dir_.file("REPORT.TXT"), "");
  RunResult r = run({}, dir_.file("REPORT.TXT"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(firstDifference(maskDate(readFile(dir_.file("REPORT.TXT"))),
                            kBanner + systemForm(listing + "\n" + block + "\n" + kCompleted, dir_.path)),
            "");
}

TEST_F(StdoutNodeFile, StandardErrorOnAFileTheRunReadsGetsNothing) {
  // "nodediff 2>> N1/PCBOARD.DAT" with a missing node file, or 2>> the
  // configuration or the data file: the message goes to standard output,
  // which a load that fails has written nothing else to. Under -j standard
  // output takes records only: the fatal record carries the message; under
  // -m its one line does.
  const std::string config = kConfigName;
  const std::string data = config.substr(0, config.size() - 3) + (config.ends_with("CFG") ? "DAT" : "dat");
  const std::string configText = "1:N1/PCBOARD.DAT\r\n2:N9/PCBOARD.DAT\r\n";
  writeFile(dir_.file(data), "Sysop's name\r\n");
  struct Case {
    std::string file;
    std::vector<std::string> args;
    int status;
    bool records;
    bool line = false;
  };
  const Case cases[] = {{"N1/PCBOARD.DAT", {}, 1, false},
                        {config, {"-s"}, 2, false},
                        {data, {"-a"}, 1, false},
                        {"N1/PCBOARD.DAT", {"-j"}, 2, true},
                        {"N1/PCBOARD.DAT", {"-m"}, 3, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    configure(configText);
    std::string before = readFile(dir_.file(c.file));
    RunResult r = runWithStderrInto(program_, c.args, dir_.path, dir_.file(c.file));
    EXPECT_EQ(r.status, c.status);
    std::string message = "Fatal error - standard error is a file the run reads - '" + dir_.file(c.file) + "'";
    std::string record = fatalRecord(message).dump() + "\n";
    EXPECT_EQ(r.out, c.records ? record
                     : c.line  ? systemForm("NODEDIFF UNKNOWN - " + message + "\n")
                               : systemForm(message + "\n" + kAbnormal));
    EXPECT_TRUE(unchanged(c.file, before));
    // Standard output no regular file: standard error's identity is still asked for.
    r = runWithStderrInto(program_, c.args, dir_.path, dir_.file(c.file), true);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(unchanged(c.file, before));
  }
}

}  // namespace
