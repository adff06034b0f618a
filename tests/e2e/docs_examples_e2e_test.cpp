// The worked examples of the README and the sysop's guide, run as a sysop runs them: each marked
// block is taken from the file itself (`<!-- example: NAME -->` before its fence), on a board
// from `boardtool init`, with only the board's folder, the port and the device put in for the
// ones the text names (/srv/bbs, 2323, /dev/ttyS0), and a caller on the line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/door_process.h"
#include "support/host_text.h"
#include "support/loopback_socket.h"
#include "support/tmux_server.h"

namespace {

const std::string kSource = SOURCE_DIR;

std::string BuildDir() {
  const std::string binary = YAK_BINARY;
  return binary.substr(0, binary.find_last_of('/'));
}

// The code block after `<!-- example: name -->` in a file of the sources.
std::string Example(const std::string& file, const std::string& name) {
  const std::string text = yaktest::ReadHostText(kSource + "/" + file);
  size_t marker = text.find("<!-- example: " + name + " -->");
  if (marker == std::string::npos) return "";
  size_t fence = text.find("```", marker);
  size_t start = text.find('\n', fence) + 1;
  size_t end = text.find("\n```", start);
  return text.substr(start, end - start + 1);
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A command line of a block without its trailing comment ("  # in a second terminal").
std::string WithoutComment(const std::string& line) {
  return std::regex_replace(line, std::regex(R"(\s{2,}#.*$)"), "");
}

void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << text;
  chmod(path.c_str(), mode);
}

// A shell command as a child of the test (ended with its process group whatever the test does),
// with descriptor 3 given to it when board_fd is set.
yaktest::ChildProcess ShellChild(const std::string& command, const std::vector<std::string>& env,
                                 const std::string& output, int board_fd = -1) {
  return yaktest::ForkChild([=] {
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(out, 1);
    dup2(out, 2);
    if (board_fd >= 0) dup2(board_fd, 3);
    for (int fd = 4; fd < 1024; ++fd) close(fd);
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    return 127;
  });
}

class DocsExample : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/yak-docs-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    home_ = dir;
    board_ = home_ + "/bbs";
    port_ = yaktest::FreePort();
    env_ = {"HOME=" + home_,
            "PATH=" + BuildDir() + ":" + std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin"), "TERM=xterm"};
  }
  void TearDown() override { std::system(("rm -rf '" + home_ + "'").c_str()); }

  // A block with the example board's folder and port put in.
  std::string Localised(const std::string& block) const {
    std::string text = ReplaceAll(block, "/srv/bbs", board_);
    return ReplaceAll(text, "2323", std::to_string(port_));
  }
  int Sh(const std::string& command) {
    yaktest::ChildProcess child = ShellChild(command, env_, home_ + "/sh.txt");
    return child.Wait(60);
  }
  void InitBoard() { ASSERT_EQ(Sh("boardtool init '" + board_ + "' >/dev/null"), 0) << Output(); }
  std::string Output() const { return yaktest::ReadHostText(home_ + "/sh.txt"); }
  // systemd-socket-activate has said on its output that it listens (within 20 s).
  bool ListenerListens() const {
    for (int waited_ms = 0; waited_ms < 20000; waited_ms += 10) {
      if (yaktest::ReadHostText(home_ + "/server.txt").find("Listening on") != std::string::npos) return true;
      usleep(10 * 1000);
    }
    return false;
  }

  // A caller on the port: the league arrives, a key ends it, the door's end closes the line or
  // gives it back (then what follows is the board's).
  std::string CallAndEnd(int fd) {
    std::string seen = yaktest::ReadUntil(fd, "rECORD", 20000);
    EXPECT_NE(seen.find("rECORD"), std::string::npos)
        << "the caller did not see the league: " << seen << "\nthe listener's output:\n"
        << yaktest::ReadHostText(home_ + "/server.txt") << "\nthe door's errors:\n"
        << yaktest::ReadHostText(board_ + "/LOGS/yakrank-errors.txt");
    yaktest::Send(fd, "\r");
    return seen + yaktest::ReadUntil(fd, "", 10000);
  }

  std::string home_, board_;
  int port_ = 0;
  std::vector<std::string> env_;
};

// README: a board of one's own, the door waiting for a telnet caller in one terminal, the
// system telnet client in a second, the sysop attached in a third, the league as HTML.
TEST_F(DocsExample, ReadmeBoardOfYourOwn) {
  if (!yaktest::TmuxServer::Installed()) GTEST_SKIP() << "tmux is not installed";
  const std::string block = Example("README.md", "board-of-your-own");
  ASSERT_FALSE(block.empty()) << "README.md lost its marked example";
  // The block's lines by what they run, in the order the README gives them.
  std::vector<std::string> lines;
  for (const std::string& line : yaktest::Lines(Localised(block)))
    if (!line.empty()) lines.push_back(WithoutComment(line));
  auto line_of = [&](const std::string& what) {
    for (const std::string& line : lines)
      if (line.find(what) != std::string::npos) return line;
    ADD_FAILURE() << "the README's example has no line with " << what << ":\n" << block;
    return std::string("false");
  };

  ASSERT_EQ(Sh(line_of("boardtool init")), 0) << Output();
  ASSERT_EQ(Sh(line_of("boardtool call")), 0) << Output();
  EXPECT_EQ(Sh(line_of("boardtool check")), 0) << Output();
  yaktest::TmuxServer tmux;
  tmux.Use("yak-docs-" + std::to_string(getpid()));
  std::string exports;
  for (const std::string& e : env_) exports += "export '" + e + "'\n";
  // Each terminal runs its command line, then says how it ended.
  auto window = [&](const std::string& name, const std::string& command) {
    WriteFile(home_ + "/" + name + ".sh", exports + command + "\necho \"ended with $?\"; sleep 600\n", 0755);
    return tmux.Run("new-session -d -x 80 -y 25 -s " + name + " 'sh " + home_ + "/" + name + ".sh'");
  };
  ASSERT_EQ(window("door", line_of(" yakrank 1")), 0);
  ASSERT_TRUE(tmux.WaitForPane("Waiting for a caller", "door")) << tmux.Pane("door");
  ASSERT_EQ(window("caller", line_of("telnet 127.0.0.1")), 0);
  EXPECT_TRUE(tmux.WaitForPane("cHAT rECORD", "caller")) << tmux.Pane("caller");
  EXPECT_TRUE(tmux.WaitForPane("cHAT rECORD", "door")) << tmux.Pane("door");
  ASSERT_EQ(window("viewer", line_of("boardtool attach")), 0);
  EXPECT_TRUE(tmux.WaitForPane("cHAT rECORD", "viewer"))
      << "the sysop's attach shows no league: " << tmux.Pane("viewer");
  tmux.Run("send-keys -t viewer C-] q");
  EXPECT_TRUE(tmux.WaitForPane("ended with 0", "viewer")) << tmux.Pane("viewer");
  tmux.Run("send-keys -t caller Enter");
  EXPECT_TRUE(tmux.WaitForPane("ended with 0", "door")) << tmux.Pane("door");
  EXPECT_TRUE(tmux.WaitForPane("Connection closed", "caller")) << tmux.Pane("caller");

  ASSERT_EQ(Sh("cd '" + home_ + "' && " + line_of("boardtool league")), 0) << Output();
  EXPECT_NE(yaktest::ReadHostText(home_ + "/league.html").find("<html"), std::string::npos);
}

// The guide: a board that passes the caller's socket on descriptor 3 to the door's script.
TEST_F(DocsExample, GuideSocketScript) {
  const std::string script = Example("docs/sysop-guide.md", "socket-script");
  ASSERT_FALSE(script.empty());
  InitBoard();
  WriteFile(home_ + "/yakrank.sh", Localised(script), 0755);
  ASSERT_EQ(Sh("boardtool call '" + board_ + "' 1 >/dev/null"), 0) << Output();
  yaktest::Connection line = yaktest::ConnectThroughBoard();
  yaktest::ChildProcess board = ShellChild(home_ + "/yakrank.sh 1", env_, home_ + "/door.txt", line.board);
  close(line.board);
  CallAndEnd(line.caller);
  EXPECT_EQ(board.Wait(), 0) << yaktest::ReadHostText(home_ + "/door.txt");
  close(line.caller);
}

// The guide's stand-in for a board in Python: the caller comes back to it after the door.
TEST_F(DocsExample, GuideBoardInPython) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  const std::string program = Example("docs/sysop-guide.md", "board-py");
  ASSERT_FALSE(program.empty());
  InitBoard();
  WriteFile(home_ + "/board.py", program);
  yaktest::ChildProcess board = ShellChild("python3 " + home_ + "/board.py '" + board_ + "' " + std::to_string(port_),
                                           env_, home_ + "/board.txt");
  int fd = yaktest::ConnectTo(port_);
  ASSERT_GE(fd, 0);
  const std::string seen = CallAndEnd(fd);
  EXPECT_NE(seen.find("Back at the board (the door ended with 0)"), std::string::npos) << seen;
  EXPECT_EQ(board.Wait(), 0) << yaktest::ReadHostText(home_ + "/board.txt");
  close(fd);
}

// The guide's test of a systemd socket unit by hand, and its inetd script under an inetd stand-in.
TEST_F(DocsExample, GuideSocketActivationAndInetd) {
  if (std::system("command -v systemd-socket-activate >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "systemd-socket-activate is not installed";
  InitBoard();
  const std::string by_hand = Example("docs/sysop-guide.md", "socket-activate");
  const std::string inetd_script = Example("docs/sysop-guide.md", "inetd-script");
  ASSERT_FALSE(by_hand.empty());
  ASSERT_FALSE(inetd_script.empty());
  WriteFile(home_ + "/yakrank-inetd.sh", Localised(inetd_script), 0755);
  const std::vector<std::string> commands = {Localised(by_hand), "systemd-socket-activate -l " + std::to_string(port_) +
                                                                     " --inetd -a " + home_ + "/yakrank-inetd.sh 1"};
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    yaktest::ChildProcess server = ShellChild(command, env_, home_ + "/server.txt");
    int fd = yaktest::ConnectTo(port_);
    ASSERT_GE(fd, 0) << yaktest::ReadHostText(home_ + "/server.txt");
    CallAndEnd(fd);
    close(fd);
    EXPECT_EQ(server.Wait(1), -1) << "the listener ended with the call: "
                                  << yaktest::ReadHostText(home_ + "/server.txt");
  }
}

// The guide's script for a caller on standard input and output, behind Debian's telnet server
// as the guide sets it up (inetd's part played by systemd-socket-activate), the caller at the
// system telnet client.
TEST_F(DocsExample, GuideStdioBehindATelnetServer) {
  if (access("/usr/sbin/telnetd", X_OK) != 0 || std::system("command -v systemd-socket-activate >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "telnetd (inetutils-telnetd) or systemd-socket-activate is not installed";
  if (!yaktest::TmuxServer::Installed()) GTEST_SKIP() << "tmux is not installed";
  const std::string script = Example("docs/sysop-guide.md", "stdio-script");
  ASSERT_FALSE(script.empty());
  InitBoard();
  WriteFile(home_ + "/yakrank-stdio.sh", Localised(script), 0755);
  // The telnet server runs its program with a PATH of its own: the built programs are put on it
  // here, where an installed package has them in /usr/bin.
  WriteFile(home_ + "/node1.sh",
            "#!/bin/sh\nexport PATH=" + BuildDir() + ":$PATH\nexec " + home_ + "/yakrank-stdio.sh 1\n", 0755);
  yaktest::ChildProcess server = ShellChild("systemd-socket-activate -l 127.0.0.1:" + std::to_string(port_) +
                                                " --inetd -a /usr/sbin/telnetd -h -E " + home_ + "/node1.sh",
                                            env_, home_ + "/server.txt");
  // The caller dials once the listener says it listens: a telnet started before is refused.
  ASSERT_TRUE(ListenerListens()) << yaktest::ReadHostText(home_ + "/server.txt");
  yaktest::TmuxServer tmux;
  tmux.Use("yak-docs-telnetd-" + std::to_string(getpid()));
  ASSERT_EQ(tmux.Run("new-session -d -x 80 -y 25 -s caller 'telnet 127.0.0.1 " + std::to_string(port_) +
                     "; echo telnet ended; sleep 600'"),
            0);
  EXPECT_TRUE(tmux.WaitForPane("cHAT rECORD", "caller"))
      << tmux.Pane("caller") << yaktest::ReadHostText(home_ + "/server.txt");
  tmux.Run("send-keys -t caller Enter");
  EXPECT_TRUE(tmux.WaitForPane("telnet ended", "caller")) << tmux.Pane("caller");
}

// The guide's serial modem line, on a socat pty pair standing for the modem.
TEST_F(DocsExample, GuideSerialModem) {
  if (std::system("command -v socat >/dev/null 2>&1") != 0) GTEST_SKIP() << "socat is not installed";
  const std::string line = Example("docs/sysop-guide.md", "serial-modem");
  ASSERT_FALSE(line.empty());
  InitBoard();
  ASSERT_EQ(Sh("boardtool call '" + board_ + "' 1 >/dev/null"), 0) << Output();
  const std::string door_side = home_ + "/ttyS0", caller_side = home_ + "/modem";
  yaktest::ChildProcess socat = ShellChild(
      "socat pty,raw,echo=0,link=" + door_side + " pty,raw,echo=0,link=" + caller_side, env_, home_ + "/socat.txt");
  for (int i = 0; i < 100 && access(caller_side.c_str(), F_OK) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  int fd = open(caller_side.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  yaktest::ChildProcess door =
      ShellChild(ReplaceAll(Localised(line), "/dev/ttyS0", door_side), env_, home_ + "/door.txt");
  std::string seen = yaktest::ReadUntil(fd, "rECORD", 20000);
  EXPECT_NE(seen.find("rECORD"), std::string::npos) << seen;
  EXPECT_EQ(write(fd, "\r", 1), 1);
  EXPECT_EQ(door.Wait(), 0) << yaktest::ReadHostText(home_ + "/door.txt");
  close(fd);
}

}  // namespace
