// The built door on the sysop's own terminal, a real one (tmux) of the kinds sysops have: the
// colours on 8-colour terminals, a terminal smaller than the screen, a caller on the door's
// standard streams when those are the terminal itself, and the terminal given back as it was
// whatever signal ends the door.
#include <gtest/gtest.h>
#include <signal.h>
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

class SysopTerminalE2eTest : public yaktest::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    if (!yaktest::TmuxServer::Installed()) GTEST_SKIP() << "tmux is not installed";
    WriteUsers({{"Ada Lovelace", 7200, 1800}, {"Alan Turing", 600, 300}});
    config.LanguageDirs[0] = "C:\\LANG1";
    WriteFile("LANG1/CHATSTAR.PCB", "@X07Chat begins.\r\n");
  }
  void TearDown() override {
    tmux_.Stop();
    DoorTest::TearDown();
  }

  // Runs the door in a new terminal of its own (a tmux server per run, so that runs do not
  // meet). The pane's shell notes the terminal's modes, runs the door in the foreground (its
  // process id in "pid"), notes its exit status and the modes again.
  void Start(const std::string& term, int columns, int rows, const std::string& extra_env = "",
             const std::string& wrapper = "") {
    tmux_.Use("yak-term-" + std::to_string(getpid()) + "-" + std::to_string(++runs_));
    for (const char* f : {"before", "after", "pid", "exit-code", "stderr.txt"}) std::remove(HostPathOf(f).c_str());
    const std::string command =
        "stty -g > " + HostPathOf("before") + "; env VELTOR='C:\\\\' DOOR_DRIVES='C=" + board_dir +
        "' DOOR_CLOCK=" + machine.clock_start + " TERM=" + term + " " + extra_env + " " + wrapper +
        " sh -c 'echo \\$\\$ > " + HostPathOf("pid") + "; exec " + YAK_BINARY + " 1 2>" + HostPathOf("stderr.txt") +
        "'; echo \\$? > " + HostPathOf("exit-code") + "; stty -g > " + HostPathOf("after") + "; sleep 60";
    const std::string start = "new-session -d -s door -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
                              " \"" + command + "\"";
    ASSERT_EQ(tmux_.Run(start), 0) << tmux_.Command(start);
  }
  std::string Capture(bool colours = false) const { return tmux_.Pane("door", colours); }
  std::string PaneValue(const std::string& format) const {
    std::string v = tmux_.Output("display-message -p -t door '" + format + "'");
    while (!v.empty() && v.back() == '\n') v.pop_back();
    return v;
  }
  // Waits (bounded) until the pane shows the text.
  bool WaitForPane(const std::string& text) const { return tmux_.WaitForPane(text); }
  // Waits (bounded) until the pane's row (0-based) shows exactly the text.
  bool WaitForRow(size_t row, const std::string& text) {
    for (int i = 0; i < 400; ++i) {
      const std::vector<std::string> pane = Lines(Capture());
      if (row < pane.size() && pane[row] == text) return true;
      usleep(25 * 1000);
    }
    return false;
  }
  void Keys(const std::string& keys) { tmux_.Run("send-keys -t door " + keys); }
  // Types lines into a line chat, one tmux call per line so that each arrives whole.
  void ChatLines(int count) {
    for (int i = 1; i <= count; ++i) {
      Keys("'line " + std::to_string(i) + "' Enter");
      ASSERT_TRUE(WaitForPane("line " + std::to_string(i))) << Capture();
    }
  }

  yaktest::TmuxServer tmux_;
  int runs_ = 0;
};

TEST_F(SysopTerminalE2eTest, EveryCommonTerminalShowsTheColours) {
  WriteBoard();
  struct Case {
    const char* term;
    std::vector<std::string> shows;  // in the pane's colours as tmux reports them
  } cases[] = {
      // 8 colours: the status line's bright white on blue is bold white on blue.
      {"xterm", {"\x1b[1m\x1b[37m\x1b[44m"}},
      {"screen", {"\x1b[1m\x1b[37m\x1b[44m"}},
      {"linux", {"\x1b[1m\x1b[37m\x1b[44m"}},
      {"rxvt", {"\x1b[1m\x1b[37m\x1b[44m"}},
      // 16 colours and more: the bright colour itself.
      {"xterm-256color", {"\x1b[97m\x1b[44m"}},
  };
  for (const Case& c : cases) {
    Start(c.term, 80, 24);
    ASSERT_TRUE(WaitForPane("Ada Lovelace")) << c.term << Capture() << ReadFile("stderr.txt");
    const std::string coloured = Capture(true);
    const std::vector<std::string> rows = Lines(coloured);
    ASSERT_FALSE(rows.empty());
    for (const std::string& s : c.shows) EXPECT_NE(rows[0].find(s), std::string::npos) << c.term << "\n" << coloured;
    Keys("x");
    EXPECT_EQ(WaitForFile("exit-code"), "0\n") << c.term << ReadFile("stderr.txt");
  }
}

// On the usual 80x24 the screen's 25th row does not fit: the status line stays on top, the view
// follows the cursor down, and a mark says which way rows are hidden.
TEST_F(SysopTerminalE2eTest, ASmallTerminalKeepsTheStatusLineAndTheCursorsRowInView) {
  WriteBoard();
  for (const char* term : {"xterm", "linux"}) {
    Start(term, 80, 24);
    ASSERT_TRUE(WaitForPane("Ada Lovelace")) << term << Capture() << ReadFile("stderr.txt");
    // The report leaves the cursor above the last row: the last row is hidden below.
    std::vector<std::string> pane = Lines(Capture());
    ASSERT_EQ(pane.size(), 24u) << term;
    EXPECT_EQ(pane[23].substr(pane[23].size() - 3), "\u25BC") << term << "\n" << Capture();
    Keys("F1");
    ASSERT_TRUE(WaitForPane("Chat begins.")) << term << Capture();
    ChatLines(8);
    // The last line end has moved the cursor to the row below it.
    EXPECT_TRUE(WaitForRow(22, "line 8")) << term << "\n" << Capture();
    pane = Lines(Capture());
    ASSERT_EQ(pane.size(), 24u) << term;
    EXPECT_EQ(pane[0].rfind(" User:Test Caller", 0), 0u) << term << "\n" << Capture();
    EXPECT_EQ(pane[1].rfind(" Location:Testville", 0), 0u) << term << "\n" << Capture();
    // The rows at the top of the window went out of view, and the mark says so.
    EXPECT_EQ(pane[2].substr(pane[2].size() - 3), "\u25B2") << term << "\n" << Capture();
    // The cursor is on the screen's last row, below the last line typed, in the terminal's last row.
    EXPECT_EQ(pane[22], "line 8") << term << "\n" << Capture();
    EXPECT_EQ(PaneValue("#{cursor_y}"), "23") << term;
    Keys("F1");
    Keys("x");
    EXPECT_EQ(WaitForFile("exit-code"), "0\n") << term << ReadFile("stderr.txt");
  }
}

// The sysop resizes the terminal while the door runs: the next drawing takes the new size, with
// nothing else changing on the screen (the door's own size check runs on the resize signal).
TEST_F(SysopTerminalE2eTest, AResizedTerminalIsDrawnAtItsNewSize) {
  WriteBoard();
  Start("xterm", 80, 25);
  ASSERT_TRUE(WaitForPane("Ada Lovelace")) << Capture() << ReadFile("stderr.txt");
  const auto last_row_mark = [this] {
    const std::vector<std::string> pane = Lines(Capture());
    return pane.empty() || pane.back().size() < 3 ? std::string() : pane.back().substr(pane.back().size() - 3);
  };
  // Whole on 25 rows: nothing hidden.
  ASSERT_NE(last_row_mark(), "\u25BC") << Capture();
  const auto resized_until = [&](int rows, bool marked) {
    EXPECT_EQ(tmux_.Run("resize-window -t door -x 80 -y " + std::to_string(rows)), 0);
    for (int i = 0; i < 400; ++i) {
      if (Lines(Capture()).size() == static_cast<size_t>(rows) && (last_row_mark() == "\u25BC") == marked) return true;
      usleep(25 * 1000);
    }
    return false;
  };
  // One row less: the last row is hidden below, and the mark says so.
  EXPECT_TRUE(resized_until(24, true)) << Capture();
  EXPECT_EQ(Lines(Capture())[0].rfind(" User:Test Caller", 0), 0u) << Capture();
  // Back to 25: the whole screen again.
  EXPECT_TRUE(resized_until(25, false)) << Capture();
  Keys("x");
  EXPECT_EQ(WaitForFile("exit-code"), "0\n") << ReadFile("stderr.txt");
}

// A drawing puts into ncurses only the cells that changed since the last one: what the sysop
// sees after a chat typed key by key (a drawing a key) is what a whole repaint of the same
// screen shows, colours included (a resize repaints everything).
TEST_F(SysopTerminalE2eTest, DrawingsOfSingleKeysShowWhatAWholeRepaintShows) {
  WriteBoard();
  Start("xterm", 80, 25);
  ASSERT_TRUE(WaitForPane("Ada Lovelace")) << Capture() << ReadFile("stderr.txt");
  Keys("F1");
  ASSERT_TRUE(WaitForPane("Chat begins.")) << Capture();
  std::string typed;
  for (const std::string& word : {std::string("one key"), std::string("at a time")}) {
    for (char c : word) {
      typed += c;
      Keys(std::string("-l '") + c + "'");
      // The pane's text ends at its last mark: a space typed shows with the key after it.
      if (c != ' ') {
        ASSERT_TRUE(WaitForPane(typed)) << typed << "\n" << Capture();
      }
    }
    Keys("Enter");
    typed.clear();
  }
  usleep(200 * 1000);  // the last drawing is in
  const std::string drawn = Capture(true);
  for (int rows : {26, 25}) ASSERT_EQ(tmux_.Run("resize-window -t door -x 80 -y " + std::to_string(rows)), 0);
  std::string repainted;
  for (int i = 0; i < 200; ++i) {
    usleep(25 * 1000);
    repainted = Capture(true);
    if (repainted == drawn) break;
  }
  EXPECT_EQ(repainted, drawn);
  Keys("F1");
  Keys("x");
  EXPECT_EQ(WaitForFile("exit-code"), "0\n") << ReadFile("stderr.txt");
}

// Alt-M asks for 50 rows; a terminal of 49 cannot show them all, so the screen keeps 25 and
// what the chat writes stays in them.
TEST_F(SysopTerminalE2eTest, AltMOnATerminalOfFortyNineRowsKeepsTwentyFive) {
  WriteBoard();
  Start("xterm", 80, 49);
  ASSERT_TRUE(WaitForPane("Ada Lovelace")) << Capture() << ReadFile("stderr.txt");
  Keys("M-m");
  Keys("F1");
  ASSERT_TRUE(WaitForPane("Chat begins.")) << Capture();
  ChatLines(30);
  EXPECT_TRUE(WaitForRow(23, "line 30")) << Capture();
  const std::vector<std::string> pane = Lines(Capture());
  ASSERT_EQ(pane.size(), 49u);
  EXPECT_EQ(pane[23], "line 30") << Capture();
  for (size_t row = 25; row < pane.size(); ++row) EXPECT_EQ(pane[row], "") << row << "\n" << Capture();
  Keys("F1");
  Keys("x");
  EXPECT_EQ(WaitForFile("exit-code"), "0\n") << ReadFile("stderr.txt");
}

// A caller on the door's standard streams, which are the terminal itself (a door behind an SSH
// server's forced command): the terminal shows what the caller gets, never the sysop's screen,
// and its keys are the caller's.
TEST_F(SysopTerminalE2eTest, ACallerOnTheDoorsOwnTerminalSeesNoSysopScreen) {
  UseRemoteCaller();
  WriteBoard();
  Start("xterm", 80, 24, "DOOR_COM1=stdio");
  ASSERT_TRUE(WaitForPane("Ada Lovelace")) << Capture() << ReadFile("stderr.txt");
  EXPECT_EQ(Capture().find("User:Test Caller"), std::string::npos) << Capture();
  EXPECT_EQ(PaneValue("#{alternate_on}"), "0");
  Keys("x");
  EXPECT_EQ(WaitForFile("exit-code"), "0\n") << ReadFile("stderr.txt");
  EXPECT_EQ(WaitForFile("after"), ReadFile("before"));
  // The caller's terminal is given back from a signal too.
  Start("xterm", 80, 24, "DOOR_COM1=stdio");
  ASSERT_TRUE(WaitForPane("Ada Lovelace")) << Capture() << ReadFile("stderr.txt");
  const int pid = std::atoi(WaitForFile("pid").c_str());
  ASSERT_GT(pid, 0);
  kill(pid, SIGQUIT);
  EXPECT_EQ(WaitForFile("exit-code"), std::to_string(128 + SIGQUIT) + "\n") << ReadFile("stderr.txt");
  EXPECT_EQ(WaitForFile("after"), ReadFile("before"));
}

// However the process ends, the terminal is as it was: its modes, the normal screen (not the
// alternate one the door draws on).
TEST_F(SysopTerminalE2eTest, EveryEndGivesTheTerminalBack) {
  struct Case {
    const char* how;
    int sig;  // 0: the keys end it
    const char* keys;
    int exit_status;  // as the shell reports it: 128 + the signal for a death by signal
  } cases[] = {
      {"SIGQUIT", SIGQUIT, "", 128 + SIGQUIT},
      {"SIGUSR1", SIGUSR1, "", 128 + SIGUSR1},
      {"SIGUSR2", SIGUSR2, "", 128 + SIGUSR2},
      {"SIGALRM", SIGALRM, "", 128 + SIGALRM},
      {"a real-time signal", SIGRTMIN + 1, "", 128 + SIGRTMIN + 1},
      // A fault signal sent with kill: the door dies of it instead of running on blind.
      {"SIGSEGV sent with kill", SIGSEGV, "", 128 + SIGSEGV},
      {"SIGFPE sent with kill", SIGFPE, "", 128 + SIGFPE},
      {"SIGTERM", SIGTERM, "", 128 + SIGTERM},
      // In a chat: the keys start it, the signal ends the door.
      {"SIGTERM in a chat", SIGTERM, "F1", 128 + SIGTERM},
      {"SIGINT in a chat", SIGINT, "F1", 128 + SIGINT},
      {"SIGHUP in a chat", SIGHUP, "F1", 128 + SIGHUP},
      // The capture file cannot be opened: the run-time error exit.
      {"a run-time error", 0, "M-q", 3},
  };
  config.LogDir = "C:\\MISSING";
  WriteBoard();
  for (const Case& c : cases) {
    Start("xterm", 80, 24);
    ASSERT_TRUE(WaitForPane("Ada Lovelace")) << c.how << Capture() << ReadFile("stderr.txt");
    ASSERT_EQ(PaneValue("#{alternate_on}"), "1") << c.how;
    if (c.sig != 0 && *c.keys) {
      Keys(c.keys);
      ASSERT_TRUE(WaitForPane("Chat begins.")) << c.how << Capture();
    }
    if (c.sig != 0) {
      const int pid = std::atoi(WaitForFile("pid").c_str());
      ASSERT_GT(pid, 0) << c.how;
      kill(pid, c.sig);
    } else {
      Keys(c.keys);
    }
    EXPECT_EQ(WaitForFile("exit-code"), std::to_string(c.exit_status) + "\n") << c.how << ReadFile("stderr.txt");
    const std::string after = WaitForFile("after");
    EXPECT_EQ(after, ReadFile("before")) << c.how;
    EXPECT_EQ(PaneValue("#{alternate_on}"), "0") << c.how;
    EXPECT_EQ(PaneValue("#{cursor_flag}"), "1") << c.how;
    // The door that ended in order told the board it no longer chats.
    if (*c.keys && c.sig != 0) {
      const std::string node = ReadFile("NODE.1");
      ASSERT_EQ(node.size(), 106u) << c.how;
      EXPECT_EQ(node[71], 0) << c.how;
    }
  }
}

// A terminal the door cannot draw on (its type unknown) shows the sysop nothing, so the refusal
// goes to standard error as well.
TEST_F(SysopTerminalE2eTest, ATerminalThatCannotBeDrawnOnLeavesTheMessagesOnStandardError) {
  Start("no-such-terminal", 80, 24);  // and no CONFIG.1 on the board
  EXPECT_EQ(WaitForFile("exit-code"), "1\n") << ReadFile("stderr.txt");
  EXPECT_NE(ReadFile("stderr.txt").find("\xE2\x96\xA0 C:\\CONFIG.1 does not exist!\n"), std::string::npos)
      << ReadFile("stderr.txt");
}

// A capture file at the file-size limit: the write fails, the door ends through run-time error
// 101 (instead of dying of SIGXFSZ) and the terminal is given back.
TEST_F(SysopTerminalE2eTest, AFileSizeLimitEndsTheDoorWithTheTerminalBack) {
  if (std::system("command -v prlimit >/dev/null 2>&1") != 0) GTEST_SKIP() << "prlimit is not installed";
  door.CaptureOn = 1;
  WriteBoard();
  WriteFile("VELCAP.1", std::string(4096, 'x'));
  Start("xterm", 80, 24, "", "prlimit --fsize=4096");
  EXPECT_EQ(WaitForFile("exit-code"), "101\n") << ReadFile("stderr.txt") << Capture();
  EXPECT_NE(Capture().find("Runtime error 101: Disk write error (C:\\VELCAP.1)"), std::string::npos) << Capture();
  EXPECT_EQ(WaitForFile("after"), ReadFile("before"));
  EXPECT_EQ(PaneValue("#{alternate_on}"), "0");
  EXPECT_EQ(ReadFile("VELCAP.1"), std::string(4096, 'x'));
}

}  // namespace
