// Every end of the door in the journal: a headless door (standard error a pipe, as systemd's
// journal or inetd's log takes it) writes one line at its end naming the node, the caller, how
// the call ended and the exit code, however it ends; a door whose local screen is the terminal
// that standard error goes to writes none there. The trace names the node in every line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/door_process.h"
#include "support/host_text.h"
#include "support/loopback_socket.h"
#include "support/test_machine.h"
#include "support/tmux_server.h"

namespace {

using yaktest::EnvList;

class JournalTest : public yaktest::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    door.UserName = "Grace Hopper";
    WriteUsers({{"Ada Lovelace", 7200, 1800}});
  }

  // The door on node 1 with the sysop's keys on its standard input (a file of key names, or
  // "/dev/null"), no local screen; returns what the door left on standard error.
  yaktest::ChildResult Run(const std::string& keys, EnvList env = {}, bool with_drop_record = true) {
    WriteBoard();
    if (!with_drop_record) std::remove(HostPathOf("VELDOOR.1").c_str());
    int keys_fd = -1;
    if (keys == "/dev/null") {
      keys_fd = open("/dev/null", O_RDONLY);
    } else {
      WriteFile("keys.txt", keys);
      keys_fd = open(HostPathOf("keys.txt").c_str(), O_RDONLY);
    }
    env.insert(env.begin(), {{"VELTOR", "C:\\"},
                             {"DOOR_DRIVES", "C=" + board_dir},
                             {"DOOR_CLOCK", machine.clock_start},
                             {"DOOR_SCREEN", "none"},
                             {"DOOR_KEYBOARD", "fd:0"}});
    auto r = yaktest::RunBinary(YAK_BINARY, {"1"}, env, 60, keys_fd);
    close(keys_fd);
    return r;
  }
};

TEST_F(JournalTest, EveryEndWritesOneLineWithNodeCallerHowAndCode) {
  const std::string who = "yakrank: node 1, caller Grace Hopper: ";
  struct Case {
    const char* what;
    const char* keys;
    std::string time_on;  // empty: the clock's start
    EnvList env;
    bool no_drop_record;
    std::string line;
  } cases[] = {
      {"a key ends the league's wait", "x", "", {}, false, who + "normal end, exit code 0"},
      {"the sysop's exit", "{Alt-X}", "", {}, false, who + "sysop exit, exit code 100"},
      {"the sysop hangs up", "{Alt-H}", "", {}, false, who + "hang-up (Sysop hangup), exit code 0"},
      {"a stale TimeOn", "", "03:00:00", {}, false, who + "time used up (Usertime expired), exit code 0"},
      {"no drop record", "", "", {}, true, "yakrank: node 1: time used up (Usertime expired), exit code 0"},
      {"a caller's line on descriptor 0, which is /dev/null",
       "/dev/null",
       "",
       {{"DOOR_COM1", "fd:0"}, {"DOOR_KEYBOARD", "none"}},
       false,
       who + "lost carrier, exit code 0"},
      {"a caller on standard streams that are /dev/null",
       "",
       "",
       {{"DOOR_COM1", "stdio"}},
       false,
       who + "lost carrier, exit code 0"},
      {"a malformed machine setting",
       "",
       "",
       {{"DOOR_SCREEN", "paper"}},
       false,
       "yakrank: node 1: refused (DOOR_SCREEN: "},
      {"nobody at the keyboard for five minutes",
       "",
       "",
       {{"DOOR_CLOCK", machine.clock_start + "*120"}},
       false,
       who + "inactivity (User timeout), exit code 0"},
  };
  for (Case& c : cases) {
    door.TimeOn = c.time_on.empty() ? machine.clock_start.substr(11, 8) : c.time_on;
    if (!c.env.empty() && c.env[0].first == "DOOR_COM1") {
      UseRemoteCaller();
    } else {
      config.BaudRate = 0;
    }
    auto r = Run(c.keys, c.env, !c.no_drop_record);
    if (c.line.back() == ' ') {  // the setting's own message, then the line of the end
      const std::vector<std::string> lines = yaktest::Lines(r.stderr_text);
      ASSERT_EQ(lines.size(), 2u) << c.what << "\n" << r.stderr_text;
      EXPECT_EQ(lines[1].rfind(c.line, 0), 0u) << c.what << "\n" << r.stderr_text;
      EXPECT_NE(lines[1].find("), exit code 1"), std::string::npos) << c.what << "\n" << r.stderr_text;
      continue;
    }
    EXPECT_EQ(r.stderr_text, c.line + "\n") << c.what;
  }
}

// A signal: the door waits for its caller on a listening line and is told to stop.
TEST_F(JournalTest, ASignalIsNamedInTheLine) {
  UseRemoteCaller();
  door.TimeOn = machine.clock_start.substr(11, 8);
  WriteBoard();
  const int port = yaktest::FreePort();
  yaktest::ChildProcess pid =
      yaktest::StartDoorProcess({{"VELTOR", "C:\\"},
                                 {"DOOR_DRIVES", "C=" + board_dir},
                                 {"DOOR_CLOCK", machine.clock_start},
                                 {"DOOR_SCREEN", "none"},
                                 {"DOOR_KEYBOARD", "none"},
                                 {"DOOR_TRACE", HostPathOf("trace.txt")},
                                 {"DOOR_COM1", "telnet-listen:127.0.0.1:" + std::to_string(port)}},
                                HostPathOf("stderr.txt"));
  ASSERT_TRUE(pid.started());
  ASSERT_TRUE(WaitForFileText("trace.txt", "waiting for a caller")) << ReadFile("stderr.txt");
  pid.Signal(SIGTERM);
  EXPECT_EQ(yaktest::WaitExit(pid), 143);
  const std::vector<std::string> lines = yaktest::Lines(ReadFile("stderr.txt"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "yakrank: node 1, caller Grace Hopper: signal (Ended by SIGTERM), exit code 143")
      << ReadFile("stderr.txt");
  // Every trace line names the node, after its time stamp.
  const std::vector<std::string> trace = yaktest::Lines(ReadFile("trace.txt"));
  ASSERT_GE(trace.size(), 3u);
  for (const std::string& line : trace) EXPECT_EQ(line.substr(23, 8), "node 1: ") << line;
}

// On a terminal the sysop reads the closing lines on the local screen itself: nothing more is
// written there. Standard error sent elsewhere still gets the line.
TEST_F(JournalTest, NoLineOnTheLocalScreensOwnTerminal) {
  if (!yaktest::TmuxServer::Installed()) GTEST_SKIP() << "tmux is not installed";
  config.BaudRate = 0;
  door.TimeOn = machine.clock_start.substr(11, 8);
  WriteBoard();
  yaktest::TmuxServer tmux;
  tmux.Use("yak-journal-" + std::to_string(getpid()));
  struct Case {
    const char* what;
    const char* redirect;
    bool on_screen;
  } cases[] = {{"standard error on the terminal", "", false}, {"standard error in a file", " 2>", true}};
  int run = 0;
  for (const Case& c : cases) {
    const std::string session = "door" + std::to_string(++run);
    std::remove(HostPathOf("done").c_str());
    const std::string command = "env VELTOR='C:\\' DOOR_DRIVES='C=" + board_dir +
                                "' DOOR_CLOCK=" + machine.clock_start + " TERM=xterm-256color " + YAK_BINARY + " 1" +
                                (*c.redirect ? c.redirect + HostPathOf("stderr.txt") : std::string()) +
                                "; echo done > " + HostPathOf("done") + "; sleep 30";
    ASSERT_EQ(tmux.Run("new-session -d -s " + session + " -x 80 -y 25 \"" + command + "\""), 0) << c.what;
    ASSERT_TRUE(tmux.WaitForPane("gRAND tOTAL", session)) << c.what;
    tmux.Run("send-keys -t " + session + " x");
    ASSERT_FALSE(WaitForFile("done").empty()) << c.what;
    const std::string pane = tmux.Pane(session);
    EXPECT_EQ(pane.find("exit code"), std::string::npos) << c.what << "\n" << pane;
    if (c.on_screen) {
      EXPECT_EQ(ReadFile("stderr.txt"), "yakrank: node 1, caller Grace Hopper: normal end, exit code 0\n") << c.what;
    }
    tmux.Run("kill-session -t " + session);
  }
  tmux.Stop();
}

}  // namespace
