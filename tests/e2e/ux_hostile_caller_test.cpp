// The built door against what a hostile caller or a hostile user file can throw at it, on a
// real loopback line: bytes that look like the sysop's extended keys, telnet garbage, a lone
// ESC, a connection closed in the middle of a negotiation, and user names full of codes and
// control bytes. The door must neither crash nor hang, and never act on the caller's bytes as
// the sysop's commands.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/door_process.h"
#include "support/loopback_socket.h"
#include "support/test_machine.h"

namespace {

using Env = yaktest::EnvList;
// The end of the report: after it the door waits for the caller's key.
const std::string kPausePrompt = "gRAND tOTAL";

class HostileCallerTest : public yaktest::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    UseRemoteCaller();
    config.DataBits = 8;
    config.Parity = 'N';
    config.StopBits = 1;
  }

  Env LineEnv(const std::string& kind, int port) const {
    return {{"VELTOR", "C:\\"},
            {"DOOR_DRIVES", "C=" + board_dir},
            {"DOOR_SCREEN", "dump:" + HostPathOf("screen.txt")},
            {"DOOR_KEYBOARD", "none"},
            {"DOOR_CLOCK", machine.clock_start},
            {"DOOR_COM1", kind + ":127.0.0.1:" + std::to_string(port)}};
  }
};

// Whatever the caller sends, it is the caller's: a 0 followed by the code of Alt-X or Alt-H is
// two ordinary bytes, not the sysop's exit or hang-up; telnet commands and sub-negotiations are
// the line's business, and the first real key ends the report normally.
TEST_F(HostileCallerTest, CallerBytesNeverActAsSysopKeys) {
  WriteUsers({{"Ada Lovelace", 7200, 1800}});
  WriteBoard();
  struct Case {
    const char* what;
    const char* kind;
    std::string bytes;
  } cases[] = {
      {"0 and the Alt-X code", "tcp-listen", std::string("\x00\x2D", 2)},
      {"0 and the Alt-H code", "telnet-listen", std::string("\x00\x23", 2)},
      {"an xterm Alt-X", "tcp-listen", "\x1Bx"},
      {"a cursor key", "telnet-listen", "\x1B[A"},
      {"telnet garbage, then a key", "telnet-listen",
       std::string("\xFF\xFA\x18\x01") + std::string(3000, 'A') + "\xFF\xFB\xFF\xFD\x99\xFF\xFE\xFF"},
  };
  for (const Case& c : cases) {
    std::remove(HostPathOf("screen.txt").c_str());
    const int port = yaktest::FreePort();
    yaktest::ChildProcess door = yaktest::StartDoorProcess(LineEnv(c.kind, port), HostPathOf("stderr.txt"));
    const int client = yaktest::ConnectTo(port);
    ASSERT_GE(client, 0) << c.what;
    EXPECT_NE(yaktest::ReadUntil(client, kPausePrompt).find(kPausePrompt), std::string::npos) << c.what;
    ASSERT_EQ(write(client, c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size())) << c.what;
    EXPECT_EQ(yaktest::WaitExit(door), 0) << c.what << "\n" << ReadFile("stderr.txt");
    close(client);
    const std::string screen = ReadFile("screen.txt");
    EXPECT_EQ(screen.find("Sysop exit."), std::string::npos) << c.what << "\n" << screen;
    EXPECT_EQ(screen.find("Sysop hangup."), std::string::npos) << c.what << "\n" << screen;
  }
}

// A caller who goes away in the middle of a telnet sub-negotiation is a lost carrier, not a
// door that waits for the rest of the command.
TEST_F(HostileCallerTest, CallerClosingMidNegotiationIsALostCarrier) {
  WriteUsers({{"Ada Lovelace", 7200, 1800}});
  WriteBoard();
  const int port = yaktest::FreePort();
  yaktest::ChildProcess door = yaktest::StartDoorProcess(LineEnv("telnet-listen", port), HostPathOf("stderr.txt"));
  const int client = yaktest::ConnectTo(port);
  ASSERT_GE(client, 0);
  ASSERT_EQ(write(client, "\xFF\xFA\x18", 3), 3);  // IAC SB TERMINAL-TYPE, never finished
  close(client);
  EXPECT_EQ(yaktest::WaitExit(door), 0) << ReadFile("stderr.txt");
  EXPECT_NE(ReadFile("screen.txt").find("Lost carrier"), std::string::npos) << ReadFile("screen.txt");
}

// Names come from the user file, which callers fill in themselves. Shown in the league they stay
// text: an information code does not hang up, a colour code is not a colour, an ESC sequence
// does not reach either terminal, and a 0xFF byte reaches a telnet caller doubled (as data, not
// as the start of a telnet command).
TEST_F(HostileCallerTest, NamesFromTheUserFileAreShownAsText) {
  WriteUsers({{"Hang @HANGUP@ Man", 7200, 1800},
              {"Red @X0C Rider", 3600, 1200},
              {"Clear \x1B[2J Sky", 1800, 600},
              {"Byte \xFF Eater", 600, 300}});
  WriteBoard();
  const int port = yaktest::FreePort();
  yaktest::ChildProcess door = yaktest::StartDoorProcess(LineEnv("telnet-listen", port), HostPathOf("stderr.txt"));
  const int client = yaktest::ConnectTo(port);
  ASSERT_GE(client, 0);
  const std::string shown = yaktest::ReadUntil(client, kPausePrompt);
  // The report came whole and the door still waits for the caller's key.
  ASSERT_NE(shown.find(kPausePrompt), std::string::npos) << shown;
  EXPECT_NE(shown.find("Hang @HANGUP@ Man"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Red @X0C Rider"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Clear ?[2J Sky"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("\x1B[2J Sky"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Byte \xFF\xFF Eater"), std::string::npos) << shown;
  ASSERT_EQ(write(client, "\r", 1), 1);
  EXPECT_EQ(yaktest::WaitExit(door), 0) << ReadFile("stderr.txt");
  close(client);
  const std::string screen = ReadFile("screen.txt");
  EXPECT_NE(screen.find("Hang @HANGUP@ Man"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Clear ?[2J Sky"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Lost carrier"), std::string::npos) << screen;
}

// A caller who sends XOFF and then nothing cannot hold the node: the transmitter waits for XON
// only a bounded time, so the time-out's own texts get out and the call ends.
TEST_F(HostileCallerTest, XoffAndThenSilenceStillEndsWithTheTimeout) {
  WriteUsers({{"Ada Lovelace", 7200, 1800}});
  WriteBoard();
  const int port = yaktest::FreePort();
  Env env = LineEnv("tcp-listen", port);
  // Two virtual minutes for every second: the idle limit passes in seconds.
  env.push_back({"DOOR_CLOCK", machine.clock_start + "*120"});
  yaktest::ChildProcess door = yaktest::StartDoorProcess(env, HostPathOf("stderr.txt"));
  const int client = yaktest::ConnectTo(port);
  ASSERT_GE(client, 0);
  ASSERT_NE(yaktest::ReadUntil(client, kPausePrompt).find(kPausePrompt), std::string::npos);
  ASSERT_EQ(write(client, "\x13", 1), 1);
  // The connection stays open: only the door's own limits can end the call.
  EXPECT_EQ(yaktest::WaitExit(door, 30), 0) << ReadFile("stderr.txt");
  close(client);
  EXPECT_NE(ReadFile("screen.txt").find("User timeout"), std::string::npos) << ReadFile("screen.txt");
}

}  // namespace
