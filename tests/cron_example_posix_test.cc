// The nightly check that the packages ship for /etc/cron.d: its one job run
// as cron runs it, by the shell the file names, with stand-ins for
// nodediff and mail on the PATH.
#include <sys/stat.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

struct CronFile {
  std::string shell = "/bin/sh";  // cron's, unless the file sets SHELL
  std::string path;               // the file's PATH
  std::string user;
  std::string command;            // as cron hands it to the shell
};

// Reads the file as cron reads a file of /etc/cron.d: comments, settings,
// and one job of five time fields, a user and a command.
CronFile readCron(const std::string& text) {
  CronFile cron;
  int jobs = 0;
  for (const std::string& line : splitLines(text)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    size_t equals = line.find('=');
    if (std::isalpha(static_cast<unsigned char>(line[0])) && equals != std::string::npos &&
        line.find_first_of(" \t") > equals) {
      std::string name = line.substr(0, equals);
      if (name == "SHELL") cron.shell = line.substr(equals + 1);
      if (name == "PATH") cron.path = line.substr(equals + 1);
      continue;
    }
    ++jobs;
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i < 5; ++i) fields >> field;
    fields >> cron.user >> std::ws;
    std::getline(fields, cron.command);
  }
  EXPECT_EQ(jobs, 1) << text;
  // cron ends the command at a % and hands on what follows as its input;
  // \% is a % of the command's own.
  std::string command;
  for (size_t i = 0; i < cron.command.size(); ++i) {
    if (cron.command[i] == '\\' && i + 1 < cron.command.size() && cron.command[i + 1] == '%') {
      command += '%';
      ++i;
      continue;
    }
    EXPECT_NE(cron.command[i], '%') << "cron would end the command here: " << cron.command.substr(0, i);
    command += cron.command[i];
  }
  cron.command = command;
  return cron;
}

void writeScript(const std::string& path, const std::string& text) {
  writeFile(path, "#!/bin/sh\n" + text);
  ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

// What the job did in one night: the mail it sent, if any.
struct Night {
  RunResult job;
  std::string nodediffArgs;  // one a line; "<not run>" when it was not
  std::vector<std::string> mailArgs;
  std::string mailText;
  bool mailed = false;
};

// The report of the stand-in: code page 437 beyond ASCII (0x9A is U with
// diaeresis), backslashes that an echo would take as escapes, a CR, and a
// line on standard error, as a fatal message comes.
const char kReport[] = "Line mismatch - line 29\r\n    1 => 'C:\\PCB\\MAIN\\USERS'\n    2 => 'M\x9aLLER\\n'\n";
const char kReportErr[] = "Fatal error - 100% sure\n";
const char kReportUtf8[] =
    "Line mismatch - line 29\r\n    1 => 'C:\\PCB\\MAIN\\USERS'\n    2 => 'M\xc3\x9cLLER\\n'\n"
    "Fatal error - 100% sure\n";

Night runNight(const CronFile& cron, int status) {
  TempDir dir;
  std::string bin = dir.file("bin");
  writeFile(dir.file("report"), kReport);
  writeFile(dir.file("report.err"), kReportErr);
  writeScript(bin + "/nodediff", "for a; do echo \"$a\"; done >'" + dir.file("nodediff.args") + "'\ncat '" +
                                     dir.file("report") + "'\ncat '" + dir.file("report.err") + "' >&2\nexit " +
                                     std::to_string(status) + "\n");
  writeScript(bin + "/mail", "for a; do echo \"$a\"; done >'" + dir.file("mail.args") + "'\ncat >'" +
                                 dir.file("mail.text") + "'\n");
  Night night;
  {
    ScopedEnvironment path("PATH", (bin + ":" + cron.path).c_str());
    night.job = run(cron.shell, {"-c", cron.command}, dir.path, {.unwrapped = true});
  }
  struct stat st;
  night.nodediffArgs = stat(dir.file("nodediff.args").c_str(), &st) == 0 ? readFile(dir.file("nodediff.args"))
                                                                          : "<not run>";
  night.mailed = stat(dir.file("mail.args").c_str(), &st) == 0;
  if (night.mailed) {
    night.mailArgs = splitLines(readFile(dir.file("mail.args")));
    night.mailText = readFile(dir.file("mail.text"));
  }
  return night;
}

// The value that follows option in args, or "<none>".
std::string optionValue(const std::vector<std::string>& args, const std::string& option) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == option) return args[i + 1];
  }
  return "<none>";
}

bool hasHeader(const std::vector<std::string>& args, const std::string& header) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "-a" && args[i + 1] == header) return true;
  }
  return false;
}

TEST(CronExample, MailsRootTheUtf8ReportOnStatus1And2EachWithItsSubjectAndNothingOn0) {
  CronFile cron = readCron(readFile(std::string(NODEDIFF_SOURCE_DIR) + "/packaging/nodediff.cron"));
  EXPECT_EQ(cron.user, "root");
  ASSERT_FALSE(cron.command.empty());
  ASSERT_FALSE(cron.path.empty()) << "the job names no PATH, and would find nodediff by cron's";

  // Status 0: nothing at all, not even output that cron would mail.
  Night alike = runNight(cron, 0);
  EXPECT_EQ(alike.nodediffArgs, "-s\n");
  EXPECT_FALSE(alike.mailed) << alike.mailText;
  EXPECT_EQ(alike.job.out, "");
  EXPECT_EQ(alike.job.err, "");

  std::string subjects[2];
  // Each subject tells the sysop what the night found, not only that it
  // differs from the other's.
  const char* const subjectOf[2] = {"nodediff: differences found", "nodediff: the compare failed"};
  for (int status : {1, 2}) {
    SCOPED_TRACE("status " + std::to_string(status));
    Night night = runNight(cron, status);
    EXPECT_EQ(night.nodediffArgs, "-s\n");
    ASSERT_TRUE(night.mailed) << night.job.err;
    EXPECT_EQ(night.job.out, "");
    EXPECT_EQ(night.job.err, "");
    // The report and its fatal message, in UTF-8, marked so.
    EXPECT_EQ(night.mailText, kReportUtf8);
    EXPECT_TRUE(hasHeader(night.mailArgs, "Content-Type: text/plain; charset=UTF-8"));
    EXPECT_TRUE(hasHeader(night.mailArgs, "MIME-Version: 1.0"));
    ASSERT_FALSE(night.mailArgs.empty());
    EXPECT_EQ(night.mailArgs.back(), "root");
    subjects[status - 1] = optionValue(night.mailArgs, "-s");
    EXPECT_EQ(subjects[status - 1], subjectOf[status - 1]);
  }
  EXPECT_NE(subjects[0], subjects[1]) << "status 1 and 2 must be told apart by the subject";
}

TEST(CronExample, ManualPageShowsTheJobLineOfTheFile) {
  std::string file = readFile(std::string(NODEDIFF_SOURCE_DIR) + "/packaging/nodediff.cron");
  std::string job;
  for (const std::string& line : splitLines(file)) {
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) job = line;
  }
  ASSERT_FALSE(job.empty());
  std::string manual = replaced(readFile(std::string(NODEDIFF_SOURCE_DIR) + "/doc/nodediff.1"), "\\-", "-");
  EXPECT_NE(manual.find("\n" + job + "\n"), std::string::npos) << job;
}

}  // namespace
