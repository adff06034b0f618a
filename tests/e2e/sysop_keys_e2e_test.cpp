// The built door run as a sysop meets it: keys typed on the local keyboard (a pipe of key names,
// and once a real terminal under tmux), the local screen read back from its dump, the clock
// virtual where the test waits for the door to give up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/host_text.h"
#include "support/test_machine.h"
#include "support/tmux_server.h"

namespace {

using yaktest::Lines;

class SysopKeysEndToEndTest : public yaktest::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    door.UserName = "Grace Hopper";
    door.Location = "Arlington";
    door.ConfAccess = "ZZ";
    door.Password = "cobol";
    door.TimeLeft = 3600;
    WriteUsers({{"Ada Lovelace", 7200, 1800}, {"Alan Turing", 600, 300}});
  }

  // Runs the door with the sysop's keys already waiting on its keyboard; returns the exit code
  // and leaves the last local screen in `screen`.
  int RunWithKeys(const std::string& keys, const std::string& clock = "2026-12-22T10:00:30") {
    WriteBoard();
    int keyboard[2];
    if (pipe(keyboard) != 0) return -1;
    fcntl(keyboard[1], F_SETFD, FD_CLOEXEC);
    if (!keys.empty() && write(keyboard[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) return -1;
    const std::string dump = HostPathOf("screen.txt");
    result = yaktest::RunBinary(YAK_BINARY, {"1"},
                                {{"VELTOR", "C:\\"},
                                 {"DOOR_DRIVES", "C=" + board_dir},
                                 {"DOOR_CLOCK", clock},
                                 {"DOOR_SCREEN", "dump:" + dump},
                                 {"DOOR_KEYBOARD", "fd:" + std::to_string(keyboard[0])}},
                                60);
    close(keyboard[0]);
    close(keyboard[1]);
    screen = ReadFile("screen.txt");
    return result.exit_code;
  }

  bool ScreenShows(const std::string& text) const { return screen.find(text) != std::string::npos; }
  std::string Row(size_t n) const {
    std::vector<std::string> rows = Lines(screen);
    return n >= 1 && n <= rows.size() ? rows[n - 1] : std::string();
  }

  yaktest::ChildResult result;
  std::string screen;
};

// The sysop's two ways to end a call close the door in order: the closing lines on the screen,
// the exit code for the board, and the node's status record that tells the board the node is
// free again.
TEST_F(SysopKeysEndToEndTest, AltXAndAltHCloseTheDoor) {
  // The dump is UTF-8: code page 437 FEh is U+25A0 and C4h is U+2500.
  const std::string square = "\xE2\x96\xA0";
  std::string rule;
  for (int i = 0; i < 76; ++i) rule += "\xE2\x94\x80";
  const std::string banner = "vELTOR BBS System v1.0 By ZYMRAK vELTOR DEVELOPMENT TEAM";
  struct Case {
    const char* keys;
    int exit_code;
    std::vector<std::string> closing;  // the lines after the banner and its rule
  } cases[] = {
      {"{Alt-X}", 100, {square + " Closing Comport.", square + " Sysop exit.", square + " BBS closed with error: 100"}},
      {"{Alt-H}", 0, {square + " Closing Comport.", square + " Sysop hangup."}},
  };
  for (const Case& c : cases) {
    std::remove(HostPathOf("NODE.1").c_str());
    EXPECT_EQ(RunWithKeys(c.keys), c.exit_code) << c.keys << result.stderr_text;
    std::vector<std::string> rows = Lines(screen);
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    std::vector<std::string> want{banner, rule};
    want.insert(want.end(), c.closing.begin(), c.closing.end());
    EXPECT_EQ(rows, want) << c.keys << "\n" << screen;
    EXPECT_EQ(ReadFile("NODE.1").size(), 106u) << c.keys;
  }
}

TEST_F(SysopKeysEndToEndTest, PgUpAndPgDnChangeTheTimeOnTheStatusLine) {
  struct Case {
    const char* keys;
    const char* minutes;
  } cases[] = {{"{PgUp}", "65"}, {"{PgDn}", "55"}, {"x", "60"}};
  for (const Case& c : cases) {
    ASSERT_EQ(RunWithKeys(c.keys), 0) << c.keys << result.stderr_text;
    const std::string row = Row(1);
    ASSERT_GE(row.size(), 56u) << screen;
    EXPECT_EQ(row.substr(37, 9), "    Time:") << row;
    EXPECT_EQ(row.substr(46, 10), std::string(10 - std::string(c.minutes).size(), ' ') + c.minutes) << c.keys;
  }
}

TEST_F(SysopKeysEndToEndTest, F10HidesAndShowsTheStatusLine) {
  ASSERT_EQ(RunWithKeys("{F10}x"), 0) << result.stderr_text;
  EXPECT_FALSE(ScreenShows(" User:Grace Hopper")) << screen;
  ASSERT_EQ(RunWithKeys("{F10}{F10}x"), 0) << result.stderr_text;
  EXPECT_EQ(Row(1).rfind(" User:Grace Hopper", 0), 0u) << screen;
}

TEST_F(SysopKeysEndToEndTest, AltDigitsAndAltIChooseThePages) {
  struct Case {
    const char* keys;
    const char* shows;
  } cases[] = {
      {"{Alt-1}x", " Location:Arlington"}, {"{Alt-2}x", " UL:"},        {"{Alt-3}x", " Next event:"},
      {"{Alt-4}x", " ConfAxx: [ZZ ]"},     {"{Alt-9}x", " Hidden: No"}, {"{Alt-0}x", " Password:*****  "},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(RunWithKeys(c.keys), 0) << c.keys << result.stderr_text;
    EXPECT_NE(Row(2).find(c.shows), std::string::npos) << c.keys << "\n" << screen;
  }
  ASSERT_EQ(RunWithKeys("{Alt-I}x"), 0) << result.stderr_text;
  EXPECT_EQ(Row(2).rfind(" Location:Arlington", 0), 0u) << screen;
  EXPECT_EQ(Row(2).find("Heap memory"), std::string::npos) << screen;  // page 17: the short form
}

TEST_F(SysopKeysEndToEndTest, AltQStartsTheCaptureFile) {
  ASSERT_FALSE(Exists("VELCAP.1"));
  ASSERT_EQ(RunWithKeys("{Alt-Q}x"), 0) << result.stderr_text;
  EXPECT_TRUE(Exists("VELCAP.1"));
  EXPECT_EQ(Row(1).substr(71, 8), "[AscQf-]") << screen;
}

TEST_F(SysopKeysEndToEndTest, AltMSwitchesToFiftyLines) {
  ASSERT_EQ(RunWithKeys("x"), 0) << result.stderr_text;
  EXPECT_EQ(Lines(screen).size(), 25u);
  ASSERT_EQ(RunWithKeys("{Alt-M}x"), 0) << result.stderr_text;
  EXPECT_EQ(Lines(screen).size(), 50u) << screen;
  EXPECT_EQ(Row(1).rfind(" User:Grace Hopper", 0), 0u) << screen;
}

TEST_F(SysopKeysEndToEndTest, ADoorLeftAloneEndsWithUserTimeout) {
  // Two virtual minutes for every second: the five and a half idle minutes pass in seconds.
  EXPECT_EQ(RunWithKeys("", "2026-12-22T10:00:30*120"), 0) << result.stderr_text;
  EXPECT_TRUE(ScreenShows("User timeout")) << screen;
}

// A real terminal: tmux runs the door in a pane and types the keys as xterm sends them.
class TmuxEndToEndTest : public SysopKeysEndToEndTest {
 protected:
  void SetUp() override {
    SysopKeysEndToEndTest::SetUp();
    if (!yaktest::TmuxServer::Installed()) GTEST_SKIP() << "tmux is not installed";
    tmux.Use("yak-sysop-" + std::to_string(getpid()));
  }
  void TearDown() override {
    tmux.Stop();
    SysopKeysEndToEndTest::TearDown();
  }
  int Tmux(const std::string& args) { return tmux.Run(args); }
  std::string Pane() { return tmux.Pane(); }
  // Waits for the terminal to show a text: the door runs on its own, so the test follows it
  // by reading the pane, not by timing it.
  bool PaneShows(const std::string& text, bool shown = true) { return tmux.WaitForPane(text, "door", shown); }
  // The door in a pane of 80 by 50 with its keyboard on the pane's terminal; the pane stays
  // after the door ends, so that its last screen can be read.
  void StartInPane(const std::string& screen_setting) {
    WriteBoard();
    const std::string command = "env VELTOR='C:\\' DOOR_DRIVES='C=" + board_dir +
                                "' DOOR_CLOCK=2026-12-22T10:00:30 DOOR_SCREEN=" + screen_setting +
                                " DOOR_KEYBOARD=terminal TERM=xterm-256color " + YAK_BINARY + " 1 2>" +
                                HostPathOf("stderr.txt") + "; echo \\$? > " + HostPathOf("exit-code");
    ASSERT_EQ(Tmux("new-session -d -s door -x 80 -y 50 \"" + command + "\" \\; set-option remain-on-exit on"), 0);
  }
  bool WaitForExit() { return !WaitForFile("exit-code").empty(); }
  yaktest::TmuxServer tmux;
};

TEST_F(TmuxEndToEndTest, RealKeySequencesReachTheDoor) {
  StartInPane("terminal");
  ASSERT_TRUE(PaneShows(" User:Grace Hopper")) << Pane() << ReadFile("stderr.txt") << ReadFile("exit-code");
  Tmux("send-keys -t door F10");
  EXPECT_TRUE(PaneShows(" User:Grace Hopper", false)) << Pane();
  Tmux("send-keys -t door F10");
  EXPECT_TRUE(PaneShows(" User:Grace Hopper")) << Pane();
  Tmux("send-keys -t door M-4");
  EXPECT_TRUE(PaneShows("ConfAxx: [ZZ ]")) << Pane();
  Tmux("send-keys -t door F7");
  EXPECT_TRUE(PaneShows("[AsCqf-]")) << Pane();
  // An escape sequence no terminal key sends does nothing: were it read as ESC and four
  // characters, the ESC would end the door's wait with exit code 0.
  Tmux("send-keys -t door -H 1b 5b 39 39 7e");
  Tmux("send-keys -t door M-x");
  ASSERT_TRUE(WaitForExit()) << Pane();
  EXPECT_EQ(ReadFile("exit-code"), "100\n") << ReadFile("stderr.txt");
  EXPECT_TRUE(PaneShows("Sysop exit.")) << Pane();
}

// Keys that end the door's wait, typed on the terminal; the door's last screen is read from its
// dump, since the terminal is given back when the door ends. A macro lands on the pause prompt's
// line, which the prompt then erases, so the macros are read back from the capture file.
TEST_F(TmuxEndToEndTest, MacroAndTimeKeysFromTheTerminal) {
  config.SysopMacros[0] = "First macro text";
  config.SysopMacros[19] = "Twentieth macro text";
  struct Case {
    const char* keys;
    const char* file;
    const char* shows;
  } cases[] = {
      {"M-q S-F1", "VELCAP.1", "First macro text"},
      {"M-q C-F10", "VELCAP.1", "Twentieth macro text"},
      {"PPage", "screen.txt", "Time:        65"},
      {"NPage", "screen.txt", "Time:        55"},
  };
  for (const Case& c : cases) {
    tmux.Use("yak-sysop-" + std::to_string(getpid()));  // the last case's server killed
    std::remove(HostPathOf("exit-code").c_str());
    std::remove(HostPathOf("screen.txt").c_str());
    std::remove(HostPathOf("VELCAP.1").c_str());
    StartInPane("dump:" + HostPathOf("screen.txt"));
    bool waiting = false;
    for (int attempt = 0; attempt < 400 && !waiting; ++attempt) {
      waiting = ReadFile("screen.txt").find(" User:Grace Hopper") != std::string::npos;
      if (!waiting) usleep(25 * 1000);
    }
    ASSERT_TRUE(waiting) << c.keys << ReadFile("stderr.txt");
    Tmux(std::string("send-keys -t door ") + c.keys);
    ASSERT_TRUE(WaitForExit()) << c.keys;
    EXPECT_EQ(ReadFile("exit-code"), "0\n") << c.keys << ReadFile("stderr.txt");
    EXPECT_NE(ReadFile(c.file).find(c.shows), std::string::npos) << c.keys << "\n" << ReadFile(c.file);
  }
}

}  // namespace
