// The built door with its caller on a real line: a telnet client (the system's, and a raw
// socket speaking telnet), a raw TCP caller and a socket the board hands over as a descriptor,
// on both the UART driver and the FOSSIL driver.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/door_process.h"
#include "support/loopback_socket.h"
#include "support/test_machine.h"
#include "support/tmux_server.h"

namespace {

using Env = yaktest::EnvList;
// The limit is given to RunBinary, where a case runs the door to its end in one call, and to
// WaitExit in the descriptor case; the other waits rely on WaitExit's default.
constexpr int kChildLimitSeconds = 60;

using yaktest::ConnectTo;
using yaktest::FreePort;
using yaktest::ReadUntil;
using yaktest::WaitExit;

// The door as a child process, with the environment additions; its stderr goes to a file.
struct Door {
  yaktest::ChildProcess process;
  std::string stderr_file;
};

Door StartDoorProcess(const Env& env, const std::string& stderr_file) {
  return Door{yaktest::StartDoorProcess(env, stderr_file), stderr_file};
}

// SetUp describes a remote caller at 8N1. A test changes config first, then calls WriteBoard, and
// only then starts the door; a field set after WriteBoard would come too late for that run.
class SerialLineEndToEndTest : public yaktest::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    // The order on the caller's screen matters: the tests read up to "Alan Turing" and then look
    // for "Ada Lovelace" in what has arrived, so Ada must be shown before Alan.
    WriteUsers({{"Ada Lovelace", 7200, 1800}, {"Alan Turing", 600, 300}});
    UseRemoteCaller();
    config.DataBits = 8;
    config.Parity = 'N';
    config.StopBits = 1;
  }

  // Holds what the cases share, with no line at all: a test that wants a caller appends DOOR_COM1.
  // The hang-up case also appends a second DOOR_KEYBOARD and depends on the later entry winning
  // over "none" here.
  Env BaseEnv() const {
    return {{"VELTOR", "C:\\"},
            {"DOOR_DRIVES", "C=" + board_dir},
            {"DOOR_SCREEN", "dump:" + HostPathOf("screen.txt")},
            {"DOOR_KEYBOARD", "none"},
            // The caller's time on line counts from the fixture's clock start.
            {"DOOR_CLOCK", machine.clock_start},
            {"DOOR_TRACE", HostPathOf("trace.txt")}};
  }

  // The tests read the dump and the trace only after the door has exited, when both are complete.
  std::string Screen() const { return ReadFile("screen.txt"); }
  std::string Trace() const { return ReadFile("trace.txt"); }
};

TEST_F(SerialLineEndToEndTest, SystemTelnetClientIsTheCallerOnTheUartDriver) {
  if (std::system("command -v telnet >/dev/null 2>&1") != 0) GTEST_SKIP() << "telnet is not installed";
  WriteBoard();
  const int port = FreePort();
  Env env = BaseEnv();
  env.push_back({"DOOR_COM1", "telnet-listen:127.0.0.1:" + std::to_string(port)});
  Door door = StartDoorProcess(env, HostPathOf("stderr.txt"));

  // The system's telnet client on a pseudo-terminal, as a caller would run it.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  // The slave side can be opened only after grantpt and unlockpt have run on the master.
  grantpt(master);
  unlockpt(master);
  // ptsname returns a pointer to static storage, so the name is copied before the fork and the
  // child uses the copy.
  const std::string slave_name = ptsname(master);
  // Polls for up to 500 x 10 ms, about 5 seconds. The client must not start before the door
  // listens, or its connection would be refused.
  for (int i = 0; i < 500 && ReadFile("stderr.txt").find("Waiting for a caller") == std::string::npos; ++i) {
    usleep(10000);
  }
  EXPECT_NE(ReadFile("stderr.txt").find("Waiting for a caller on 127.0.0.1:" + std::to_string(port)),
            std::string::npos);
  // The child puts the slave on descriptors 0, 1 and 2, so telnet finds a terminal there as it
  // would at a caller's desk. execlp returns only when it fails; 127 is the shell's code for a
  // command not found.
  yaktest::ChildProcess telnet = yaktest::ForkChild([&] {
    const int slave = open(slave_name.c_str(), O_RDWR);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    setenv("TERM", "ansi", 1);
    execlp("telnet", "telnet", "127.0.0.1", std::to_string(port).c_str(), static_cast<char*>(nullptr));
    return 127;
  });
  const std::string shown = ReadUntil(master, "Alan Turing");
  EXPECT_NE(shown.find("Ada Lovelace"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\x1B["), std::string::npos) << "the caller gets the ANSI colours";
  // One key, no Enter: the client is in character mode, so the key goes at once.
  usleep(200000);
  ASSERT_EQ(write(master, "x", 1), 1);
  EXPECT_EQ(WaitExit(door.process), 0) << ReadFile("stderr.txt");
  const std::string after = ReadUntil(master, "closed", 5000);
  EXPECT_NE(after.find("Connection closed by foreign host"), std::string::npos) << after;
  // The client may have ended by itself when the door closed the connection; the signal covers the
  // case where it has not, and Wait then collects the child.
  telnet.Signal(SIGTERM);
  telnet.Wait(10);
  close(master);

  const std::string trace = Trace();
  // DO SGA is the client's consent to suppress go-ahead, part of what takes it out of line mode.
  // That is why the single "x" sent without Enter can show up as input below.
  EXPECT_NE(trace.find("telnet: peer DO SGA"), std::string::npos) << trace;
  EXPECT_NE(trace.find("in: x"), std::string::npos) << trace;
}

TEST_F(SerialLineEndToEndTest, ClosingTheClientIsACarrierLossOnTheFossilDriver) {
  // CommDriver 1 selects the FOSSIL driver, and DOOR_FOSSIL=1 below makes one present; without
  // that variable the door ends with "Fossil driver is not loaded."
  config.CommDriver = 1;
  WriteBoard();
  const int port = FreePort();
  Env env = BaseEnv();
  env.push_back({"DOOR_COM1", "telnet-listen:127.0.0.1:" + std::to_string(port)});
  env.push_back({"DOOR_FOSSIL", "1"});
  Door door = StartDoorProcess(env, HostPathOf("stderr.txt"));
  const int client = ConnectTo(port);
  ASSERT_GE(client, 0);
  const std::string shown = ReadUntil(client, "Alan Turing");
  // The bytes are telnet's IAC (FFh), WILL (FBh) and option 1, ECHO.
  EXPECT_NE(shown.find("\xFF\xFB\x01"), std::string::npos) << "WILL ECHO offered";
  EXPECT_NE(shown.find("Ada Lovelace"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\r\n"), std::string::npos) << "FOSSIL line ends are CR LF";
  // No key is sent: the closed socket alone must end the door, and still with exit code 0.
  close(client);
  EXPECT_EQ(WaitExit(door.process), 0) << ReadFile("stderr.txt");
  const std::string screen = Screen();
  EXPECT_NE(screen.find("Lost carrier"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Closing Comport."), std::string::npos) << screen;
  EXPECT_NE(Trace().find("carrier lost"), std::string::npos);
}

// A board whose configuration names a non-standard port (its own base address, IRQ and
// vector): the machine setting puts the line's UART card there, and the door talks through it.
TEST_F(SerialLineEndToEndTest, CustomPortAtItsOwnBaseAndIrq) {
  // The configuration gives the base in decimal and DOOR_COM1 gives it in hex: 672 = 2 x 256 + 10
  // x 16 = 2A0h. Both must name the same base and IRQ, or the door would look for the card where
  // it is not.
  config.CustomIrq = 5;
  config.CustomBaseText = "672";   // 2A0h
  config.CustomVectorText = "13";  // IRQ 5 + 8
  WriteBoard();
  const int port = FreePort();
  Env env = BaseEnv();
  env.push_back({"DOOR_COM1", "tcp-listen:127.0.0.1:" + std::to_string(port) + ",base=2A0,irq=5"});
  Door door = StartDoorProcess(env, HostPathOf("stderr.txt"));
  const int client = ConnectTo(port);
  ASSERT_GE(client, 0);
  const std::string shown = ReadUntil(client, "Alan Turing");
  EXPECT_NE(shown.find("Ada Lovelace"), std::string::npos) << shown;
  ASSERT_EQ(write(client, "\r", 1), 1);  // the key reaches the door through IRQ 5
  EXPECT_EQ(WaitExit(door.process), 0) << ReadFile("stderr.txt");
  close(client);
}

TEST_F(SerialLineEndToEndTest, RawTcpCallerGetsBytesAsTheyAre) {
  WriteBoard();
  const int port = FreePort();
  Env env = BaseEnv();
  env.push_back({"DOOR_COM1", "tcp-listen:127.0.0.1:" + std::to_string(port)});
  Door door = StartDoorProcess(env, HostPathOf("stderr.txt"));
  const int client = ConnectTo(port);
  ASSERT_GE(client, 0);
  const std::string shown = ReadUntil(client, "Alan Turing");
  // This holds only while the screen itself has no FFh byte, since a raw line would pass one on
  // unchanged.
  EXPECT_EQ(shown.find('\xFF'), std::string::npos) << "no telnet negotiation on a raw line";
  EXPECT_NE(shown.find("\n\r"), std::string::npos) << "UART line ends are LF CR";
  ASSERT_EQ(write(client, "\r", 1), 1);
  EXPECT_EQ(WaitExit(door.process), 0) << ReadFile("stderr.txt");
  EXPECT_EQ(ReadUntil(client, "", 3000).find("Lost carrier"), std::string::npos);
  close(client);
  // The caller ended the run with a key, so the door's own closing of the line must not be
  // reported as a lost carrier.
  EXPECT_EQ(Screen().find("Lost carrier"), std::string::npos) << Screen();
}

TEST_F(SerialLineEndToEndTest, SocketHandedOverAsADescriptor) {
  struct Case {
    const char* kind;
    uint8_t driver;
    bool telnet;
  };
  // The two passes differ in driver and protocol, so the board is written again in each.
  for (const Case& c : {Case{"fd", 2, false}, Case{"telnet-fd", 1, true}}) {
    config.CommDriver = c.driver;
    WriteBoard();
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    // sv[0] is the caller's end and must not leak into the door; sv[1] keeps no such flag, because
    // the door has to inherit it under the same number.
    fcntl(sv[0], F_SETFD, FD_CLOEXEC);
    // A byte left over from the board (the LF of a CR LF) is no key for the door.
    ASSERT_EQ(write(sv[0], "\n", 1), 1);
    Env env = BaseEnv();
    env.push_back({"DOOR_COM1", std::string(c.kind) + ":" + std::to_string(sv[1])});
    if (c.driver == 1) env.push_back({"DOOR_FOSSIL", "1"});
    Door door = StartDoorProcess(env, HostPathOf("stderr.txt"));
    // Once the test drops its copy, the door's end is the only one left, and its exit shows as end
    // of file on sv[0].
    close(sv[1]);
    std::string shown = ReadUntil(sv[0], "Alan Turing");
    ASSERT_EQ(write(sv[0], "k", 1), 1);
    EXPECT_EQ(WaitExit(door.process, kChildLimitSeconds), 0) << c.kind << " " << ReadFile("stderr.txt");
    shown += ReadUntil(sv[0], "", 3000);
    close(sv[0]);
    EXPECT_NE(shown.find("Ada Lovelace"), std::string::npos) << c.kind << shown;
    // Checks both directions: the WILL ECHO offer must appear for "telnet-fd" and must be absent
    // for "fd".
    EXPECT_EQ(shown.find("\xFF\xFB\x01") != std::string::npos, c.telnet) << c.kind;
    EXPECT_EQ(Screen().find("Lost carrier"), std::string::npos) << c.kind << Screen();
  }
}

TEST_F(SerialLineEndToEndTest, SysopHangUpClosesTheConnection) {
  config.PreHangupString = PString("GOODBYE");
  WriteBoard();
  const int port = FreePort();
  int keyboard[2];
  ASSERT_EQ(pipe(keyboard), 0);
  // The door inherits only the read end; a copy of the write end in the door would keep the pipe
  // from ever reaching its end.
  fcntl(keyboard[1], F_SETFD, FD_CLOEXEC);
  Env env = BaseEnv();
  env.push_back({"DOOR_COM1", "telnet-listen:127.0.0.1:" + std::to_string(port)});
  env.push_back({"DOOR_KEYBOARD", "fd:" + std::to_string(keyboard[0])});
  Door door = StartDoorProcess(env, HostPathOf("stderr.txt"));
  close(keyboard[0]);
  const int client = ConnectTo(port);
  ASSERT_GE(client, 0);
  EXPECT_NE(ReadUntil(client, "Alan Turing").find("Ada Lovelace"), std::string::npos);
  ASSERT_EQ(write(keyboard[1], "{Alt-H}", 7), 7);
  // Everything up to the hang-up arrives, then the door closes the connection.
  const std::string rest = ReadUntil(client, "", 20000);
  EXPECT_NE(rest.find("GOODBYE\r\r"), std::string::npos) << rest;
  EXPECT_EQ(WaitExit(door.process), 0) << ReadFile("stderr.txt");
  close(client);
  // The write end stays open until the door has exited, so the keyboard does not run dry during
  // the hang-up.
  close(keyboard[1]);
  EXPECT_NE(Screen().find("Sysop hangup."), std::string::npos) << Screen();
  // The reason in the trace tells this hang-up from a client that closed the line.
  EXPECT_NE(Trace().find("carrier lost: hung up by the door"), std::string::npos) << Trace();
}

TEST_F(SerialLineEndToEndTest, SignalEndsTheDoorAndReleasesTheLine) {
  WriteBoard();
  const int port = FreePort();
  Env env = BaseEnv();
  env.push_back({"DOOR_COM1", "tcp-listen:127.0.0.1:" + std::to_string(port)});
  Door door = StartDoorProcess(env, HostPathOf("stderr.txt"));
  const int client = ConnectTo(port);
  ASSERT_GE(client, 0);
  EXPECT_NE(ReadUntil(client, "Alan Turing").find("Ada Lovelace"), std::string::npos);
  door.process.Signal(SIGTERM);
  // SIGTERM is 15, so the expected code is 143.
  EXPECT_EQ(WaitExit(door.process), 128 + SIGTERM) << ReadFile("stderr.txt");
  ReadUntil(client, "", 5000);
  char c;
  // The read before this takes what was still under way. recv then gives 0 for a closed
  // connection, whereas an open and idle one would give -1.
  EXPECT_EQ(recv(client, &c, 1, MSG_DONTWAIT), 0) << "the connection is closed";
  close(client);
  EXPECT_NE(Trace().find("machine powers off"), std::string::npos) << Trace();
}

// The sysop at a real terminal (tmux) stops a door that waits for its caller: the terminal is
// in raw mode, so Ctrl-C arrives as a key.
TEST_F(SerialLineEndToEndTest, SysopStopsTheWaitForACallerWithCtrlC) {
  if (!yaktest::TmuxServer::Installed()) GTEST_SKIP() << "tmux is not installed";
  WriteBoard();
  yaktest::TmuxServer tmux;
  tmux.Use("yak-serial-" + std::to_string(getpid()));
  const int port = FreePort();
  // The command passes through two shells. The backslash before $? keeps the outer one from
  // expanding it, so the shell inside tmux writes the door's exit code, not an earlier one.
  const std::string command =
      "env VELTOR='C:\\' DOOR_DRIVES='C=" + board_dir + "' DOOR_CLOCK=" + machine.clock_start +
      " DOOR_SCREEN=terminal DOOR_KEYBOARD=terminal TERM=xterm-256color DOOR_COM1=telnet-listen:127.0.0.1:" +
      std::to_string(port) + " " + YAK_BINARY + " 1 2>" + HostPathOf("stderr.txt") + "; echo \\$? > " +
      HostPathOf("exit-code");
  ASSERT_EQ(tmux.Run("new-session -d -s door -x 80 -y 25 \"" + command + "\""), 0);
  bool waiting = false;
  for (int i = 0; i < 400 && !waiting; ++i) {
    waiting = ReadFile("stderr.txt").find("Waiting for a caller") != std::string::npos;
    if (!waiting) usleep(25000);
  }
  EXPECT_TRUE(waiting) << ReadFile("stderr.txt");
  tmux.Run("send-keys -t door C-c");
  const std::string code = WaitForFile("exit-code");
  tmux.Stop();
  // Code 1 is the door's own refusal; ending on SIGINT would follow the 128 + signal pattern and
  // give 130.
  EXPECT_EQ(code, "1\n") << ReadFile("stderr.txt");
  EXPECT_NE(ReadFile("stderr.txt").find("DOOR_COM1: the sysop stopped waiting for a caller"), std::string::npos)
      << ReadFile("stderr.txt");
}

TEST_F(SerialLineEndToEndTest, NoFossilDriverLoaded) {
  // BaseEnv goes in unchanged, without DOOR_FOSSIL, so the chosen driver has nothing to talk to.
  config.CommDriver = 1;
  WriteBoard();
  const yaktest::ChildResult result = yaktest::RunBinary(YAK_BINARY, {"1"}, BaseEnv(), kChildLimitSeconds);
  EXPECT_EQ(result.exit_code, 1) << result.stderr_text;
  const std::string screen = Screen();
  EXPECT_NE(screen.find("vELTOR BBS System v1.0 By ZYMRAK vELTOR DEVELOPMENT TEAM"), std::string::npos) << screen;
  // E2 96 A0 is the UTF-8 form of the square U+25A0: the dump holds UTF-8, not code page 437.
  EXPECT_NE(screen.find("\xE2\x96\xA0 BBS closed with errors."), std::string::npos) << screen;
  EXPECT_NE(screen.find("\xE2\x96\xA0 Fossil driver is not loaded."), std::string::npos) << screen;
}

TEST_F(SerialLineEndToEndTest, UnsupportedComPortIsRefused) {
  // 9 is the first number past the supported range of 1 to 8.
  config.ComPort = 9;
  WriteBoard();
  const yaktest::ChildResult result = yaktest::RunBinary(YAK_BINARY, {"1"}, BaseEnv(), kChildLimitSeconds);
  EXPECT_EQ(result.exit_code, 1) << result.stderr_text;
  EXPECT_NE(Screen().find("COM port 9 is not supported (ports 1 to 8)."), std::string::npos) << Screen();
}

}  // namespace
