// Lines over real descriptors: a socket pair or a loopback TCP connection behind COM1.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/lines/line_backend.h"
#include "platform/lines/telnet_codec.h"
#include "platform/machine.h"
#include "platform/machine/seams.h"
#include "platform/ports.h"
#include "platform/testing.h"
#include "support/device_registers.h"
#include "support/loopback_socket.h"

namespace {

namespace pi = platform::internal;
using namespace yaktest::devices;
// The tests wire their line as number 1, and its registers are offsets from this base.
constexpr uint16_t kBase = kCom1;

// What arrives at the peer within a short bounded wait.
std::string PeerRead(int fd, int wait_ms = 200) {
  std::string got;
  char buf[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) break;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
    wait_ms = 20;
  }
  return got;
}

// True just for an orderly close: a reset makes recv fail instead of returning 0. Waiting data
// also gives false and loses a byte, so read the peer empty first.
bool PeerSeesEof(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 1000) <= 0) return false;
  char c;
  return recv(fd, &c, 1, 0) == 0;
}

// MSG_NOSIGNAL turns a write to a closed connection into a failed check instead of a SIGPIPE that
// would end the test program.
void PeerWrite(int fd, const std::string& bytes) {
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// What the UART's receive buffer yields after the lines were polled.
std::string UartRead() {
  // Tries up to 50 times, 2 ms apart, and stops after the first poll that brings bytes, so silence
  // costs about 100 ms and gives an empty string. Reading the receive register takes a byte out,
  // which is how the inner loop comes to an end.
  std::string got;
  for (int tries = 0; tries < 50 && got.empty(); ++tries) {
    pi::LinesPoll();
    while (platform::PortIn(kBase + kUartLsr) & kLsrDataReady)
      got.push_back(static_cast<char>(platform::PortIn(kBase + kUartRbrThr)));
    if (got.empty()) usleep(2000);
  }
  return got;
}

bool Carrier() {
  pi::LinesPoll();
  return (platform::PortIn(kBase + kUartMsr) & kMsrDcd) != 0;
}

class LineSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::TestMachineConfig config;
    config.caller_on_com1 = false;
    platform::testing::BootTestMachine(config);
  }
  void TearDown() override {
    // The line goes first, while the peer is still open to take what the line has left to send.
    pi::PowerOffLines();
    if (peer_ >= 0) close(peer_);
  }
  // The line gets one end for both reading and writing, and owns it, as the last argument of
  // MakeFdLine says; the test closes just the other end.
  void WireSocketPair(bool telnet, bool utf8 = false) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    peer_ = sv[1];
    pi::WireLine(1, pi::MakeFdLine(1, sv[0], sv[0], telnet, utf8, true));
  }
  int peer_ = -1;
};

TEST_F(LineSocketTest, RawBytesBothWaysAndOutputIsBatched) {
  WireSocketPair(false);
  PeerWrite(peer_, std::string("k\r\xFF", 3));
  EXPECT_EQ(UartRead(), std::string("k\r\xFF", 3));
  for (int i = 0; i < 100; ++i) platform::PortOut(kBase + kUartRbrThr, static_cast<uint8_t>('0' + i % 10));
  EXPECT_EQ(PeerRead(peer_, 20), "") << "bytes wait in the batch until a boundary flushes it";
  pi::LinesFlush();
  const std::string got = PeerRead(peer_);
  EXPECT_EQ(got.size(), 100u);
  EXPECT_EQ(got.substr(0, 12), "012345678901");
}

TEST_F(LineSocketTest, LargeOutputIsSentAsItGrows) {
  // A socket's batch leaves when it holds kSocketTransmitBatchBytes; a pipe's (a board's
  // standard streams) at kTransmitBatchBytes. Either way the caller sees the output before the
  // next boundary.
  for (const bool socket : {true, false}) {
    SCOPED_TRACE(socket ? "socket" : "pipe");
    int door_in = -1, door_out = -1, peer_in = -1, peer_out = -1;
    if (socket) {
      int sv[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
      door_in = door_out = sv[0];
      peer_in = sv[1];
    } else {
      int keys[2], screen[2];
      ASSERT_EQ(pipe(keys), 0);
      ASSERT_EQ(pipe(screen), 0);
      door_in = keys[0];
      peer_out = keys[1];
      door_out = screen[1];
      peer_in = screen[0];
    }
    pi::WireLine(1, pi::MakeFdLine(1, door_in, door_out, false, false, true));
    const size_t batch = socket ? pi::kSocketTransmitBatchBytes : pi::kTransmitBatchBytes;
    const size_t total = batch + pi::kTransmitBatchBytes + 904;
    for (size_t i = 0; i < total; ++i) platform::PortOut(kBase + kUartRbrThr, 'x');
    const size_t sent = total / batch * batch;  // every batch that filled up, no more
    EXPECT_EQ(PeerRead(peer_in).size(), sent);
    pi::LinesFlush();
    EXPECT_EQ(PeerRead(peer_in).size(), total - sent);
    pi::PowerOffLines();
    close(peer_in);
    if (peer_out >= 0) close(peer_out);
  }
}

TEST_F(LineSocketTest, PeerClosingDropsCarrier) {
  WireSocketPair(false);
  EXPECT_TRUE(Carrier());
  close(peer_);
  // Keeps TearDown from closing the same descriptor number a second time.
  peer_ = -1;
  EXPECT_FALSE(Carrier());
  platform::PortOut(kBase + kUartRbrThr, 'x');  // writing to a gone caller is harmless
  pi::LinesFlush();
  EXPECT_FALSE(Carrier());
}

TEST_F(LineSocketTest, PeerResettingDropsCarrier) {
  const yaktest::Connection line = yaktest::ConnectThroughBoard();
  const int client = line.caller, served = line.board;
  ASSERT_GE(client, 0);
  ASSERT_GE(served, 0);
  pi::WireLine(1, pi::MakeFdLine(1, served, served, true, false, true));
  EXPECT_TRUE(Carrier());
  // Lingering switched on with a time of zero makes close send a TCP reset.
  linger abort_close{1, 0};
  setsockopt(client, SOL_SOCKET, SO_LINGER, &abort_close, sizeof abort_close);
  close(client);  // a reset, not an orderly close
  bool carrier = true;
  for (int tries = 0; tries < 50 && carrier; ++tries) {
    carrier = Carrier();
    if (carrier) usleep(2000);
  }
  EXPECT_FALSE(carrier);
}

TEST_F(LineSocketTest, DroppingDtrSendsWhatWaitsAndCloses) {
  WireSocketPair(false);
  for (char c : std::string("NO CARRIER")) platform::PortOut(kBase + kUartRbrThr, static_cast<uint8_t>(c));
  platform::PortOut(kBase + kUartMcr, 0x00);
  // No flush was asked for, so dropping DTR itself must send the batch. The words are read before
  // the check for the end, which would otherwise meet data.
  EXPECT_EQ(PeerRead(peer_), "NO CARRIER");
  EXPECT_TRUE(PeerSeesEof(peer_));
  EXPECT_FALSE(Carrier());
  platform::PortOut(kBase + kUartMcr, kDtrRtsOut2);  // raising DTR again brings no caller back
  EXPECT_FALSE(Carrier());
}

TEST_F(LineSocketTest, HangUpWithUnreadKeysStillDeliversTheLastWords) {
  // A TCP caller on a slow link (a small receive window, read a little at a time) who typed
  // ahead: keys wait unread in the door's socket when the door hangs up.
  const yaktest::Connection line = yaktest::ConnectThroughBoard(4096);
  const int client = line.caller, served = line.board;
  ASSERT_GE(client, 0);
  ASSERT_GE(served, 0);
  int send_buffer = 64 * 1024;  // the tail waits in the host's send buffer at the hang-up
  setsockopt(served, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
  peer_ = client;
  pi::WireLine(1, pi::MakeFdLine(1, served, served, false, false, true));
  // On Linux, closing a TCP socket with unread input sends a reset, which can cost the caller
  // output still on its way. These bytes set up that case.
  PeerWrite(peer_, "keys the door never reads");

  constexpr size_t kScreenBytes = 300 * 1024;
  size_t received = 0;
  bool orderly_end = false;
  std::string tail;
  // The caller must read while the door writes, since 300 KB does not fit the small buffers
  // between them. The variables it fills are looked at after the join, so they need no lock.
  std::thread caller([&] {
    char buf[2048];
    for (;;) {
      pollfd p{client, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) return;
      const ssize_t n = recv(client, buf, sizeof buf, 0);
      if (n == 0) orderly_end = true;
      if (n <= 0) return;
      received += static_cast<size_t>(n);
      tail.assign(buf, static_cast<size_t>(n));
      usleep(1000);
    }
  });
  for (size_t i = 0; i + 3 < kScreenBytes; ++i) platform::PortOut(kBase + kUartRbrThr, 'x');
  for (char c : std::string("ATZ")) platform::PortOut(kBase + kUartRbrThr, static_cast<uint8_t>(c));
  platform::PortOut(kBase + kUartMcr, 0x00);
  caller.join();
  EXPECT_EQ(received, kScreenBytes);
  EXPECT_EQ(tail.substr(tail.size() >= 3 ? tail.size() - 3 : 0), "ATZ");
  EXPECT_TRUE(orderly_end) << "the connection ends with a close, not a reset";
  EXPECT_FALSE(Carrier());
}

TEST_F(LineSocketTest, TelnetLineNegotiatesAndDecodes) {
  WireSocketPair(true);
  const std::string offer = PeerRead(peer_);
  EXPECT_NE(offer.find("\xFF\xFB\x01"), std::string::npos) << "WILL ECHO";
  // The length 3 is given because the text ends in a NUL, which would otherwise cut the search
  // down to its first two bytes.
  EXPECT_NE(offer.find("\xFF\xFD\x00", 0, 3), std::string::npos) << "DO BINARY";
  // Eleven bytes become five: CR NUL and CR LF each turn into a lone CR, the doubled 0xFF into
  // one, and the three-byte command FF FD 03 disappears. In the other direction a 0xFF is doubled.
  PeerWrite(peer_, std::string("a\r\0\xFF\xFF\xFF\xFD\x03z\r\n", 11));
  EXPECT_EQ(UartRead(), "a\r\xFFz\r");
  platform::PortOut(kBase + kUartRbrThr, 0xFF);
  platform::PortOut(kBase + kUartRbrThr, 'q');
  pi::LinesFlush();
  EXPECT_EQ(PeerRead(peer_), "\xFF\xFFq");
}

// An auto line holds the door's words while it waits for the client's terminal type; the wait
// lasts 1.5 s on the machine's clock (here the test machine's, which moves only when told).
TEST_F(LineSocketTest, AutoLineHoldsTheWordsUntilTheTypeWaitEnds) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  peer_ = sv[1];
  pi::WireLine(1, pi::MakeFdLine(1, sv[0], sv[0], true, pi::TerminalProfile::kAuto, pi::FdOwner::kDoor));
  PeerRead(peer_);  // the negotiation; the client never answers DO TTYPE
  platform::PortOut(kBase + kUartRbrThr, 0xC4);
  pi::LinesFlush();
  platform::AdvanceClockMs(1499);
  pi::LinesPoll();
  EXPECT_EQ(PeerRead(peer_, 50), "") << "held while the terminal type may still come";
  platform::AdvanceClockMs(1);
  pi::LinesPoll();
  EXPECT_EQ(PeerRead(peer_), "\xC4") << "code page 437 as it is when no type came";
}

// The door's last words inside that wait (a close, a hang-up, a hand-back to the board) reach the
// caller: in code page 437 when the client has not answered, in the answer's profile when it has.
TEST_F(LineSocketTest, AutoLineSendsWhatItHeldWhenTheDoorEndsInsideTheTypeWait) {
  enum class End { kClose, kHangUp, kHandBack };
  struct Case {
    const char* name;
    End end;
    std::string answer;  // what the client has sent before the end
    std::string seen;    // what it then receives of the door's "\xC4" and "bye"
  };
  const std::string xterm = "\xFF\xFB\x18\xFF\xFA\x18" + std::string(1, '\0') + "xterm\xFF\xF0";
  const Case cases[] = {
      {"close, no answer", End::kClose, "",
       "\xC4"
       "bye"},
      {"hang-up, no answer", End::kHangUp, "",
       "\xC4"
       "bye"},
      {"hand-back, no answer", End::kHandBack, "",
       "\xC4"
       "bye"},
      {"close, the answer came", End::kClose, xterm,
       "\xE2\x94\x80"
       "bye"},
      {"hang-up, the answer came", End::kHangUp, xterm,
       "\xE2\x94\x80"
       "bye"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    const pi::FdOwner owner = c.end == End::kHandBack ? pi::FdOwner::kBoard : pi::FdOwner::kDoor;
    pi::WireLine(1, pi::MakeFdLine(1, sv[0], sv[0], true, pi::TerminalProfile::kAuto, owner));
    platform::PortOut(kBase + kUartMcr, kDtrRtsOut2);  // the port opened (an earlier case hung up)
    PeerRead(sv[1]);
    for (char b : std::string("\xC4"
                              "bye"))
      platform::PortOut(kBase + kUartRbrThr, static_cast<uint8_t>(b));
    pi::LinesFlush();
    if (!c.answer.empty()) PeerWrite(sv[1], c.answer);
    if (c.end == End::kHangUp) {
      platform::PortOut(kBase + kUartMcr, 0x00);
    } else {
      pi::PowerOffLines();
    }
    std::string got = PeerRead(sv[1]);
    const size_t data = got.rfind('\xFF');  // the door's answers to the client come first
    if (!c.answer.empty() && data != std::string::npos) got.erase(0, data + 2);
    EXPECT_EQ(got, c.seen);
    EXPECT_TRUE(PeerSeesEof(sv[1]) || c.end == End::kHandBack);
    close(sv[1]);
  }
}

// A client that answers the terminal type with 20,000 bytes: none of them reach the door as keys,
// however the socket's reads cut them, and its next key does.
TEST_F(LineSocketTest, AnOversizedTerminalTypeIsNoKey) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  peer_ = sv[1];
  pi::WireLine(1, pi::MakeFdLine(1, sv[0], sv[0], true, pi::TerminalProfile::kAuto, pi::FdOwner::kDoor));
  PeerRead(peer_);
  PeerWrite(peer_, "\xFF\xFB\x18");
  std::string answer = "\xFF\xFA\x18" + std::string(1, '\0') + "vt" + std::string(19998, 'x') + "\xFF\xF0" + "k";
  std::thread client([&] { PeerWrite(peer_, answer); });
  std::string keys;
  for (int tries = 0; tries < 20 && keys.find('k') == std::string::npos; ++tries) keys += UartRead();
  client.join();
  EXPECT_TRUE(keys == "k") << keys.size() << " bytes reached the door as keys";
}

// ",delbs": DEL from the caller is Backspace for the door; without it DEL stays a key of its own.
TEST_F(LineSocketTest, DelAsBackspaceOption) {
  for (const bool del_as_backspace : {false, true}) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    platform::LineSetting setting;
    setting.kind = "fd";
    setting.fd = sv[0];
    setting.del_as_backspace = del_as_backspace;
    std::string error;
    auto line = pi::OpenLine(1, setting, error);
    ASSERT_NE(line, nullptr) << error;
    pi::WireLine(1, std::move(line));
    PeerWrite(sv[1], "ab\x7F\x08c");
    EXPECT_EQ(UartRead(), del_as_backspace ? "ab\x08\x08c" : "ab\x7F\x08c");
    pi::PowerOffLines();
    close(sv[0]);  // a socket the board passed in stays the board's
    close(sv[1]);
  }
}

TEST_F(LineSocketTest, Utf8OptionOnARawLine) {
  WireSocketPair(false, true);
  // Code page 437 byte 0xC9 is a double-line box corner, three bytes long in UTF-8. The reply
  // makes the opposite trip, from three bytes to 0xBC.
  platform::PortOut(kBase + kUartRbrThr, 0xC9);
  pi::LinesFlush();
  EXPECT_EQ(PeerRead(peer_), "\xE2\x95\x94");
  PeerWrite(peer_, "\xE2\x95\x9D");
  EXPECT_EQ(UartRead(), "\xBC");
}

TEST_F(LineSocketTest, ListenLineWaitsForOneCaller) {
  // A free port on the loopback address (not one of the ephemeral ports that the caller's own
  // connection attempts take their local ends from).
  const int port = yaktest::FreePort();
  ASSERT_GT(port, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));

  int client = -1;
  std::thread caller([&] {
    for (int tries = 0; tries < 200 && client < 0; ++tries) {
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        client = fd;
      } else {
        close(fd);
        usleep(10000);
      }
    }
  });
  platform::MachineSettings settings;
  platform::LineSetting line;
  line.kind = "tcp-listen";
  line.host = "127.0.0.1";
  line.port = port;
  settings.com[1] = line;
  // The line takes its caller when the program opens the port (arms the receive interrupt),
  // not at boot: until then there is no carrier, and what the caller sent before is not kept.
  pi::BootLines(settings);
  caller.join();
  ASSERT_GE(client, 0);
  peer_ = client;
  PeerWrite(peer_, "early");
  EXPECT_FALSE(Carrier());
  platform::PortOut(kBase + kUartIer, kIerReceivedData);
  EXPECT_TRUE(Carrier());
  PeerWrite(peer_, "hello");
  EXPECT_EQ(UartRead(), "hello");

  // Nobody else gets in.
  const int second = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_NE(connect(second, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(second);

  platform::PortOut(kBase + kUartRbrThr, 'B');
  pi::PowerOffLines();
  EXPECT_EQ(PeerRead(peer_), "B") << "power-off sends what waits";
  EXPECT_TRUE(PeerSeesEof(peer_));
}

TEST_F(LineSocketTest, StandardStreamsLineLeavesItsDescriptorsOpen) {
  int in[2];
  int out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  // The last argument is false: the line uses these descriptors but does not own them, and the
  // test closes them itself.
  pi::WireLine(1, pi::MakeFdLine(1, in[0], out[1], false, false, false));
  ASSERT_EQ(write(in[1], "yes\r", 4), 4);
  EXPECT_EQ(UartRead(), "yes\r");
  platform::PortOut(kBase + kUartRbrThr, '!');
  pi::LinesFlush();
  char c = 0;
  ASSERT_EQ(read(out[0], &c, 1), 1);
  EXPECT_EQ(c, '!');
  close(in[1]);
  EXPECT_FALSE(Carrier()) << "end of input is the caller leaving";
  pi::PowerOffLines();
  // F_GETFD gives 0 for an open descriptor without the close-on-exec flag and -1 for a closed one.
  EXPECT_EQ(fcntl(in[0], F_GETFD), 0) << "the door's own streams stay open";
  EXPECT_EQ(fcntl(out[1], F_GETFD), 0);
  close(in[0]);
  close(out[0]);
  close(out[1]);
}

TEST_F(LineSocketTest, BadSettingsAreNamed) {
  std::string error;
  platform::LineSetting fd_line;
  fd_line.kind = "fd";
  // The number is far above what the test process is expected to have open.
  fd_line.fd = 987;
  EXPECT_EQ(pi::OpenLine(1, fd_line, error), nullptr);
  EXPECT_EQ(error, "descriptor 987 is not open");
  platform::LineSetting tty;
  tty.kind = "tty";
  tty.device = "/nonexistent/ttyS9";
  EXPECT_EQ(pi::OpenLine(1, tty, error), nullptr);
  EXPECT_NE(error.find("cannot open /nonexistent/ttyS9"), std::string::npos) << error;
  // This device opens without trouble, so the refusal comes from the later check that it is a
  // serial device.
  tty.device = "/dev/null";
  EXPECT_EQ(pi::OpenLine(1, tty, error), nullptr);
  EXPECT_EQ(error, "/dev/null is not a serial device");
}

}  // namespace
