// The Debian package as a sysop gets it: CPack builds it from this build tree, dpkg-deb unpacks
// it into a scratch directory, and the door and boardtool run from there on a new board with
// a telnet caller, and on the demo board the package carries.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "support/door_process.h"
#include "support/host_text.h"
#include "support/loopback_socket.h"
#include "support/test_machine.h"

namespace {

std::string BuildDir() {
  const std::string binary = YAK_BINARY;
  return binary.substr(0, binary.find_last_of('/'));
}

class PackageTest : public yaktest::DoorTest {
 protected:
  yaktest::ChildResult Run(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::pair<std::string, std::string>>& env = {}, int input = -1) {
    return yaktest::RunBinary(program, args, env, 180, input);
  }

  // The one .deb in dir, or "".
  static std::string FindDeb(const std::string& dir) {
    std::string found;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".deb") == 0) found = dir + "/" + name;
      }
      closedir(d);
    }
    return found;
  }
};

TEST_F(PackageTest, TheUnpackedPackageRunsTheDoorAndBoardtool) {
  const std::string out = HostPathOf("package");
  auto cpack = Run("/usr/bin/cpack", {"-G", "DEB", "--config", BuildDir() + "/CPackConfig.cmake", "-B", out});
  ASSERT_EQ(cpack.exit_code, 0) << cpack.stdout_text << cpack.stderr_text;
  const std::string deb = FindDeb(out);
  ASSERT_FALSE(deb.empty()) << cpack.stdout_text;

  // The control file declares what the programs need from the system.
  auto fields = Run("/usr/bin/dpkg-deb", {"-f", deb, "Package", "Depends", "Section"});
  ASSERT_EQ(fields.exit_code, 0) << fields.stderr_text;
  EXPECT_NE(fields.stdout_text.find("Package: yakrank"), std::string::npos) << fields.stdout_text;
  for (const char* dependency : {"libncursesw6", "libtelnet", "libwebsockets", "libc6", "libstdc++6"})
    EXPECT_NE(fields.stdout_text.find(dependency), std::string::npos) << dependency << "\n" << fields.stdout_text;

  const std::string root = HostPathOf("root");
  auto unpack = Run("/usr/bin/dpkg-deb", {"-x", deb, root});
  ASSERT_EQ(unpack.exit_code, 0) << unpack.stderr_text;
  for (const char* file :
       {"usr/bin/yakrank", "usr/bin/boardtool", "usr/share/man/man1/yakrank.1.gz", "usr/share/man/man1/boardtool.1.gz",
        "usr/share/doc/yakrank/copyright", "usr/share/doc/yakrank/docs/sysop-guide.md",
        "usr/share/yakrank/demo/run-demo", "usr/share/yakrank/demo/users.txt"}) {
    EXPECT_TRUE(Exists(std::string("root/") + file)) << file;
  }
  const std::string bin = root + "/usr/bin";
  auto version = Run(bin + "/boardtool", {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.stdout_text.rfind("boardtool 1.", 0), 0u) << version.stdout_text;
  // The man pages are man pages.
  auto man = Run("/bin/sh", {"-c", "gzip -dc " + root + "/usr/share/man/man1/yakrank.1.gz | head -1"});
  EXPECT_EQ(man.stdout_text.rfind(".TH YAKRANK 1", 0), 0u) << man.stdout_text;

  // A new board from the packaged boardtool, a telnet caller on the packaged door.
  const std::string board = HostPathOf("board");
  ASSERT_EQ(Run(bin + "/boardtool", {"init", board}).exit_code, 0);
  ASSERT_EQ(Run(bin + "/boardtool", {"call", board, "1", "--time-on", machine.clock_start.substr(11, 8)}).exit_code, 0);
  const int port = yaktest::FreePort();
  yaktest::ChildProcess pid = yaktest::StartProgram({bin + "/yakrank", "1"},
                                                    {{"VELTOR", "C:\\"},
                                                     {"DOOR_DRIVES", "C=" + board},
                                                     {"DOOR_CLOCK", machine.clock_start},
                                                     {"DOOR_SCREEN", "none"},
                                                     {"DOOR_KEYBOARD", "none"},
                                                     {"DOOR_COM1", "telnet-listen:127.0.0.1:" + std::to_string(port)}},
                                                    HostPathOf("door.txt"));
  ASSERT_TRUE(pid.started());
  const int caller = yaktest::ConnectTo(port);
  ASSERT_GE(caller, 0) << ReadFile("door.txt");
  const std::string seen = yaktest::ReadUntil(caller, "Press any key");
  EXPECT_NE(seen.find("Ann Example"), std::string::npos) << seen;
  ASSERT_EQ(write(caller, "x", 1), 1);
  yaktest::ReadUntil(caller, "", 10000);
  close(caller);
  EXPECT_EQ(yaktest::WaitExit(pid), 0);

  // The demo board the package carries, run with the packaged programs on the PATH.
  WriteFile("key.txt", " ");
  const int key = open(HostPathOf("key.txt").c_str(), O_RDONLY);
  auto demo = Run("/bin/bash", {root + "/usr/share/yakrank/demo/run-demo"},
                  {{"PATH", bin + ":/usr/bin:/bin"},
                   {"DEMO_BOARD", HostPathOf("demo")},
                   {"DOOR_SCREEN", "dump:" + HostPathOf("screen.txt")},
                   {"DOOR_KEYBOARD", "fd:0"}},
                  key);
  close(key);
  EXPECT_EQ(demo.exit_code, 0) << demo.stdout_text << demo.stderr_text;
  EXPECT_NE(ReadFile("screen.txt").find("Zymrak"), std::string::npos) << ReadFile("screen.txt");

  // Every file the installed README links to is installed beside it.
  const std::string doc = root + "/usr/share/doc/yakrank/";
  const std::string readme = yaktest::ReadHostText(doc + "README.md");
  const std::regex link(R"(\]\(([^)#:]+)[)#])");
  int links = 0;
  for (std::sregex_iterator it(readme.begin(), readme.end(), link), end; it != end; ++it, ++links)
    EXPECT_EQ(access((doc + (*it)[1].str()).c_str(), R_OK), 0)
        << "the README links " << (*it)[1] << ", not in the package";
  EXPECT_GT(links, 0);

  // The installed demo writes nothing beside itself, whoever runs it (root can write there),
  // and its board goes away with it.
  const std::string installed_demo = root + "/usr/share/yakrank/demo";
  const int key2 = open(HostPathOf("key.txt").c_str(), O_RDONLY);
  auto again = Run("/bin/bash", {installed_demo + "/run-demo"},
                   {{"PATH", bin + ":/usr/bin:/bin"},
                    {"TMPDIR", HostPathOf("")},
                    {"DOOR_SCREEN", "dump:" + HostPathOf("screen2.txt")},
                    {"DOOR_KEYBOARD", "fd:0"}},
                   key2);
  close(key2);
  EXPECT_EQ(again.exit_code, 0) << again.stdout_text << again.stderr_text;
  EXPECT_NE(ReadFile("screen2.txt").find("Zymrak"), std::string::npos);
  EXPECT_FALSE(Exists("root/usr/share/yakrank/demo/board"));
  EXPECT_EQ(yaktest::ShellOutput("ls -d " + HostPathOf("") + "/yakrank-demo-* 2>/dev/null"), "");

  // A DEMO_BOARD that holds other files is refused and left as it was.
  yaktest::ShellOutput("mkdir -p " + HostPathOf("mine"));
  WriteFile("mine/notes.txt", "mine");
  auto refused = Run("/bin/bash", {installed_demo + "/run-demo"},
                     {{"PATH", bin + ":/usr/bin:/bin"}, {"DEMO_BOARD", HostPathOf("mine")}, {"DOOR_SCREEN", "none"}});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.stderr_text.find("DEMO_BOARD"), std::string::npos) << refused.stderr_text;
  EXPECT_EQ(ReadFile("mine/notes.txt"), "mine");
}

}  // namespace
