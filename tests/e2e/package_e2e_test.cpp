// The Debian package as a sysop gets it: CPack builds it from this build tree, dpkg-deb unpacks
// it into a scratch directory, and the door and boardtool run from there on a new board with
// a telnet caller, and on the demo board the package carries.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/door_process.h"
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
  for (const char* dependency : {"libncursesw6", "libtelnet", "libc6", "libstdc++6"})
    EXPECT_NE(fields.stdout_text.find(dependency), std::string::npos) << dependency << "\n" << fields.stdout_text;

  const std::string root = HostPathOf("root");
  auto unpack = Run("/usr/bin/dpkg-deb", {"-x", deb, root});
  ASSERT_EQ(unpack.exit_code, 0) << unpack.stderr_text;
  for (const char* file :
       {"usr/bin/yakrank", "usr/bin/boardtool", "usr/share/man/man1/yakrank.1.gz", "usr/share/man/man1/boardtool.1.gz",
        "usr/share/doc/yakrank/copyright", "usr/share/doc/yakrank/sysop-guide.md", "usr/share/yakrank/demo/run-demo",
        "usr/share/yakrank/demo/users.txt"}) {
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
}

}  // namespace
