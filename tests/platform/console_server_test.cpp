// The console socket in process: its setting, the viewers' frames, the keyboard's holder.
#include "platform/host/console_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/console_protocol.h"
#include "platform/testing.h"

namespace {

namespace proto = platform::console_protocol;
namespace pi = platform::internal;

// The last case is one character too long: "/" and 107 x's make 108, while sun_path holds 108
// bytes on Linux including the closing NUL, so 107 is the limit. A group must also exist on the
// host, which is why the accepted case names root.
TEST(ConsoleSettingTest, ValuesAreReadOrRefusedNamingTheVariable) {
  struct Case {
    std::string value;
    bool ok;
    std::string path, group;
  };
  const Case cases[] = {
      {"unix:/run/veltor/node1.sock", true, "/run/veltor/node1.sock", ""},
      {"unix:/tmp/n.sock,group=root", true, "/tmp/n.sock", "root"},
      {"unix:", false, "", ""},
      {"/tmp/n.sock", false, "", ""},
      {"unix:/tmp/n.sock,group=", false, "", ""},
      {"unix:/tmp/n.sock,mode=0666", false, "", ""},
      {"unix:/tmp/n.sock,group=root,group=root", false, "", ""},
      {"unix:/tmp/n.sock,group=no-such-group-at-all", false, "", ""},
      {"unix:/" + std::string(107, 'x'), false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    pi::ConsoleSetting s;
    std::string error;
    EXPECT_EQ(pi::ParseConsoleSetting(c.value, s, error), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(s.path, c.path);
      EXPECT_EQ(s.group, c.group);
    } else {
      // A refused value must name the variable in its message, so that whoever set it can tell
      // which setting to correct.
      EXPECT_NE(error.find("DOOR_CONSOLE"), std::string::npos) << error;
    }
  }
}

// Server and clients share one thread: a client's message has an effect only once a test runs a
// pass through Serve, so each test decides what the server sees together in one pass.
class ConsoleServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::BootTestMachine();
    // The process id keeps test processes that run side by side from binding the same path.
    path = "/tmp/yak-cs-" + std::to_string(getpid()) + ".sock";
    std::string error;
    ASSERT_TRUE(pi::OpenConsoleServer({path, ""}, error)) << error;
  }
  void TearDown() override {
    // A test may have closed the server already, so closing has to work a second time.
    pi::CloseConsoleServer();
    unlink(path.c_str());
  }
  // Connects a viewer and returns its descriptor, which the caller closes. The connect completes
  // against the listen queue without an accept, so the pass run afterwards in the same thread can
  // take the viewer in and send its first frames.
  int Client() {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    Serve();
    return fd;
  }
  // Runs one server pass and appends the keys it accepted, so keys gathers input over all passes
  // of a test.
  void Serve() {
    std::vector<uint8_t> got;
    pi::ServeViewers(got);
    keys.insert(keys.end(), got.begin(), got.end());
  }
  // The frame types that wait on a client's socket, in order.
  std::string Types(int fd, std::string* last_payload = nullptr) {
    std::string buffer, types;
    char chunk[65536];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      // No waiting is needed: whatever the server had to send was written during an earlier call,
      // so an empty socket means there is no more.
      if (poll(&p, 1, 0) <= 0) break;
      const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      // A server that closed the connection ends the loop here, and frames sent before the close
      // are still decoded below.
      if (n <= 0) break;
      buffer.append(chunk, static_cast<size_t>(n));
    }
    uint8_t type = 0;
    std::string payload;
    while (proto::TakeFrame(buffer, proto::kLongestPayload, type, payload) > 0) {
      types += static_cast<char>(type);
      // Only the last frame's payload survives, and with no frame at all the caller's string keeps
      // its former content.
      if (last_payload) *last_payload = payload;
    }
    return types;
  }
  std::string path;
  std::vector<uint8_t> keys;
};

TEST_F(ConsoleServerTest, TheSocketIsTheOwnersAndGoesAtClose) {
  struct stat st {};
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  pi::CloseConsoleServer();
  EXPECT_NE(lstat(path.c_str(), &st), 0);
}

TEST_F(ConsoleServerTest, ANewViewerGetsTheScreenThenItsChanges) {
  const int viewer = Client();
  std::string payload;
  EXPECT_EQ(Types(viewer, &payload), "HS");
  proto::Snapshot s;
  ASSERT_TRUE(proto::DecodeSnapshot(payload, s));
  platform::WriteText("Hello, sysop");
  pi::PublishScreen(true);
  EXPECT_EQ(Types(viewer, &payload), "S");
  ASSERT_TRUE(proto::DecodeSnapshot(payload, s));
  // Cells are character and attribute pairs, so four bytes cover two cells. The literal is split
  // because "\x07e" would be read as the single hex escape 7E.
  EXPECT_EQ(s.cells.substr(0, 4), std::string("H\x07"
                                              "e\x07",
                                              4));
  // Twelve characters were written from column 1, which leaves the one-based cursor at 13.
  EXPECT_EQ(s.cursor_x, 13);
  // A change within the interval waits for the next pass; a bell goes at once.
  platform::WriteText("!");
  pi::PublishScreen();
  pi::ViewersBell();
  EXPECT_EQ(Types(viewer), "B");
  // The held-back "!" is still owed to the viewer, so the server must report a time to wake for
  // it.
  EXPECT_GE(pi::ConsoleServerWakeMs(), 0);
  close(viewer);
}

TEST_F(ConsoleServerTest, OnlyTheNewestViewerThatAskedTypes) {
  const int first = Client(), second = Client();
  // Empties the greeting frames, so that the checks below see only what the keyboard requests
  // cause.
  Types(first);
  Types(second);
  // A frame without payload is five bytes long; this count has to follow any change to the frame
  // header.
  send(first, proto::Frame(proto::kTake).data(), 5, 0);
  Serve();
  EXPECT_EQ(Types(first), "K");
  send(second, proto::Frame(proto::kTake).data(), 5, 0);
  Serve();
  std::string payload;
  EXPECT_EQ(Types(first, &payload), "K");
  // The payload byte tells a viewer whether it holds the keyboard: 0 for the one that just lost
  // it, 1 for the new holder.
  EXPECT_EQ(payload, std::string(1, '\0'));
  EXPECT_EQ(Types(second, &payload), "K");
  EXPECT_EQ(payload, std::string(1, '\1'));
  // The explicit length keeps the leading NUL. The pair is 0 and ';' (59), the extended code of
  // F1.
  const std::string a = proto::Frame(proto::kKeys, "a"), b = proto::Frame(proto::kKeys, std::string("\0;", 2));
  send(first, a.data(), a.size(), 0);
  send(second, b.data(), b.size(), 0);
  Serve();
  // Both messages were waiting in the same pass, yet only the holder's bytes arrive; the "a" is
  // dropped.
  EXPECT_EQ(keys, (std::vector<uint8_t>{0, 59}));
  // The holder leaves: the keyboard goes back to the one that asked before.
  close(second);
  Serve();
  EXPECT_EQ(Types(first, &payload), "K");
  EXPECT_EQ(payload, std::string(1, '\1'));
  EXPECT_EQ(pi::ViewerCount(), 1);
  close(first);
}

TEST_F(ConsoleServerTest, AViewerThatStopsReadingIsDropped) {
  const int stopped = Client();
  int size = 4096;
  setsockopt(stopped, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  // The bound ends the test with a failure, not an endless loop, if the server never gives the
  // viewer up.
  for (int i = 0; i < 400 && pi::ViewerCount() > 0; ++i) {
    platform::WriteText(i % 2 ? "x" : "y");
    pi::PublishScreen(true);
    Serve();
  }
  EXPECT_EQ(pi::ViewerCount(), 0);
  close(stopped);
}

// A viewer's message the door cannot take is answered with the reason and the viewer closed; the
// messages after it in the same read are not acted on.
TEST_F(ConsoleServerTest, AMalformedMessageRefusesTheViewerWithItsReason) {
  // A key message needs at least one byte and must not end in a zero prefix without its second
  // byte, so both the empty one and "a" followed by 0 are malformed.
  struct Case {
    std::string message;
    const char* reason;
  } cases[] = {
      {proto::Frame(proto::kKeys), "malformed key message"},
      {proto::Frame(proto::kKeys, std::string("a\0", 2)), "malformed key message"},
      {proto::Frame(proto::kTake, "x"), "malformed keyboard request"},
      {proto::Frame(proto::kStatusAsk, "x"), "malformed status request"},
      {proto::Frame(static_cast<proto::Type>('Z')), "unknown message"},
      {proto::Frame(proto::kKeys, std::string(proto::kLongestViewerPayload + 1, 'a')), "message too long"},
  };
  for (const Case& c : cases) {
    const int viewer = Client();
    EXPECT_EQ(Types(viewer), "HS");
    // The valid request behind the bad message is the probe: if it were acted on, a "K" would turn
    // up beside the "E" expected below.
    const std::string sent = c.message + proto::Frame(proto::kTake);
    ASSERT_EQ(send(viewer, sent.data(), sent.size(), 0), static_cast<ssize_t>(sent.size()));
    Serve();
    std::string payload;
    EXPECT_EQ(Types(viewer, &payload), "E") << c.reason;
    EXPECT_EQ(payload, c.reason);
    // The server forgets the viewer in the same pass, although the client's end is still open.
    EXPECT_EQ(pi::ViewerCount(), 0) << c.reason;
    close(viewer);
  }
}

// A status request is answered with the viewers attached; keys from a viewer that does not hold
// the keyboard are dropped.
TEST_F(ConsoleServerTest, AStatusIsAnsweredAndKeysWithoutTheKeyboardDropped) {
  const int watching = Client(), asking = Client();
  Types(watching);
  Types(asking);
  const std::string keys_frame = proto::Frame(proto::kKeys, "a");
  ASSERT_EQ(send(watching, keys_frame.data(), keys_frame.size(), 0), static_cast<ssize_t>(keys_frame.size()));
  const std::string ask = proto::Frame(proto::kStatusAsk);
  ASSERT_EQ(send(asking, ask.data(), ask.size(), 0), static_cast<ssize_t>(ask.size()));
  Serve();
  EXPECT_TRUE(keys.empty());
  std::string payload;
  EXPECT_EQ(Types(asking, &payload), "T");
  // The line starts with the user id of the viewer's process, which here is the test's own.
  EXPECT_EQ(payload.rfind("viewer " + std::to_string(geteuid()) + " ", 0), 0u) << payload;
  EXPECT_NE(payload.find(" watching\n"), std::string::npos) << payload;
  // The first newline is also the last character, so exactly one viewer is listed.
  EXPECT_EQ(payload.find('\n'), payload.size() - 1) << payload;  // the asking one is not listed
  // Two clients connected but one is counted: asking for the status takes the asker out of the
  // viewers.
  EXPECT_EQ(pi::ViewerCount(), 1);
  close(watching);
  close(asking);
}

TEST(ConsoleSocketPathTest, APathOfTheLongestLengthIsMadeAsWell) {
  // The socket is made in a private directory beside the path: the longest path a socket may
  // have still works.
  platform::testing::BootTestMachine();
  char made[] = "/tmp/yak-cs-long-XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  // A long directory and a short name: the private directory's path is longer than the path.
  const std::string top = made;
  const std::string name = "CONSOLE.1";
  // The 3 stands for two slashes and the closing NUL. With a 108-byte sun_path, top has 23
  // characters and name 9, so 73 d's are added: 23 + 1 + 73 + 1 + 9 = 107.
  const std::string dir = top + "/" + std::string(sizeof(sockaddr_un::sun_path) - 3 - top.size() - name.size(), 'd');
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const std::string path = dir + "/" + name;
  ASSERT_EQ(path.size(), sizeof(sockaddr_un::sun_path) - 1);
  std::string error;
  EXPECT_TRUE(pi::OpenConsoleServer({path, ""}, error)) << error;
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Copies the NUL too, which fills sun_path to its last byte.
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
  pi::CloseConsoleServer();
  EXPECT_NE(lstat(path.c_str(), &st), 0);
  // rmdir refuses a directory that is not empty, so success shows that the private directory is
  // gone as well as the socket.
  EXPECT_EQ(rmdir(dir.c_str()), 0) << "something was left beside the socket";
  rmdir(top.c_str());
}

}  // namespace
