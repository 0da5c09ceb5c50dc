// nodediff installed the way a sysop installs it on POSIX systems, by
// cmake --install (the Windows program comes in its ZIP).
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

// The layout of any prefix: the program's nodediff.cfg is a relative link to
// etc/nodediff/nodediff.cfg, which no install ever writes.
TEST(Install, LinkOnPathFindsTheDataFileAndTheSysopsConfigurationInEtc) {
  namespace fs = std::filesystem;
  TempDir prefix;
  auto install = [&prefix] {
    RunResult r = run(NODEDIFF_CMAKE, {"--install", NODEDIFF_BUILD_DIR, "--prefix", prefix.path}, prefix.path,
                      {.unwrapped = true});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
  };
  install();

  std::string lib = prefix.file("lib/nodediff");
  std::string etc = prefix.file("etc/nodediff");
  EXPECT_EQ(fs::read_symlink(prefix.file("bin/nodediff")), "../lib/nodediff/nodediff");
  EXPECT_EQ(fs::read_symlink(lib + "/nodediff.cfg"), "../../etc/nodediff/nodediff.cfg");
  EXPECT_TRUE(fs::is_directory(etc));
  EXPECT_FALSE(fs::exists(fs::symlink_status(etc + "/nodediff.cfg")));
  // The known-good state lives in var/lib/nodediff, kept by the first -k.
  std::string var = prefix.file("var/lib/nodediff");
  EXPECT_EQ(fs::read_symlink(lib + "/nodediff.sav"), "../../var/lib/nodediff/nodediff.sav");
  EXPECT_TRUE(fs::is_directory(var));
  EXPECT_TRUE(fs::is_empty(var));
  // The state holds every node's passwords: its directory is its owner's
  // alone, also after an install that made it open to all.
  EXPECT_EQ(fs::status(var).permissions(), fs::perms::owner_all);
  fs::permissions(var, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  EXPECT_TRUE(fs::is_regular_file(prefix.file("share/doc/nodediff/examples/nodediff.cfg")));
  EXPECT_TRUE(fs::is_regular_file(prefix.file("share/doc/nodediff/examples/nodediff.cron")));
  EXPECT_TRUE(fs::is_regular_file(prefix.file("share/man/man1/nodediff.1.gz")));

  // Before the sysop has written it, the missing configuration is named where it belongs.
  TempDir bbs;
  RunResult none = run(prefix.file("bin/nodediff"), {}, bbs.path);
  EXPECT_EQ(none.err, "Fatal error - can't open configuration file - '" + etc + "/nodediff.cfg'\n" + kAbnormal);
  EXPECT_EQ(none.status, 1);

  const std::string cfg = "1:N1/PCBOARD.DAT\n2:N2/PCBOARD.DAT\n";
  writeFile(etc + "/nodediff.cfg", cfg);
  install();
  EXPECT_EQ(fs::status(var).permissions(), fs::perms::owner_all);
  EXPECT_EQ(readFile(etc + "/nodediff.cfg"), cfg);
  EXPECT_EQ(fs::read_symlink(lib + "/nodediff.cfg"), "../../etc/nodediff/nodediff.cfg");

  std::string dat91;
  for (int i = 1; i <= 91; ++i) dat91 += "same\r\n";
  writeFile(bbs.file("N1/PCBOARD.DAT"), dat91 + "1\r\n");
  writeFile(bbs.file("N2/PCBOARD.DAT"), dat91 + "2\r\n");
  RunResult r = run(prefix.file("bin/nodediff"), {}, bbs.path);
  std::string description92 = splitLines(readFile(std::string(NODEDIFF_SOURCE_DIR) + "/data/nodediff.dat"))[92 - 1];
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(maskDate(r.out), kBanner + ("    1 => " + bbs.file("N1/PCBOARD.DAT") + "\n    2 => " +
                                        bbs.file("N2/PCBOARD.DAT") + "\n\nLine mismatch - line 92\n                " +
                                        description92 + "\n    1 => '1'\n    2 => '2'\n\n***  Compare completed  ***\n"));
  RunResult k = run(prefix.file("bin/nodediff"), {"-k"}, bbs.path);
  EXPECT_EQ(k.status, 0) << k.err;
  EXPECT_NE(k.out.find("Known-good state kept - '" + var + "/nodediff.sav' - 2 nodes, 92 lines\n"), std::string::npos)
      << k.out;
  EXPECT_TRUE(fs::is_regular_file(var + "/nodediff.sav"));
  EXPECT_TRUE(fs::is_symlink(lib + "/nodediff.sav"));
}

// The lines a sysop copies into a monitoring system's configuration run, as
// root through sudo, exactly the command that the sudo line allows: a check
// that sudo refused would be UNKNOWN with sudo's words, not nodediff's.
TEST(Install, MonitoringExamplesRunTheCommandTheSudoLineAllows) {
  TempDir prefix;
  RunResult r = run(NODEDIFF_CMAKE, {"--install", NODEDIFF_BUILD_DIR, "--prefix", prefix.path}, prefix.path,
                    {.unwrapped = true});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string examples = prefix.file("share/doc/nodediff/examples/");
  // The one line of each that is no comment and names the program.
  auto commandLine = [&examples](const std::string& name) {
    std::string found;
    for (const std::string& line : splitLines(readFile(examples + name))) {
      if (line.empty() || line[0] == '#' || line.rfind("//", 0) == 0) continue;
      bool names = line.find("nodediff -m") != std::string::npos ||
                   line.find("\"/usr/bin/nodediff\"") != std::string::npos;
      if (!names) continue;
      EXPECT_EQ(found, "") << name << " runs more than one command";
      found = line;
    }
    return found;
  };
  // The program as the package installs it, on PATH.
  const std::string check = "/usr/bin/nodediff -m";
  EXPECT_EQ(commandLine("nodediff.sudoers"), "nagios ALL=(root) NOPASSWD: " + check);
  EXPECT_EQ(commandLine("nodediff-nrpe.cfg"), "command[check_nodediff]=/usr/bin/sudo -n " + check);
  EXPECT_EQ(commandLine("nodediff-nagios.cfg"), "    command_line    /usr/bin/sudo -n " + check);
  EXPECT_EQ(commandLine("nodediff-icinga2.conf"),
            "  command = [ \"/usr/bin/sudo\", \"-n\", \"/usr/bin/nodediff\", \"-m\" ]");
  // The Nagios service reaches the NRPE command by its name.
  EXPECT_NE(readFile(examples + "nodediff-nagios.cfg").find("-c check_nodediff\n"), std::string::npos);
}

// A sysop who wrote nodediff.cfg beside the program before it lived in etc keeps it.
TEST(Install, ConfigurationBesideTheProgramIsNotReplacedByTheLink) {
  TempDir prefix;
  std::string own = prefix.file("lib/nodediff/nodediff.cfg");
  writeFile(own, "1:/bbs/node1/PCBOARD.DAT\n");
  RunResult r = run(NODEDIFF_CMAKE, {"--install", NODEDIFF_BUILD_DIR, "--prefix", prefix.path}, prefix.path,
                      {.unwrapped = true});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(std::filesystem::is_symlink(own));
  EXPECT_EQ(readFile(own), "1:/bbs/node1/PCBOARD.DAT\n");
}

}  // namespace
