// Callers on ordinary terminals: the built door on a telnet line with the ordinary-terminal
// profile (",utf8", or ",auto" with the client's terminal type), the caller's screen rendered by
// libvterm (an xterm-like emulator) after the telnet client's own lines, compared row for row
// with the door's window on the local screen; the system telnet client in tmux; and the same
// profile on the test machine's caller, colour for colour.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/keys.h"
#include "output/pipeline.h"
#include "platform/cp437.h"
#include "platform/testing.h"
#include "platform/testing_lines.h"
#include "report/report.h"
#include "support/door_process.h"
#include "support/host_text.h"
#include "support/loopback_socket.h"
#include "support/test_machine.h"
#include "support/tmux_server.h"
#include "support/vt_screen.h"

namespace {

using Env = yaktest::EnvList;

// What the system telnet client prints before the door's first byte.
const char kTelnetClientLines[] = "Trying 127.0.0.1...\r\nConnected to 127.0.0.1.\r\nEscape character is '^]'.\r\n";

using yaktest::Lines;
using yaktest::TrimRight;

using yaktest::Shown;

// The client side of telnet: the data bytes of what the door sent, with the commands answered
// as a client whose terminal type is terminal_type ("" : a client that will not tell).
class TelnetClient {
 public:
  // A client that is silent on the terminal type (answers = false) says nothing to DO TTYPE.
  TelnetClient(int fd, std::string terminal_type, bool answers = true)
      : fd_(fd), type_(std::move(terminal_type)), answers_(answers) {}

  // Reads for a while (until needle shows in the data, or the bound); returns the new data.
  std::string Read(const std::string& needle, int limit_ms = 5000) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (std::chrono::steady_clock::now() < end) {
      if (!needle.empty() && Shown(data_ + got).find(needle) != std::string::npos) break;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) {
        if (needle.empty()) break;
        continue;
      }
      char buf[4096];
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      got += Decode(std::string(buf, static_cast<size_t>(n)));
    }
    data_ += got;
    return got;
  }
  const std::string& data() const { return data_; }
  const std::string& wire() const { return wire_; }

 private:
  std::string Decode(const std::string& bytes) {
    wire_ += bytes;
    std::string out;
    for (unsigned char c : bytes) {
      pending_.push_back(static_cast<char>(c));
      const std::string& p = pending_;
      if (p[0] != '\xFF') {
        out += p;
        pending_.clear();
      } else if (p.size() == 2 && p[1] == '\xFF') {
        out += '\xFF';
        pending_.clear();
      } else if (p.size() == 3 && (p[1] >= '\xFB' && p[1] <= '\xFE')) {
        if (p[1] == '\xFD' && p[2] == '\x18' && answers_)
          Send(std::string("\xFF") + (type_.empty() ? '\xFC' : '\xFB') + '\x18');
        pending_.clear();
      } else if (p.size() >= 2 && p[1] == '\xFA') {
        if (p.size() >= 4 && p[p.size() - 2] == '\xFF' && p.back() == '\xF0') {
          if (p.size() >= 6 && p[2] == '\x18' && p[3] == '\x01') {
            Send(std::string("\xFF\xFA\x18\x00", 4) + type_ + "\xFF\xF0");
          }
          pending_.clear();
        }
      } else if (p.size() == 2 && !(p[1] >= '\xFA' && p[1] <= '\xFE')) {
        pending_.clear();
      }
    }
    return out;
  }
  void Send(const std::string& bytes) {
    if (send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) ADD_FAILURE() << "send";
  }

  int fd_;
  std::string type_;
  bool answers_;
  std::string pending_;
  std::string data_;
  std::string wire_;
};

class TerminalProfileEndToEndTest : public yaktest::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    signal(SIGPIPE, SIG_IGN);  // a door that ended early must fail the test, not kill it
    UseRemoteCaller();
    WriteUsers({{"Ada Lovelace", 7200, 1800}, {"Alan Turing", 600, 300}});
    WriteChatTexts();
  }

  // The door's machine settings for a call on a telnet-listen line with the option.
  Env CallEnv(int port, const std::string& line_option, const std::string& keyboard) const {
    return {{"VELTOR", "C:\\"},
            {"DOOR_DRIVES", "C=" + board_dir},
            {"DOOR_SCREEN", "dump:" + HostPathOf("screen.txt")},
            {"DOOR_KEYBOARD", keyboard},
            {"DOOR_CLOCK", machine.clock_start},
            {"DOOR_TRACE", HostPathOf("trace.txt")},
            {"DOOR_COM1", "telnet-listen:127.0.0.1:" + std::to_string(port) + line_option}};
  }

  // The caller's screen (libvterm, 80x24, after the telnet client's lines) against the door's
  // window on the local screen (the dump's rows from row 3), retried while the dump catches up.
  void ExpectSameRows(const std::string& caller_data, const std::string& what) {
    std::vector<std::string> caller_rows, local_rows;
    for (int attempt = 0; attempt < 60; ++attempt) {
      yaktest::VtScreen vt(24, 80);
      vt.FeedUtf8(kTelnetClientLines + caller_data);
      caller_rows.clear();
      for (int row = 1; row <= 20; ++row) caller_rows.push_back(TrimRight(platform::cp437::ToUtf8(vt.Row(row))));
      const std::vector<std::string> dump = Lines(ReadFile("screen.txt"));
      local_rows.clear();
      for (size_t row = 3; row < 23; ++row) local_rows.push_back(row < dump.size() ? TrimRight(dump[row - 1]) : "");
      if (caller_rows == local_rows) break;
      usleep(50000);
    }
    for (size_t i = 0; i < caller_rows.size(); ++i)
      EXPECT_EQ(caller_rows[i], local_rows[i]) << what << ", window row " << i + 1;
  }

  // Starts the door on a telnet-listen line with the option and connects a telnet client with
  // the terminal type; the report has been shown and compared when it returns.
  void StartCall(const std::string& line_option, const std::string& terminal_type) {
    WriteBoard();
    int keyboard[2];
    ASSERT_EQ(pipe(keyboard), 0);
    fcntl(keyboard[1], F_SETFD, FD_CLOEXEC);
    keyboard_ = keyboard[1];
    const int port = yaktest::FreePort();
    const Env env = CallEnv(port, line_option, "fd:" + std::to_string(keyboard[0]));
    pid_ = yaktest::StartDoorProcess(env, HostPathOf("stderr.txt"));
    close(keyboard[0]);
    fd_ = yaktest::ConnectTo(port);
    ASSERT_GE(fd_, 0);
    client_ = std::make_unique<TelnetClient>(fd_, terminal_type);
    client_->Read("Alan Turing");
    client_->Read("", 300);
    ExpectSameRows(client_->data(), "report");
  }

  void Keys(const std::string& k) { ASSERT_EQ(write(keyboard_, k.data(), k.size()), static_cast<ssize_t>(k.size())); }
  void CallerTypes(const std::string& bytes) {
    ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }

  void EndCall(int exit_code) {
    client_->Read("", 1000);
    EXPECT_EQ(yaktest::WaitExit(pid_), exit_code) << ReadFile("stderr.txt");
    close(fd_);
    close(keyboard_);
  }

  // The report, a line chat (ended by the sysop, which also ends the report's wait) and, in a
  // second call, a split chat.
  void RunReportAndChats(const std::string& line_option, const std::string& terminal_type) {
    StartCall(line_option, terminal_type);
    if (HasFatalFailure()) return;
    Keys("{F1}");
    client_->Read("Chat begins.");
    CallerTypes("Hello sysop\r");
    client_->Read("Hello sysop");
    Keys("Hi there, caller of the ordinary terminal, this line is long enough to wrap at the end{Enter}");
    client_->Read("wrap");
    client_->Read("", 300);
    ExpectSameRows(client_->data(), "line chat");
    Keys("{F1}");
    EndCall(0);

    StartCall(line_option, terminal_type);
    if (HasFatalFailure()) return;
    Keys("{F3}");
    client_->Read("Test Caller", 3000);
    CallerTypes(
        "Hi from the left\x7F\x7F"
        "ft\r");  // DEL is this terminal's Backspace
    client_->Read("from the left");
    Keys("Sysop here, typing a line long enough to wrap in the upper half of the split screen{Enter}");
    client_->Read("split screen");
    client_->Read("", 300);
    ExpectSameRows(client_->data(), "split chat");
    EXPECT_EQ(client_->data().find("\xE2\x8C\x82"), std::string::npos) << "DEL typed no house glyph";
    Keys("{Esc}");  // the chat ends, and with it the report's wait
    EndCall(0);
  }

  yaktest::ChildProcess pid_;
  int fd_ = -1;
  int keyboard_ = -1;
  std::unique_ptr<TelnetClient> client_;
};

TEST_F(TerminalProfileEndToEndTest, Utf8LineShowsTheLocalWindowOnAnXtermLikeScreen) {
  RunReportAndChats(",utf8", "xterm");
  EXPECT_NE(ReadFile("trace.txt").find("terminal profile: ordinary terminal (UTF-8) (line setting)"), std::string::npos)
      << ReadFile("trace.txt");
}

TEST_F(TerminalProfileEndToEndTest, AutoLineTakesTheProfileFromTheTerminalType) {
  RunReportAndChats(",auto", "xterm");
  const std::string trace = ReadFile("trace.txt");
  EXPECT_NE(trace.find("terminal type \"xterm\""), std::string::npos) << trace;
  EXPECT_NE(trace.find("terminal profile: ordinary terminal (UTF-8) (terminal type \"xterm\")"), std::string::npos)
      << trace;
}

// An ANSI-BBS client (or one that does not tell) on an auto line gets code page 437 byte for
// byte, as a line without the option.
TEST_F(TerminalProfileEndToEndTest, AutoLineKeepsCodePage437ForAnsiBbsClients) {
  for (const std::string type : {"ANSI-BBS", ""}) {
    WriteBoard();
    const int port = yaktest::FreePort();
    const Env env = CallEnv(port, ",auto", "none");
    yaktest::ChildProcess pid = yaktest::StartDoorProcess(env, HostPathOf("stderr.txt"));
    const int fd = yaktest::ConnectTo(port);
    ASSERT_GE(fd, 0);
    TelnetClient client(fd, type);
    client.Read("Alan Turing");
    EXPECT_EQ(client.data().find("\xE2\x94"), std::string::npos) << type;
    EXPECT_NE(client.data().find("\x1B[2J"), std::string::npos) << type;
    EXPECT_EQ(client.data().find("\x1B[2J\x1B[H"), std::string::npos) << type;
    ASSERT_EQ(send(fd, "\x7F", 1, 0), 1);  // not the ordinary terminal's Backspace here: a key
    EXPECT_EQ(yaktest::WaitExit(pid), 0) << ReadFile("stderr.txt");
    close(fd);
    EXPECT_NE(ReadFile("trace.txt").find("terminal profile: ANSI-BBS"), std::string::npos) << ReadFile("trace.txt");
  }
}

// A door process that is stopped if the test leaves before it ended.
class DoorRun {
 public:
  explicit DoorRun(yaktest::ChildProcess child) : child_(std::move(child)) {}
  int Exit() { return yaktest::WaitExit(child_); }

 private:
  yaktest::ChildProcess child_;
};

// The door ends within an auto line's wait for the terminal type, its client never answering:
// time used up at once, the caller's first key, the sysop's Alt-X or Alt-H, on a listen line and
// on a socket the board passed in. Everything the door sent reaches the caller, in code page 437.
TEST_F(TerminalProfileEndToEndTest, AutoLineDeliversEverythingWhenTheDoorEndsInsideTheTypeWait) {
  WriteFile("LANG1/NOTIME.PCB", "Your time is used up.\r\n");
  config.PreHangupString = "Goodbye from the board.";  // the last words of a hang-up
  struct Case {
    const char* name;
    bool board_socket;   // telnet-fd (a socket the board passed in) instead of telnet-listen
    int time_left;       // seconds
    std::string keys;    // the sysop's keys, typed before the caller comes
    std::string caller;  // what the caller types at once
    std::vector<std::string> seen;
    int exit_code;
  };
  const std::vector<std::string> hung_up = {"Alan Turing", "Goodbye from the board."};
  const Case cases[] = {
      {"time used up", false, 0, "", "", {"Alan Turing", "Your time is used up.", "Goodbye from the board."}, 0},
      {"time used up, board's socket", true, 0, "", "", {"Alan Turing", "Your time is used up.", "Goodbye"}, 0},
      {"the caller's key", false, 3600, "", "x", {"Alan Turing"}, 0},
      {"the caller's key, board's socket", true, 3600, "", "x", {"Alan Turing"}, 0},
      {"Alt-X", false, 3600, "{Alt-X}", "", {"Alan Turing"}, 100},
      {"Alt-X, handed back to the board", true, 3600, "{Alt-X}", "", {"Alan Turing"}, 100},
      {"Alt-H", false, 3600, "{Alt-H}", "", hung_up, 0},
      {"Alt-H, board's socket", true, 3600, "{Alt-H}", "", hung_up, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    door.TimeLeft = c.time_left;
    WriteBoard();
    std::remove(HostPathOf("trace.txt").c_str());
    int keyboard[2];
    ASSERT_EQ(pipe(keyboard), 0);
    fcntl(keyboard[1], F_SETFD, FD_CLOEXEC);
    const std::string keys = c.keys;
    ASSERT_EQ(write(keyboard[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    close(keyboard[1]);
    const int port = yaktest::FreePort();
    Env env = CallEnv(port, ",auto", "fd:" + std::to_string(keyboard[0]));
    yaktest::Connection board{};
    if (c.board_socket) {
      board = yaktest::ConnectThroughBoard();
      ASSERT_GE(board.caller, 0);
      for (auto& [name, value] : env)
        if (name == "DOOR_COM1") value = "telnet-fd:" + std::to_string(board.board) + ",auto";
    }
    DoorRun run(yaktest::StartDoorProcess(env, HostPathOf("stderr.txt")));
    close(keyboard[0]);
    int fd = board.caller;
    if (c.board_socket) {
      close(board.board);  // the door holds the board's end now
    } else {
      fd = yaktest::ConnectTo(port);
    }
    ASSERT_GE(fd, 0);
    if (!c.caller.empty()) {
      // Typed once the door has opened its port (what came before is no key for it).
      for (int waited = 0; waited < 200 && ReadFile("trace.txt").find("port opened") == std::string::npos; ++waited)
        usleep(10000);
      ASSERT_EQ(send(fd, c.caller.data(), c.caller.size(), 0), 1);
    }
    TelnetClient client(fd, "", false);
    client.Read(c.seen.back(), 10000);
    client.Read("", 500);
    EXPECT_EQ(run.Exit(), c.exit_code) << ReadFile("stderr.txt");
    for (const std::string& text : c.seen)
      EXPECT_NE(client.data().find(text), std::string::npos) << Shown(client.data());
    EXPECT_EQ(client.data().find("\xE2\x94"), std::string::npos) << "code page 437 as it is";
    close(fd);
  }
}

// The test machine's caller at an ordinary terminal, whose snapshot is taken when the door has
// taken every key it was given (the chats wait idle then).
class OrdinaryCaller : public platform::testing::LoopbackLine {
 public:
  OrdinaryCaller() : LoopbackLine(1) { SetOrdinaryTerminal(true); }
  void Poll() override {
    LoopbackLine::Poll();
    if (!when_idle.empty() && !platform::testing::KeysPending() && RxEmpty()) {
      auto action = std::move(when_idle.front());
      when_idle.pop_front();
      action();
    }
  }
  std::deque<std::function<void()>> when_idle;
};

// The caller's screen (libvterm after the telnet client's lines, vt_rows high) against the door's
// window, cell for cell: characters and colours (a blank on black is blank on black whatever
// its foreground).
void ExpectSameCells(const std::string& received, const std::string& what, int rows = 21, int vt_rows = 24) {
  yaktest::VtScreen vt(vt_rows, 80);
  vt.FeedUtf8(std::string(kTelnetClientLines) + received);
  int differences = 0;
  for (int row = 1; row <= rows && differences < 5; ++row) {
    for (int x = 1; x <= 80 && differences < 5; ++x) {
      const yaktest::VtCell cell = vt.Cell(x, row);
      uint8_t ch = platform::testing::ScreenChar(x, row + 2);
      if (ch == 0) ch = ' ';
      const uint8_t attr = platform::testing::ScreenAttr(x, row + 2) & 0x7F;
      const bool blank = ch == ' ' && (attr & 0x70) == 0 && (cell.PcAttr() & 0x70) == 0;
      if (cell.ch != ch || (!blank && cell.PcAttr() != attr)) {
        ++differences;
        ADD_FAILURE() << what << ": row " << row << " column " << x << ": caller '" << cell.ch << "' "
                      << int(cell.PcAttr()) << ", local '" << ch << "' " << int(attr) << "\n"
                      << vt.Text();
      }
    }
  }
}

TEST_F(TerminalProfileEndToEndTest, ColourForColourOnTheOrdinaryTerminalProfile) {
  WriteBoard();
  struct Case {
    const char* name;
    std::string start;   // sysop keys that start the chat ("": the report alone)
    std::string caller;  // what the caller types in it
    std::string sysop;   // what the sysop types in it
    std::string end;     // the key that ends it
  };
  const Case cases[] = {
      {"report", "", "", "", " "},  // the report's wait itself
      {"line chat", "{F1}", "Hello sysop, from a caller whose line is long enough to wrap at the end\r",
       "Hi there, caller{Enter}", "{F1}"},
      {"split chat", "{F3}",
       "Hi from the left\x7F\x7F"
       "ft\rand a second line that is long enough to wrap\r",
       "Sysop here, typing a line long enough to wrap in the upper half of the screen{Enter}", "{Esc}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto owned = std::make_unique<OrdinaryCaller>();
    OrdinaryCaller* caller = owned.get();
    platform::testing::WireLine(1, std::move(owned));
    std::string received;
    bool compared = false;
    const int code = RunDoor([&] {
      // The sysop starts the chat from the report's wait and types; then the caller types; then
      // the screens are compared and the chat (and with it the report's wait) ends.
      platform::testing::PushKeys(c.start + c.sysop);
      caller->when_idle.push_back([&] {
        if (!c.caller.empty()) platform::testing::CallerType(1, c.caller);
      });
      caller->when_idle.push_back([&] {
        received = platform::testing::CallerReceived(1);
        ExpectSameCells(received, c.name);
        compared = true;
        platform::testing::PushKeys(c.end);
      });
      ShowReport();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(compared);
    if (!c.caller.empty()) {
      EXPECT_NE(Shown(received).find(c.caller.substr(0, 8)), std::string::npos) << Shown(received);
      EXPECT_NE(Shown(received).find(c.sysop.substr(0, 8)), std::string::npos) << Shown(received);
    }
    EXPECT_EQ(received.find("\xE2\x8C\x82"), std::string::npos) << "DEL typed no house glyph";
  }
}

// ANSI art as boards have it, on the ordinary-terminal profile: line ends that scroll while a
// background colour is set, clears on a colour, backspaces, counts of 0 and sequences of other
// terminals (which the local screen shows as text). The caller's screen, as tall as the door's
// window so that both scroll alike, is the local window cell for cell.
TEST_F(TerminalProfileEndToEndTest, AnsiArtLooksTheSameOnTheOrdinaryTerminalProfile) {
  WriteBoard();
  platform::testing::CallerOnOrdinaryTerminal(1, true);
  const std::vector<std::string> art = {
      "\x1B[2J\x1B[1;37;44m Title on blue \x1B[0;33;41m red bar\r\n",
      "\x1B[?33l\x1B[7h\x1B[42m green, then private modes\x1B[K\r\n",
      "\x1B[46mxy\b\b\x1B[0Cz\x1B[0A\x1B[J cyan\r\n",
  };
  const int code = RunDoor([&] {
    for (const std::string& piece : art) Print(PString(piece));
    for (int row = 1; row <= 26; ++row) {
      Print(PString("\x1B[0;3" + std::to_string(row % 8) + ";4" + std::to_string((row + 3) % 8) + "m art row " +
                    std::to_string(row) + " \x1B[0;1;45m end\r\n"));
    }
    Print(PString("\x1B[44mlast\x1B[1K\x1B[s\x1B[u\x1B[u"));
    platform::testing::PushKeys(" ");
    ExpectSameCells(platform::testing::CallerReceived(1), "art", 23, 23);
  });
  EXPECT_EQ(code, 0);
}

// The system telnet client in tmux (TERM=xterm, 80x24) on a ",utf8" line: the pane shows the
// door's window.
TEST_F(TerminalProfileEndToEndTest, SystemTelnetClientInTmuxSeesTheLocalWindow) {
  if (std::system("command -v telnet >/dev/null 2>&1 && command -v tmux >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "telnet or tmux is not installed";
  }
  WriteBoard();
  const int port = yaktest::FreePort();
  const Env env = CallEnv(port, ",utf8", "none");
  yaktest::ChildProcess pid = yaktest::StartDoorProcess(env, HostPathOf("stderr.txt"));
  // The client starts once the door listens, or a busy machine has it refused and gone.
  for (int waited = 0; waited < 200 && ReadFile("stderr.txt").find("Waiting for a caller") == std::string::npos;
       ++waited) {
    usleep(100000);
  }
  yaktest::TmuxServer tmux;
  tmux.Use("yak-lines-" + std::to_string(getpid()));
  ASSERT_EQ(
      tmux.Run("new-session -d -s caller -x 80 -y 24 \"env TERM=xterm telnet 127.0.0.1 " + std::to_string(port) + "\""),
      0);
  std::vector<std::string> pane, local;
  for (int attempt = 0; attempt < 100; ++attempt) {
    usleep(100000);
    pane = Lines(tmux.Pane("caller"));
    const std::vector<std::string> dump = Lines(ReadFile("screen.txt"));
    pane.resize(20);
    local.assign(20, "");
    for (size_t row = 3; row < 23 && row <= dump.size(); ++row) local[row - 3] = TrimRight(dump[row - 1]);
    for (std::string& r : pane) r = TrimRight(r);
    if (pane == local && !local[3].empty()) break;
  }
  tmux.Run("send-keys -t caller x");
  EXPECT_EQ(yaktest::WaitExit(pid), 0) << ReadFile("stderr.txt");
  tmux.Stop();
  for (size_t i = 0; i < pane.size(); ++i) EXPECT_EQ(pane[i], local[i]) << "window row " << i + 1;
}

}  // namespace

namespace {

// A tmux pane's picture (capture-pane -e, trailing cells kept) as libvterm cells.
std::vector<std::vector<yaktest::VtCell>> PaneCells(const yaktest::TmuxServer& tmux, const std::string& target,
                                                    int rows, int first_row) {
  const std::vector<std::string> lines = Lines(tmux.Output("capture-pane -p -e -N -t " + target));
  std::string bytes;
  for (size_t i = 0; i < lines.size() && i < static_cast<size_t>(rows); ++i) bytes += (i ? "\r\n" : "") + lines[i];
  yaktest::VtScreen vt(rows, 80);
  vt.FeedUtf8(bytes);
  std::vector<std::vector<yaktest::VtCell>> cells;
  for (int row = first_row; row <= rows; ++row) {
    cells.emplace_back();
    for (int x = 1; x <= 80; ++x) cells.back().push_back(vt.Cell(x, row));
  }
  return cells;
}

// Where two pictures differ (character, foreground without its bright bit, background; a blank
// shows its background only), "" when they are the same.
std::string Differences(const std::vector<std::vector<yaktest::VtCell>>& caller,
                        const std::vector<std::vector<yaktest::VtCell>>& local) {
  std::string found;
  for (size_t row = 0; row < caller.size() && row < local.size(); ++row) {
    for (size_t x = 0; x < 80 && found.size() < 400; ++x) {
      const uint8_t a = caller[row][x].PcAttr(), b = local[row][x].PcAttr();
      const bool blank = caller[row][x].ch == ' ' && local[row][x].ch == ' ';
      const uint8_t mask = blank ? 0x70 : 0x77;
      if (caller[row][x].ch != local[row][x].ch || (a & mask) != (b & mask)) {
        found += "row " + std::to_string(row + 1) + " column " + std::to_string(x + 1) + ": caller '" +
                 static_cast<char>(caller[row][x].ch) + "' " + std::to_string(a) + ", local '" +
                 static_cast<char>(local[row][x].ch) + "' " + std::to_string(b) + "\n";
      }
    }
  }
  return found;
}

// ANSI art on a ",utf8" line, seen through the system telnet client in tmux (a pane as tall as
// the door's window) and on the sysop's own screen (the door on a real terminal in a second
// pane): the two pictures are the same, colours included, also where the art scrolls with a
// background colour set and where it holds sequences of other terminals.
TEST_F(TerminalProfileEndToEndTest, SystemTelnetClientSeesAnsiArtAsTheSysopDoes) {
  if (std::system("command -v telnet >/dev/null 2>&1 && command -v tmux >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "telnet or tmux is not installed";
  }
  door.ScreenLines = 60;  // no page prompt in the middle of the art
  WriteBoard();
  std::string art = "\x1B[2J\x1B[12;1H\x1B[1;37;44m Title on blue \x1B[0;33;41m red bar\r\n";
  // (A cursor move and a character after a clear or at a scrolled-in row's end bring the cells in
  // between into tmux's picture, which leaves out the blank ends of rows.)
  art += "\x1B[?33l\x1B[7h\x1B[42m green, then private modes\x1B[K\x1B[20C|\r\n";
  art += "\x1B[46mxy\b\b\x1B[0Cz\x1B[0A\x1B[J cyan, rubbed out\r\n";
  for (int row = 1; row <= 12; ++row) {
    art += "\x1B[0;3" + std::to_string(row % 8) + ";4" + std::to_string((row + 3) % 8) + "m art row " +
           std::to_string(row) + " \x1B[0;1;45m end\x1B[40C|\r\n";
  }
  art += "\x1B[44m last\x1B[K\x1B[u after a restore without a save\x1B[0m\r\n";
  WriteFile("LANG1/CHATSTAR.ANS", art);
  std::remove(HostPathOf("LANG1/CHATSTAR.PCB").c_str());  // the line chat's opening screen is the art
  const int port = yaktest::FreePort();
  yaktest::TmuxServer tmux;
  tmux.Use("yak-art-" + std::to_string(getpid()));
  const std::string door_command =
      "env VELTOR='C:\\' DOOR_DRIVES='C=" + board_dir + "' DOOR_CLOCK=" + machine.clock_start +
      " DOOR_SCREEN=terminal DOOR_KEYBOARD=terminal TERM=xterm-256color DOOR_COM1=telnet-listen:127.0.0.1:" +
      std::to_string(port) + ",utf8 " + YAK_BINARY + " 1 2>" + HostPathOf("stderr.txt") + "; echo \\$? > " +
      HostPathOf("exit-code");
  ASSERT_EQ(tmux.Run("new-session -d -s door -x 80 -y 25 \"" + door_command + "\""), 0);
  for (int waited = 0; waited < 200 && ReadFile("stderr.txt").find("Waiting for a caller") == std::string::npos;
       ++waited) {
    usleep(50000);
  }
  ASSERT_EQ(
      tmux.Run("new-session -d -s caller -x 80 -y 23 \"env TERM=xterm telnet 127.0.0.1 " + std::to_string(port) + "\""),
      0);
  ASSERT_TRUE(tmux.WaitForPane("Alan Turing", "caller")) << tmux.Pane("caller");
  tmux.Run("send-keys -t door F1");
  ASSERT_TRUE(tmux.WaitForPane("last", "caller")) << tmux.Pane("caller");
  EXPECT_NE(tmux.Pane("caller").find("\xE2\x86\x90[?33l"), std::string::npos) << tmux.Pane("caller");
  std::string differences;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // (tmux does not report the cells that a clear or a scroll filled with a background colour;
    // libvterm's test above sees those.)
    differences = Differences(PaneCells(tmux, "caller", 23, 1), PaneCells(tmux, "door", 25, 3));
    if (differences.empty()) break;
    usleep(100000);
  }
  EXPECT_EQ(differences, "") << "caller:\n" << tmux.Pane("caller") << "sysop:\n" << tmux.Pane("door");
  tmux.Run("send-keys -t door F1");  // the chat ends, and with it the report's wait
  EXPECT_EQ(WaitForFile("exit-code"), "0\n") << ReadFile("stderr.txt");
  tmux.Stop();
}

}  // namespace
