// The door as a sysop meets it on a real terminal (tmux) and on the demo board: however the door
// ends, by a key, by the sysop's exit or by a signal, the terminal's settings are as they were
// before; and the demo board's chat keys show its chat screens.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_machine.h"
#include "support/tmux_server.h"

namespace {

class SysopTerminalTest : public yaktest::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    if (!yaktest::TmuxServer::Installed()) GTEST_SKIP() << "tmux is not installed";
    socket_name = "yak-ux-" + std::to_string(getpid());
    tmux.Use(socket_name);
    WriteUsers({{"Ada Lovelace", 7200, 1800}, {"Alan Turing", 600, 300}});
  }
  void TearDown() override {
    tmux.Stop();
    DoorTest::TearDown();
  }
  int Tmux(const std::string& args) { return tmux.Run(args); }
  std::string socket_name;
  yaktest::TmuxServer tmux;
};

TEST_F(SysopTerminalTest, TheTerminalComesBackAsItWasHoweverTheDoorEnds) {
  WriteBoard();
  struct Case {
    const char* how;
    const char* keys;  // empty: SIGTERM to the door
    const char* exit_code;
  } cases[] = {
      {"a key", "x", "0\n"},
      {"Ctrl-C, a key like any other", "C-c", "0\n"},
      {"the sysop's exit", "M-x", "100\n"},
      {"a signal", "", "143\n"},
  };
  const std::string first_socket = socket_name;
  int run = 0;
  for (const Case& c : cases) {
    // A server of its own for every case: a new session on a server that is still shutting
    // down can fail.
    tmux.Use(first_socket + "-" + std::to_string(++run));
    for (const char* f : {"before", "after", "pid", "exit-code", "screen.txt"}) std::remove(HostPathOf(f).c_str());
    // The pane's shell notes the terminal's settings, runs the door, and notes them again.
    const std::string command =
        "stty -g > " + HostPathOf("before") + "; env VELTOR='C:\\' DOOR_DRIVES='C=" + board_dir +
        "' DOOR_CLOCK=" + machine.clock_start + " DOOR_SCREEN=terminal DOOR_KEYBOARD=terminal TERM=xterm-256color " +
        YAK_BINARY + " 1 2>" + HostPathOf("stderr.txt") + " & echo \\$! > " + HostPathOf("pid") +
        "; wait \\$!; echo \\$? > " + HostPathOf("exit-code") + "; stty -g > " + HostPathOf("after") + "; sleep 30";
    ASSERT_EQ(Tmux("new-session -d -s door -x 80 -y 25 \"" + command + "\""), 0) << c.how;
    // The door is up when its league shows.
    ASSERT_TRUE(tmux.WaitForPane("gRAND tOTAL")) << c.how << ReadFile("stderr.txt");
    if (*c.keys) {
      Tmux(std::string("send-keys -t door ") + c.keys);
    } else {
      const int pid = std::atoi(WaitForFile("pid").c_str());
      ASSERT_GT(pid, 0) << c.how;
      kill(pid, SIGTERM);
    }
    EXPECT_EQ(WaitForFile("exit-code"), c.exit_code) << c.how << ReadFile("stderr.txt");
    const std::string after = WaitForFile("after");
    ASSERT_FALSE(after.empty()) << c.how;
    EXPECT_EQ(after, ReadFile("before")) << c.how;
  }
}

// The demo board as make demo builds it: the sysop's chat keys show the board's chat screens,
// and the end of the chat ends the door's wait. The split-screen chat clears the screen when it
// ends, so what it showed is read back from the capture file.
TEST_F(SysopTerminalTest, TheDemoBoardShowsItsChatScreens) {
  std::string binary = YAK_BINARY;
  const std::string build_dir = binary.substr(0, binary.find_last_of('/'));
  struct Case {
    const char* keys;
    const char* file;
    std::vector<std::string> shows;
  } cases[] = {
      {"{F1}hello{F1}",
       "screen.txt",
       {"The sysop breaks in for a chat.", "hello", "The chat is over; the door ends and you are back on the board."}},
      {"{F2}hello{F1}",
       "screen.txt",
       {"You paged the sysop, and here the sysop is.", "hello",
        "The chat is over; the door ends and you are back on the board."}},
      // Each typed character is placed on its own: the last of "hello" in the sysop's half.
      {"{Alt-Q}{F3}hello{F1}", "demo/LOGS/VELCAP.1", {"yAKRANK sPLIT cHAT", "Demo Sysop", "Demo Caller", "\x1B[2;6Ho"}},
  };
  for (const Case& c : cases) {
    std::remove(HostPathOf("screen.txt").c_str());
    WriteFile("keys.txt", c.keys);
    const int keys = open(HostPathOf("keys.txt").c_str(), O_RDONLY);
    auto r = yaktest::RunBinary("/bin/bash", {std::string(SOURCE_DIR) + "/demo/run-demo", build_dir},
                                {{"DEMO_BOARD", HostPathOf("demo")},
                                 {"DOOR_SCREEN", "dump:" + HostPathOf("screen.txt")},
                                 {"DOOR_KEYBOARD", "fd:0"}},
                                120, keys);
    close(keys);
    EXPECT_EQ(r.exit_code, 0) << c.keys << r.stdout_text << r.stderr_text;
    const std::string shown = ReadFile(c.file);
    for (const std::string& text : c.shows)
      EXPECT_NE(shown.find(text), std::string::npos) << c.keys << ": " << text << "\n" << shown;
  }
}

}  // namespace
