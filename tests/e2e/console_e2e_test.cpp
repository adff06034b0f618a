// The sysop's console of a headless door: the built door with a caller on a socket and
// DOOR_CONSOLE, and boardtool attach in a real terminal (tmux), or raw clients on the socket.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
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
#include <memory>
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
  // With a line setting for COM1 (a listen line, say) the door waits for its own caller.
  void StartDoor(const std::string& console, const std::string& com1 = "") {
    if (com1.empty()) {
      line = yaktest::ConnectThroughBoard();
      ASSERT_GE(line.board, 0);
    }
    Env env = {{"VELTOR", "C:\\"},
               {"DOOR_DRIVES", "C=" + board_dir},
               {"DOOR_SCREEN", "none"},
               {"DOOR_KEYBOARD", "none"},
               {"DOOR_CLOCK", machine.clock_start},
               {"DOOR_COM1", com1.empty() ? "fd:" + std::to_string(line.board) : com1}};
    if (!console.empty()) env.push_back({"DOOR_CONSOLE", console});
    door = yaktest::StartDoorProcess(env, HostPathOf("stderr.txt"));
    if (line.board >= 0) close(line.board);
    line.board = -1;
    if (!console.empty()) {
      ASSERT_TRUE(WaitFor([&] { return PathExists(socket_path); })) << ReadFile("stderr.txt");
    }
  }
  void StartDoor() { StartDoor("unix:" + socket_path); }

  // boardtool nodes on the door's clock (the call's TimeOn is its start).
  std::string Nodes(const std::string& format = "json") {
    return yaktest::RunBinary(BOARDTOOL_BINARY, {"nodes", board_dir, "--format", format},
                              {{"DOOR_CLOCK", machine.clock_start}})
        .stdout_text;
  }
  bool NodesShow(const std::string& text) {
    return WaitFor([&] { return Nodes().find(text) != std::string::npos; });
  }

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
  // NODE.n still says "chatting" (the door wrote it when the chat began), but no door runs.
  auto status = yaktest::RunBinary(BOARDTOOL_BINARY, {"print", "--as", "node", HostPathOf("NODE.1")}, {});
  EXPECT_NE(status.stdout_text.find("NodeActivity = 17"), std::string::npos) << status.stdout_text;
  auto nodes = yaktest::RunBinary(BOARDTOOL_BINARY, {"nodes", board_dir}, {});
  EXPECT_NE(nodes.stdout_text.find("1     -                               free                            -  "),
            std::string::npos)
      << nodes.stdout_text;
  EXPECT_EQ(nodes.stdout_text.find("chatting"), std::string::npos) << nodes.stdout_text;
}

TEST_F(ConsoleEndToEndTest, AWatcherCannotType) {
  StartDoor();
  ReadUntil(line.caller, "Press any key to continue");
  Attach("watch", "--watch " + socket_path);
  ASSERT_TRUE(PaneShows("watch", "User:Ada Test")) << Pane("watch") << ReadFile("watch.err");
  // The watcher's hint names the one key it has, in whole words.
  EXPECT_TRUE(PaneShows("watch", "Ctrl-] then q detaches (watching only)")) << Pane("watch");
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

TEST_F(ConsoleEndToEndTest, EightViewersAreAdmittedAndANinthIsRefused) {
  StartDoor();
  ReadUntil(line.caller, "Press any key to continue");
  std::vector<std::unique_ptr<RawClient>> viewers;
  std::string payload;
  for (int i = 0; i < 8; ++i) {
    viewers.push_back(std::make_unique<RawClient>(socket_path));
    ASSERT_TRUE(viewers.back()->Until(proto::kSnapshot, payload)) << "viewer " << i + 1;
  }
  {
    RawClient ninth(socket_path);
    ASSERT_TRUE(ninth.Until(proto::kError, payload));
    EXPECT_NE(payload.find("too many viewers"), std::string::npos) << payload;
    EXPECT_TRUE(ninth.SeesEnd());
  }
  // A status query is no viewer: boardtool nodes is answered, and lists the eight.
  const std::string nodes = Nodes();
  size_t listed = 0;
  for (size_t at = nodes.find("\"keyboard\": false"); at != std::string::npos;
       at = nodes.find("\"keyboard\": false", at + 1))
    ++listed;
  EXPECT_EQ(listed, 8u) << nodes;
  // When one leaves, a new viewer takes its place.
  viewers.pop_back();
  EXPECT_TRUE(WaitFor([&] {
    RawClient next(socket_path);
    return next.Until(proto::kSnapshot, payload, 2000);
  }));
  EXPECT_TRUE(door.Running());
}

TEST_F(ConsoleEndToEndTest, TheSocketGoesAtTheEndOnlyWhileItIsTheDoorsOwn) {
  // Another program takes the path while the door runs: whatever it put there stays after the
  // door's end, a normal end and one by a signal alike.
  for (const bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "SIGTERM" : "normal end");
    if (line.caller >= 0) close(line.caller);
    StartDoor();
    ReadUntil(line.caller, "Press any key to continue");
    ASSERT_EQ(unlink(socket_path.c_str()), 0);
    WriteFile("CONSOLE.1", "not the door's");
    struct stat before {};
    ASSERT_EQ(lstat(socket_path.c_str(), &before), 0);
    if (by_signal) {
      door.Signal(SIGTERM);
      EXPECT_NE(WaitExit(door), -1);
    } else {
      EXPECT_EQ(CallerEndsTheCall(), 0);
    }
    struct stat after {};
    ASSERT_EQ(lstat(socket_path.c_str(), &after), 0) << "the door removed a file that was not its socket";
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadFile("CONSOLE.1"), "not the door's");
    ASSERT_EQ(unlink(socket_path.c_str()), 0);
  }
}

// The entries of a directory whose names start with the prefix.
std::vector<std::string> EntriesStartingWith(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> found;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return found;
  while (const dirent* e = readdir(d))
    if (std::string(e->d_name).rfind(prefix, 0) == 0) found.emplace_back(e->d_name);
  closedir(d);
  return found;
}

TEST_F(ConsoleEndToEndTest, WhatIsAtTheSocketPathIsLeftAlone) {
  WriteFile("victim.txt", "the sysop's file");
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* message;
  };
  int live = -1;
  const std::vector<Case> cases = {
      {"a regular file", [&] { WriteFile("CONSOLE.1", "notes"); }, "is there and is no socket"},
      {"a link to a file", [&] { ASSERT_EQ(symlink(HostPathOf("victim.txt").c_str(), socket_path.c_str()), 0); },
       "symbolic link"},
      {"a link to nowhere", [&] { ASSERT_EQ(symlink(HostPathOf("made-by-door").c_str(), socket_path.c_str()), 0); },
       "symbolic link"},
      {"a directory", [&] { ASSERT_EQ(mkdir(socket_path.c_str(), 0700), 0); }, "is a directory"},
      {"a live socket",
       [&] {
         live = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path.c_str());
         ASSERT_EQ(bind(live, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
         ASSERT_EQ(listen(live, 1), 0);
       },
       "another door serves this console"},
      {"another user's stale socket",
       [&] {
         const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path.c_str());
         ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
         close(fd);
         if (geteuid() == 0) {
           ASSERT_EQ(lchown(socket_path.c_str(), 65534, 65534), 0);
         }
       },
       "another user"},
  };
  for (const Case& c : cases) {
    if (std::string(c.name) == "another user's stale socket" && geteuid() != 0) {
      std::printf("skipped: %s needs root to give the socket to another user\n", c.name);
      continue;
    }
    SCOPED_TRACE(c.name);
    c.make();
    struct stat before {};
    ASSERT_EQ(lstat(socket_path.c_str(), &before), 0);
    auto run = yaktest::RunBinary(YAK_BINARY, {"1"},
                                  {{"VELTOR", "C:\\"},
                                   {"DOOR_DRIVES", "C=" + board_dir},
                                   {"DOOR_SCREEN", "none"},
                                   {"DOOR_CONSOLE", "unix:" + socket_path}},
                                  30);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.stderr_text.find("DOOR_CONSOLE=unix:" + socket_path), std::string::npos) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find(c.message), std::string::npos) << run.stderr_text;
    struct stat after {};
    ASSERT_EQ(lstat(socket_path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(ReadFile("victim.txt"), "the sysop's file");
    EXPECT_FALSE(Exists("made-by-door"));
    EXPECT_EQ(EntriesStartingWith(board_dir, ".console-"), std::vector<std::string>{});
    if (live >= 0) close(live);
    live = -1;
    if (S_ISDIR(after.st_mode))
      rmdir(socket_path.c_str());
    else
      unlink(socket_path.c_str());
  }
}

TEST_F(ConsoleEndToEndTest, TheSocketAppearsWithItsModeAndGroupAlreadySet) {
  // Watched from outside: the socket's name appears by a move, never created or changed there,
  // so nobody ever finds it with another mode or group, or in the middle of being made.
  const group* own = getgrgid(getegid());
  ASSERT_NE(own, nullptr);
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, board_dir.c_str(), IN_CREATE | IN_ATTRIB | IN_MOVED_TO), 0);
  StartDoor("unix:" + socket_path + ",group=" + own->gr_name);
  ReadUntil(line.caller, "Press any key to continue");
  std::vector<uint32_t> events;
  alignas(inotify_event) char buffer[8192];
  for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      if (e->len > 0 && std::string(e->name) == "CONSOLE.1") events.push_back(e->mask);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  close(watch);
  EXPECT_EQ(events, std::vector<uint32_t>{IN_MOVED_TO});
  struct stat st {};
  ASSERT_EQ(lstat(socket_path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  EXPECT_EQ(st.st_gid, own->gr_gid);
  EXPECT_EQ(EntriesStartingWith(board_dir, ".console-"), std::vector<std::string>{});
  RawClient viewer(socket_path);
  std::string payload;
  EXPECT_TRUE(viewer.Until(proto::kSnapshot, payload));
  EXPECT_EQ(CallerEndsTheCall(), 0);
  EXPECT_FALSE(PathExists(socket_path));
}

// Ends a child process whatever happens to the test.
struct ChildGuard {
  pid_t pid = -1;
  ~ChildGuard() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

// A socket that another user serves as a door would, in a directory anyone may write in: a
// child that takes the user's identity, greets each viewer with a screen and keeps whatever
// reaches it. For root only.
class ImpostorConsole {
 public:
  ImpostorConsole() {
    char made[] = "/tmp/yak-peer-XXXXXX";
    if (mkdtemp(made) == nullptr) return;
    dir_ = made;
    path = dir_ + "/CONSOLE.1";
    chmod(dir_.c_str(), 0777);
  }
  ~ImpostorConsole() {
    Stop();
    unlink(path.c_str());
    rmdir(dir_.c_str());
  }
  // Serves the socket as uid and gid with the mode; false when it could not.
  bool Start(uid_t uid, gid_t gid, mode_t mode) {
    if (dir_.empty()) return false;
    proto::Snapshot screen;
    screen.cells.assign(25 * 80 * 2, ' ');
    const std::string shown = "User:Ada Test";
    for (size_t i = 0; i < screen.cells.size() / 2; ++i) {
      screen.cells[i * 2] = i < shown.size() ? shown[i] : ' ';
      screen.cells[i * 2 + 1] = 0x07;
    }
    const std::string greeting = proto::Frame(proto::kHello, std::string(proto::kMagic) + '\1' + '\31' + 'P') +
                                 proto::EncodeSnapshot(screen);
    int ready[2], got[2];
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(got, O_CLOEXEC) != 0) return false;
    server_.pid = fork();
    if (server_.pid == 0) {
      close(ready[0]);
      close(got[0]);
      if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(2);
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
      if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) _exit(3);
      if (chmod(path.c_str(), mode) != 0 || write(ready[1], "r", 1) != 1) _exit(4);
      for (;;) {
        const int c = accept(fd, nullptr, nullptr);
        if (c < 0) _exit(5);
        if (send(c, greeting.data(), greeting.size(), MSG_NOSIGNAL) < 0) _exit(6);
        char chunk[256];
        for (ssize_t n; (n = recv(c, chunk, sizeof chunk, 0)) > 0;)
          if (write(got[1], chunk, static_cast<size_t>(n)) != n) _exit(7);
        close(c);
      }
    }
    close(ready[1]);
    close(got[1]);
    received_fd_ = got[0];
    char r = 0;
    const bool up = server_.pid > 0 && read(ready[0], &r, 1) == 1;
    close(ready[0]);
    return up;
  }
  // Ends the server; everything that reached it.
  std::string Stop() {
    if (server_.pid > 0) {
      kill(server_.pid, SIGKILL);
      waitpid(server_.pid, nullptr, 0);
      server_.pid = -1;
    }
    std::string received;
    if (received_fd_ < 0) return received;
    char chunk[256];
    for (ssize_t n; (n = read(received_fd_, chunk, sizeof chunk)) > 0;) received.append(chunk, static_cast<size_t>(n));
    close(received_fd_);
    received_fd_ = -1;
    return received;
  }
  std::string path;

 private:
  std::string dir_;
  ChildGuard server_;
  int received_fd_ = -1;
};

TEST_F(ConsoleEndToEndTest, AConsoleServedByAnotherUserGetsNoKeys) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: another user (nobody, uid 65534) serves the socket in a child";
  ImpostorConsole impostor;
  ASSERT_TRUE(impostor.Start(65534, 65534, 0666));
  // The sysop attaches in a terminal, as to the node's console.
  Attach("peer", impostor.path);
  ASSERT_TRUE(WaitFor([&] { return ReadFile("peer.err").find("not attached") != std::string::npos; }))
      << Pane("peer") << ReadFile("peer.err");
  EXPECT_EQ(Pane("peer").find("Ada Test"), std::string::npos) << Pane("peer");
  const std::string err = ReadFile("peer.err");
  EXPECT_NE(err.find(impostor.path + ": this console is served by nobody (uid 65534"), std::string::npos) << err;
  EXPECT_NE(err.find("not by root"), std::string::npos) << err;
  // Nothing at all reached the other user's socket.
  EXPECT_EQ(impostor.Stop(), "");
}

TEST_F(ConsoleEndToEndTest, AConsoleSharedWithAGroupIsTrustedFromItsOwnerInThatGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the console and the viewer run as two other users";
  if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv is not installed";
  // The door's user (daemon, uid 1) serves the socket in its group; the sysop (nobody) attaches.
  struct Case {
    const char* name;
    mode_t mode;
    const char* viewer_groups;
    bool trusted;
  };
  const Case cases[] = {
      {"a member of the socket's group", 0660, "--groups=1", true},
      {"no member of it", 0666, "--clear-groups", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImpostorConsole console;
    ASSERT_TRUE(console.Start(1, 1, c.mode));
    auto attach = yaktest::RunBinary("/bin/sh",
                                     {"-c", std::string("setpriv --reuid=nobody --regid=nogroup ") + c.viewer_groups +
                                                " " + BOARDTOOL_BINARY + " attach " + console.path},
                                     {}, 30);
    EXPECT_EQ(attach.exit_code, 1);
    // Without a terminal a trusted console ends at showing the screen.
    EXPECT_EQ(attach.stderr_text.find("cannot show the console") != std::string::npos, c.trusted) << attach.stderr_text;
    EXPECT_EQ(attach.stderr_text.find("served by daemon (uid 1") != std::string::npos, !c.trusted)
        << attach.stderr_text;
  }
}

TEST_F(ConsoleEndToEndTest, TheConsoleAnswersWhileAListenLineWaitsForItsCaller) {
  const int port = yaktest::FreePort();
  StartDoor("unix:" + socket_path, "telnet-listen:127.0.0.1:" + std::to_string(port));
  ASSERT_TRUE(WaitFor([&] { return ReadFile("stderr.txt").find("Waiting for a caller") != std::string::npos; }));
  // Attached while the line waits: the screen comes at once, and boardtool nodes sees the door.
  RawClient viewer(socket_path);
  std::string payload;
  ASSERT_TRUE(viewer.Until(proto::kSnapshot, payload, 3000)) << ReadFile("stderr.txt");
  EXPECT_TRUE(NodesShow("\"door\": true, \"caller\": \"Ada Test\", \"activity\": \"in the door\"")) << Nodes();
  EXPECT_NE(Nodes().find("\"console\": true, \"attached\": [{\"user\": \"root\""), std::string::npos) << Nodes();
  // The caller comes; the viewer sees the door go on to the league.
  line.caller = yaktest::ConnectTo(port);
  ASSERT_GE(line.caller, 0);
  ReadUntil(line.caller, "Press any key to continue");
  EXPECT_TRUE(WaitFor([&] {
    uint8_t type = 0;
    return viewer.Next(type, payload, 500) && type == proto::kSnapshot &&
           SnapshotText(payload).find("Carol Example") != std::string::npos;
  }));
  EXPECT_EQ(CallerEndsTheCall(), 0);
}

TEST_F(ConsoleEndToEndTest, NodesShowsADoorOnlyWhileOneRuns) {
  // A door without a console: its lock on CONFIG.1 says it runs.
  StartDoor("");
  ReadUntil(line.caller, "Press any key to continue");
  EXPECT_TRUE(
      NodesShow("{\"node\": 1, \"door\": true, \"caller\": \"Ada Test\", \"activity\": \"in the door\", "
                "\"time_left_minutes\": 60, \"console\": false"))
      << Nodes();
  EXPECT_NE(Nodes("text").find("Ada Test                        in the door                     60 min"),
            std::string::npos)
      << Nodes("text");
  EXPECT_EQ(CallerEndsTheCall(), 0);
  const std::string free_node =
      "{\"node\": 1, \"door\": false, \"caller\": \"\", \"activity\": \"free\", "
      "\"time_left_minutes\": null, \"console\": false";
  EXPECT_NE(Nodes().find(free_node), std::string::npos) << Nodes();

  // In a chat, then killed outright: NODE.n still says "chatting", the node is free.
  close(line.caller);
  auto call = yaktest::RunBinary(BOARDTOOL_BINARY, {"call", board_dir, "1", "--name", "Ada Test", "--minutes", "45"},
                                 {{"DOOR_CLOCK", machine.clock_start}});
  ASSERT_EQ(call.exit_code, 0) << call.stderr_text;
  StartDoor();
  ReadUntil(line.caller, "Press any key to continue");
  RawClient sysop(socket_path);
  ASSERT_TRUE(Send(sysop.fd, proto::Frame(proto::kTake)));
  ASSERT_TRUE(Send(sysop.fd, proto::Frame(proto::kKeys, std::string("\0;", 2))));  // F1
  ASSERT_NE(ReadUntil(line.caller, "breaks in for a chat", 10000).find("breaks in"), std::string::npos);
  EXPECT_TRUE(
      NodesShow("\"caller\": \"Ada Test\", \"activity\": \"chatting with the sysop\", "
                "\"time_left_minutes\": 45, \"console\": true"))
      << Nodes();
  door.Signal(SIGKILL);
  WaitExit(door, 10);
  auto status = yaktest::RunBinary(BOARDTOOL_BINARY, {"print", "--as", "node", HostPathOf("NODE.1")}, {});
  EXPECT_NE(status.stdout_text.find("NodeActivity = 17"), std::string::npos) << status.stdout_text;
  EXPECT_NE(Nodes().find(free_node), std::string::npos) << Nodes();
}

}  // namespace
