// The sysop's console of a headless door: the built door with a caller on a socket and
// DOOR_CONSOLE, and boardtool attach in a real terminal (tmux), or raw clients on the socket.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/console_protocol.h"
#include "support/door_process.h"
#include "support/loopback_socket.h"
#include "support/test_machine.h"
#include "support/tmux_server.h"

namespace {

namespace proto = platform::console_protocol;
using Env = yaktest::EnvList;
using yaktest::ReadUntil;
using yaktest::WaitExit;

using yaktest::Connection;
using yaktest::Send;

bool WaitFor(const std::function<bool()>& done, int limit_ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    usleep(20 * 1000);
  }
  return done();
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// The text without its ANSI sequences.
std::string Plain(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      i += 2;
      while (i < text.size() && !(text[i] >= '@' && text[i] <= '~')) ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

// A raw client of the console socket, speaking the protocol by hand.
struct RawClient {
  int fd = -1;
  std::string buffer;
  explicit RawClient(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ~RawClient() {
    if (fd >= 0) close(fd);
  }
  // The next frame within the bound; false on the end of the connection or the bound.
  bool Next(uint8_t& type, std::string& payload, int limit_ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
      if (proto::TakeFrame(buffer, proto::kLongestPayload, type, payload) > 0) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char chunk[8192];
      const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return proto::TakeFrame(buffer, proto::kLongestPayload, type, payload) > 0;
      buffer.append(chunk, static_cast<size_t>(n));
    }
  }
  // Reads frames until one of the type comes; its payload, or "" with ok false.
  bool Until(uint8_t wanted, std::string& payload, int limit_ms = 10000) {
    uint8_t type = 0;
    while (Next(type, payload, limit_ms))
      if (type == wanted) return true;
    return false;
  }
  // True when the door closed the connection within the bound (what came before is skipped).
  bool SeesEnd(int limit_ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char chunk[8192];
      const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return true;
      buffer.append(chunk, static_cast<size_t>(n));
    }
    return false;
  }
};

// The text of a snapshot's rows.
std::string SnapshotText(const std::string& payload) {
  proto::Snapshot s;
  if (!proto::DecodeSnapshot(payload, s)) return "";
  std::string text;
  for (size_t i = 0; i < s.cells.size(); i += 2) {
    text += s.cells[i];
    if ((i / 2 + 1) % 80 == 0) text += '\n';
  }
  return text;
}

class ConsoleEndToEndTest : public yaktest::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    // The board as boardtool init writes it, with its texts, and a call on node 1.
    auto init = yaktest::RunBinary(BOARDTOOL_BINARY, {"init", board_dir}, {});
    ASSERT_EQ(init.exit_code, 0) << init.stderr_text;
    auto call = yaktest::RunBinary(BOARDTOOL_BINARY, {"call", board_dir, "1", "--name", "Ada Test"},
                                   {{"DOOR_CLOCK", machine.clock_start}});
    ASSERT_EQ(call.exit_code, 0) << call.stderr_text;
    socket_path = board_dir + "/CONSOLE.1";
  }
  void TearDown() override {
    tmux.Stop();
    door.Stop();
    if (line.caller >= 0) close(line.caller);
    if (line.board >= 0) close(line.board);
    DoorTest::TearDown();
  }

  // Starts the door with a caller on a socket the board hands over and, unless console is
  // empty, DOOR_CONSOLE; the test then waits at the league's pause.
  void StartDoor(const std::string& console) {
    line = yaktest::ConnectThroughBoard();
    ASSERT_GE(line.board, 0);
    Env env = {{"VELTOR", "C:\\"},
               {"DOOR_DRIVES", "C=" + board_dir},
               {"DOOR_SCREEN", "none"},
               {"DOOR_KEYBOARD", "none"},
               {"DOOR_CLOCK", machine.clock_start},
               {"DOOR_COM1", "fd:" + std::to_string(line.board)}};
    if (!console.empty()) env.push_back({"DOOR_CONSOLE", console});
    door = yaktest::StartDoorProcess(env, HostPathOf("stderr.txt"));
    close(line.board);
    line.board = -1;
    if (!console.empty()) {
      ASSERT_TRUE(WaitFor([&] { return PathExists(socket_path); })) << ReadFile("stderr.txt");
    }
  }
  void StartDoor() { StartDoor("unix:" + socket_path); }

  int Tmux(const std::string& args) { return tmux.Run(args); }
  std::string Pane(const std::string& window) { return tmux.Pane(window); }
  bool PaneShows(const std::string& window, const std::string& text) { return tmux.WaitForPane(text, window); }
  // boardtool attach in a tmux window of 80 by 25; the window stays after it ends.
  void Attach(const std::string& window, const std::string& args) {
    if (!tmux.used()) {
      if (!yaktest::TmuxServer::Installed()) GTEST_SKIP() << "tmux is not installed";
      tmux.Use("yak-console-" + std::to_string(getpid()));
    }
    const std::string command = std::string(BOARDTOOL_BINARY) + " attach " + args + " 2>" +
                                HostPathOf(window + ".err") + "; echo exit \\$?";
    const std::string what = Tmux("has-session -t console") != 0 ? "new-session -d -s console -x 80 -y 25 -n " + window
                                                                 : "new-window -d -t console -n " + window;
    ASSERT_EQ(Tmux(what + " \"" + command + "\" \\; set-option -g remain-on-exit on"), 0);
  }

  // Ends the call the way the caller does at the pause; the door's exit code.
  int CallerEndsTheCall() {
    EXPECT_TRUE(Send(line.caller, "k"));
    const int code = WaitExit(door);
    return code;
  }

  std::string socket_path;
  Connection line;
  yaktest::ChildProcess door;
  yaktest::TmuxServer tmux;
};

TEST_F(ConsoleEndToEndTest, TheSysopAttachesDetachesAndChatsWithTheCaller) {
  StartDoor();
  const std::string league = ReadUntil(line.caller, "Press any key to continue");
  ASSERT_NE(league.find("Carol Example"), std::string::npos) << league;
  struct stat st {};
  ASSERT_EQ(lstat(socket_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The naming rule boardtool init prints finds the socket.
  Attach("first", "--node 1 --board " + board_dir);
  ASSERT_TRUE(PaneShows("first", "User:Ada Test")) << Pane("first") << ReadFile("first.err");
  EXPECT_TRUE(PaneShows("first", "Carol Example")) << Pane("first");
  EXPECT_TRUE(PaneShows("first", "Ctrl-] then q detaches")) << Pane("first");
  // boardtool nodes tells who is on the node and that the sysop holds its keyboard.
  EXPECT_TRUE(WaitFor([&] {
    auto nodes = yaktest::RunBinary(BOARDTOOL_BINARY, {"nodes", board_dir, "--format", "json"}, {});
    return nodes.stdout_text.find("\"caller\": \"Ada Test\", \"activity\": \"in the door\"") != std::string::npos &&
           nodes.stdout_text.find("\"console\": true") != std::string::npos &&
           nodes.stdout_text.find("\"keyboard\": true") != std::string::npos;
  })) << yaktest::RunBinary(BOARDTOOL_BINARY, {"nodes", board_dir, "--format", "json"}, {}).stdout_text;
  // Detaching leaves the call running and the pause waiting for the caller.
  Tmux("send-keys -t first C-] q");
  ASSERT_TRUE(PaneShows("first", "exit 0")) << Pane("first");
  EXPECT_NE(ReadFile("first.err").find("detached"), std::string::npos) << ReadFile("first.err");
  EXPECT_TRUE(door.Running()) << "the door ended when the sysop detached";

  // Attached again, F1 in the sysop's terminal opens the line chat on the caller's side.
  Attach("second", socket_path);
  ASSERT_TRUE(PaneShows("second", "User:Ada Test")) << Pane("second") << ReadFile("second.err");
  Tmux("send-keys -t second F1");
  EXPECT_NE(ReadUntil(line.caller, "breaks in for a chat", 10000).find("breaks in for a chat"), std::string::npos);
  Tmux("send-keys -t second hello");
  std::string chat;
  EXPECT_TRUE(WaitFor([&] {
    chat += ReadUntil(line.caller, "o", 200);
    return Plain(chat).find("hello") != std::string::npos;
  })) << chat;
  EXPECT_TRUE(PaneShows("second", "hello")) << Pane("second");
  // F1 ends the chat, and with it the league's wait: the door ends, and the viewer with it.
  Tmux("send-keys -t second F1");
  EXPECT_EQ(WaitExit(door), 0) << ReadFile("stderr.txt");
  ASSERT_TRUE(PaneShows("second", "exit 0")) << Pane("second");
  EXPECT_NE(ReadFile("second.err").find("the door has ended"), std::string::npos) << ReadFile("second.err");
  // The socket goes with the door.
  EXPECT_FALSE(PathExists(socket_path));
  auto nodes = yaktest::RunBinary(BOARDTOOL_BINARY, {"nodes", board_dir}, {});
  EXPECT_NE(nodes.stdout_text.find("no console (last:"), std::string::npos) << nodes.stdout_text;
}

TEST_F(ConsoleEndToEndTest, AWatcherCannotType) {
  StartDoor();
  ReadUntil(line.caller, "Press any key to continue");
  Attach("watch", "--watch " + socket_path);
  ASSERT_TRUE(PaneShows("watch", "User:Ada Test")) << Pane("watch") << ReadFile("watch.err");
  Tmux("send-keys -t watch F1 x");
  Tmux("send-keys -t watch C-] q");
  ASSERT_TRUE(PaneShows("watch", "exit 0")) << Pane("watch");
  // Whatever the watcher typed would have reached the door before it detached.
  ASSERT_TRUE(Send(line.caller, "k"));
  const std::string rest = ReadUntil(line.caller, "");
  EXPECT_EQ(rest.find("breaks in"), std::string::npos) << rest;
  EXPECT_EQ(WaitExit(door), 0) << ReadFile("stderr.txt");
}

TEST_F(ConsoleEndToEndTest, OneSocketServesOneDoorAndAStaleOneIsReplaced) {
  StartDoor();
  ReadUntil(line.caller, "Press any key to continue");
  // A second door on the same path is refused and leaves the first one's socket alone.
  auto second = yaktest::RunBinary(YAK_BINARY, {"1"},
                                   {{"VELTOR", "C:\\"},
                                    {"DOOR_DRIVES", "C=" + board_dir},
                                    {"DOOR_SCREEN", "none"},
                                    {"DOOR_CONSOLE", "unix:" + socket_path}},
                                   30);
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_NE(second.stderr_text.find("DOOR_CONSOLE"), std::string::npos) << second.stderr_text;
  EXPECT_NE(second.stderr_text.find("another door serves this console"), std::string::npos) << second.stderr_text;
  {
    RawClient client(socket_path);
    std::string hello;
    ASSERT_TRUE(client.Until(proto::kHello, hello)) << "the first door's console is gone";
  }
  // A door killed outright leaves its socket behind; the next door on the path replaces it.
  door.Stop();
  close(line.caller);
  ASSERT_TRUE(PathExists(socket_path));
  StartDoor();
  ReadUntil(line.caller, "Press any key to continue");
  RawClient client(socket_path);
  std::string snapshot;
  ASSERT_TRUE(client.Until(proto::kSnapshot, snapshot)) << ReadFile("stderr.txt");
  EXPECT_NE(SnapshotText(snapshot).find("Carol Example"), std::string::npos) << SnapshotText(snapshot);
  // A signal that ends the door removes the socket: one the door closes on, and one that kills
  // it in its handler.
  for (const int sig : {SIGTERM, SIGUSR1}) {
    SCOPED_TRACE(sig);
    if (!door.started()) {
      close(line.caller);
      StartDoor();
      ReadUntil(line.caller, "Press any key to continue");
    }
    door.Signal(sig);
    EXPECT_NE(WaitExit(door), -1);
    EXPECT_FALSE(PathExists(socket_path));
  }
}

TEST_F(ConsoleEndToEndTest, MalformedSettingsAreRefusedNamingTheVariable) {
  const std::string too_long = "unix:/tmp/" + std::string(120, 'x');
  for (const std::string& value :
       {std::string("tcp:1234"), std::string("unix:"), too_long, "unix:" + socket_path + ",group=no-such-group-here",
        "unix:" + socket_path + ",mode=7"}) {
    SCOPED_TRACE(value);
    auto run = yaktest::RunBinary(
        YAK_BINARY, {"1"},
        {{"VELTOR", "C:\\"}, {"DOOR_DRIVES", "C=" + board_dir}, {"DOOR_SCREEN", "none"}, {"DOOR_CONSOLE", value}}, 30);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.stderr_text.find("DOOR_CONSOLE"), std::string::npos) << run.stderr_text;
    EXPECT_FALSE(PathExists(socket_path));
  }
}

TEST_F(ConsoleEndToEndTest, ViewersChangeNothingForTheCaller) {
  // Without a console.
  StartDoor("");
  std::string without = ReadUntil(line.caller, "Press any key to continue");
  ASSERT_TRUE(Send(line.caller, "k"));
  without += ReadUntil(line.caller, "");
  EXPECT_EQ(WaitExit(door), 0);
  close(line.caller);

  // With viewers: one that reads, one that stops reading, one killed in the middle of a screen.
  StartDoor();
  RawClient reader(socket_path), stopped(socket_path), killed(socket_path);
  ASSERT_GE(reader.fd, 0);
  Send(reader.fd, proto::Frame(proto::kTake));
  std::string with = ReadUntil(line.caller, "Press any key to continue");
  std::string payload;
  ASSERT_TRUE(reader.Until(proto::kSnapshot, payload));
  {
    // A viewer process killed while a screen is on its way to it.
    yaktest::ChildProcess viewer = yaktest::ForkChild([&] {
      RawClient mine(socket_path);
      char some[100];
      if (recv(mine.fd, some, sizeof some, 0) > 0) kill(getpid(), SIGKILL);
      return 0;
    });
    EXPECT_EQ(viewer.Wait(30), -2) << "the viewer was killed";
  }
  close(killed.fd);
  killed.fd = -1;
  ASSERT_TRUE(Send(line.caller, "k"));
  with += ReadUntil(line.caller, "");
  EXPECT_EQ(WaitExit(door), 0) << ReadFile("stderr.txt");
  EXPECT_EQ(with, without);
  // The reader saw the door end.
  EXPECT_TRUE(reader.Until(proto::kError, payload));
  EXPECT_EQ(payload, "the door has ended");
}

TEST_F(ConsoleEndToEndTest, ABadMessageClosesOnlyThatClient) {
  StartDoor();
  ReadUntil(line.caller, "Press any key to continue");
  RawClient good(socket_path);
  std::string payload;
  ASSERT_TRUE(good.Until(proto::kSnapshot, payload));
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"unknown type", proto::Frame(static_cast<proto::Type>('X'), "?")},
      {"key prefix without its scan code", proto::Frame(proto::kKeys, std::string("a\0", 2))},
      {"no keys at all", proto::Frame(proto::kKeys, "")},
      {"a frame longer than any", std::string("k\xff\xff\xff\x7f", 5)},
      {"a keyboard request with a payload", proto::Frame(proto::kTake, "now")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient bad(socket_path);
    ASSERT_TRUE(bad.Until(proto::kSnapshot, payload));
    ASSERT_TRUE(Send(bad.fd, c.bytes));
    ASSERT_TRUE(bad.Until(proto::kError, payload));
    EXPECT_FALSE(payload.empty());
    EXPECT_TRUE(bad.SeesEnd());
  }
  // The door and the other viewer go on: the good viewer still types the sysop's keys.
  ASSERT_TRUE(Send(good.fd, proto::Frame(proto::kTake)));
  ASSERT_TRUE(good.Until(proto::kKeyboard, payload));
  EXPECT_EQ(payload, std::string(1, '\1'));
  ASSERT_TRUE(Send(good.fd, proto::Frame(proto::kKeys, std::string("\0;", 2))));  // F1
  EXPECT_NE(ReadUntil(line.caller, "breaks in for a chat", 10000).find("breaks in"), std::string::npos);
  EXPECT_TRUE(door.Running());
}

TEST_F(ConsoleEndToEndTest, AnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the viewer as another user (setpriv)";
  if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv is not installed";
  StartDoor();
  ReadUntil(line.caller, "Press any key to continue");
  const std::string as_nobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
  auto attach = [&] {
    return yaktest::RunBinary("/bin/sh", {"-c", as_nobody + BOARDTOOL_BINARY + " attach " + socket_path}, {}, 30);
  };
  // The file's mode keeps the other user out.
  chmod(board_dir.c_str(), 0755);
  auto first = attach();
  EXPECT_EQ(first.exit_code, 1);
  EXPECT_NE(first.stderr_text.find("not allowed"), std::string::npos) << first.stderr_text;
  // And so do the peer's credentials when the file's mode would let it in.
  ASSERT_EQ(chmod(socket_path.c_str(), 0666), 0);
  auto second = attach();
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_NE(second.stderr_text.find("not yours"), std::string::npos) << second.stderr_text;
  EXPECT_TRUE(door.Running());
  EXPECT_EQ(CallerEndsTheCall(), 0);
}

}  // namespace
