// The built door on a socket that the board hands over, as a board runs it: the board keeps its
// own descriptor of the caller's connection, starts the door with it, and takes the caller back
// when the door ends, unless the door hung up. And the listen lines, which take their caller only
// when the door opens its port.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "support/door_process.h"
#include "support/loopback_socket.h"
#include "support/test_machine.h"

namespace {

using Env = yaktest::EnvList;
using yaktest::ReadUntil;
using yaktest::WaitExit;

using yaktest::Connection;
using yaktest::Send;

Connection Connect() { return yaktest::ConnectThroughBoard(); }

// True when the peer has closed (a read gives 0 or an error) within the bound.
bool SeesEnd(int fd, int limit_ms = 3000) {
  char buf[4096];
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    if (recv(fd, buf, sizeof buf, MSG_DONTWAIT) <= 0) return true;
  }
  return false;
}

class HandOverEndToEndTest : public yaktest::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    WriteUsers({{"Ada Lovelace", 7200, 1800}, {"Alan Turing", 600, 300}});
    UseRemoteCaller();
    config.PreHangupString = PString("GOODBYE");
    door.Password = "s3cret-pw";
  }

  Env BaseEnv(int keyboard_fd) const {
    return {{"VELTOR", "C:\\"},
            {"DOOR_DRIVES", "C=" + board_dir},
            {"DOOR_SCREEN", "dump:" + HostPathOf("screen.txt")},
            {"DOOR_KEYBOARD", "fd:" + std::to_string(keyboard_fd)},
            {"DOOR_CLOCK", machine.clock_start},
            {"DOOR_TRACE", HostPathOf("trace.txt")}};
  }
};

TEST_F(HandOverEndToEndTest, TheBoardGetsItsCallerBackUnlessTheDoorHangsUp) {
  struct Case {
    const char* name;
    const char* kind;       // fd or telnet-fd
    uint8_t driver;         // 2 UART, 1 FOSSIL
    const char* sysop_key;  // "" : the caller's key ends the report
    int exit_code;
    bool hung_up;
  };
  const Case cases[] = {
      {"normal end", "fd", 2, "", 0, false},
      {"normal end on telnet and FOSSIL", "telnet-fd", 1, "", 0, false},
      {"sysop exit", "telnet-fd", 2, "{Alt-X}", 100, false},
      {"sysop exit on FOSSIL", "fd", 1, "{Alt-X}", 100, false},
      {"sysop hang-up", "fd", 2, "{Alt-H}", 0, true},
      {"sysop hang-up on telnet and FOSSIL", "telnet-fd", 1, "{Alt-H}", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config.CommDriver = c.driver;
    WriteBoard();
    WriteFile("trace.txt", "");
    Connection line = Connect();
    ASSERT_GE(line.board, 0);
    int keyboard[2];
    ASSERT_EQ(pipe(keyboard), 0);
    fcntl(keyboard[1], F_SETFD, FD_CLOEXEC);
    // The LF of the caller's CR LF at the board's last prompt is still on its way.
    ASSERT_TRUE(Send(line.caller, "\n"));
    // A telnet client agrees to the door's echo; commands are answered, unlike keys.
    const bool telnet = std::string(c.kind) == "telnet-fd";
    if (telnet) {
      ASSERT_TRUE(Send(line.caller, "\xFF\xFD\x01"));
    }
    Env env = BaseEnv(keyboard[0]);
    env.push_back({"DOOR_COM1", std::string(c.kind) + ":" + std::to_string(line.board)});
    if (c.driver == 1) env.push_back({"DOOR_FOSSIL", "1"});
    yaktest::ChildProcess door = yaktest::StartDoorProcess(env, HostPathOf("stderr.txt"));
    close(keyboard[0]);

    const std::string shown = ReadUntil(line.caller, "Alan Turing");
    EXPECT_NE(shown.find("Ada Lovelace"), std::string::npos) << shown;
    // The left-over byte was no key: the door still waits at its pause.
    ReadUntil(line.caller, "", 300);
    EXPECT_TRUE(door.Running()) << "the door ended on the byte the board left";
    if (*c.sysop_key) {
      ASSERT_EQ(write(keyboard[1], c.sysop_key, std::string(c.sysop_key).size()),
                static_cast<ssize_t>(std::string(c.sysop_key).size()));
    } else {
      ASSERT_TRUE(Send(line.caller, "k"));
    }
    EXPECT_EQ(WaitExit(door), c.exit_code) << ReadFile("stderr.txt");
    close(keyboard[1]);

    if (c.hung_up) {
      // Everything up to the hang-up reached the caller, then the connection ended, for the
      // caller and for the board.
      const std::string rest = ReadUntil(line.caller, "", 3000);
      EXPECT_NE(rest.find("GOODBYE\r\r"), std::string::npos) << rest;
      EXPECT_TRUE(SeesEnd(line.board));
    } else {
      // The board takes the caller back: both ways still work.
      EXPECT_TRUE(Send(line.board, "Welcome back\r\n"));
      EXPECT_NE(ReadUntil(line.caller, "Welcome back", 3000).find("Welcome back"), std::string::npos);
      EXPECT_TRUE(Send(line.caller, "menu"));
      EXPECT_EQ(ReadUntil(line.board, "menu", 3000), "menu");
    }
    close(line.board);
    close(line.caller);

    const std::string trace = ReadFile("trace.txt");
    EXPECT_NE(trace.find("COM1 carrier on: caller at 127.0.0.1:"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("s3cret-pw"), std::string::npos) << "no password in the trace";
    if (!c.hung_up) {
      EXPECT_NE(trace.find("COM1 handed back to the board"), std::string::npos) << trace;
    }
    if (telnet) {
      EXPECT_NE(trace.find("telnet: agreed: door WILL ECHO"), std::string::npos) << trace;
    }
    // The door's close is in the trace with its exit code.
    const size_t close_line = trace.find("door closes: ");
    ASSERT_NE(close_line, std::string::npos) << trace;
    const std::string close_text = trace.substr(close_line, trace.find('\n', close_line) - close_line);
    EXPECT_NE(close_text.find(", exit code " + std::to_string(c.exit_code)), std::string::npos) << close_text;
  }
}

// A listen line takes its caller when the door opens the port: a door that refuses to start
// before that (here: a FOSSIL node on a machine without a FOSSIL driver) ends at once and leaves
// the caller for the next try.
TEST_F(HandOverEndToEndTest, ARefusedStartTakesNoCallerFromAListenLine) {
  config.CommDriver = 1;
  WriteBoard();
  const int port = yaktest::FreePort();
  Env env = BaseEnv(-1);
  env.erase(env.begin() + 3);  // no keyboard
  env.push_back({"DOOR_KEYBOARD", "none"});
  env.push_back({"DOOR_COM1", "tcp-listen:127.0.0.1:" + std::to_string(port)});
  yaktest::ChildProcess door = yaktest::StartDoorProcess(env, HostPathOf("stderr.txt"));
  EXPECT_EQ(WaitExit(door, 20), 1) << ReadFile("stderr.txt");
  EXPECT_NE(ReadFile("screen.txt").find("Fossil driver is not loaded."), std::string::npos) << ReadFile("screen.txt");
  EXPECT_EQ(ReadFile("stderr.txt").find("Waiting for a caller"), std::string::npos) << ReadFile("stderr.txt");
}

// The door on a listen line still waits for its one caller, and closes the connection at its end
// with everything it sent delivered.
TEST_F(HandOverEndToEndTest, AListenLineWaitsForItsCallerAtTheOpenAndClosesAtTheEnd) {
  WriteBoard();
  const int port = yaktest::FreePort();
  Env env = BaseEnv(-1);
  env.erase(env.begin() + 3);
  env.push_back({"DOOR_KEYBOARD", "none"});
  env.push_back({"DOOR_COM1", "telnet-listen:127.0.0.1:" + std::to_string(port)});
  yaktest::ChildProcess door = yaktest::StartDoorProcess(env, HostPathOf("stderr.txt"));
  const int caller = yaktest::ConnectTo(port);
  ASSERT_GE(caller, 0);
  const std::string shown = ReadUntil(caller, "Alan Turing");
  EXPECT_NE(shown.find("Ada Lovelace"), std::string::npos) << shown;
  ASSERT_TRUE(Send(caller, "k"));
  EXPECT_EQ(WaitExit(door), 0) << ReadFile("stderr.txt");
  EXPECT_TRUE(SeesEnd(caller));
  close(caller);
  const std::string trace = ReadFile("trace.txt");
  EXPECT_NE(trace.find("waiting for a caller on 127.0.0.1:"), std::string::npos) << trace;
  EXPECT_NE(trace.find("carrier lost: line closed"), std::string::npos) << trace;
}

// A local call on a node with a line (the drop record marks the call local), and a local node
// (BaudRate 0) whose line is wired all the same: the door shows its report on the sysop's screen
// and sends nothing at all to the line, plain text included.
TEST_F(HandOverEndToEndTest, ALocalCallSendsNothingToTheLine) {
  struct Case {
    const char* name;
    int32_t baud_rate;
    uint8_t local_mode;
  };
  const Case cases[] = {
      {"a local call on a node with a line", 38400, 1},
      {"a local node", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config.BaudRate = c.baud_rate;
    door.LocalMode = c.local_mode;
    WriteBoard();
    std::remove(HostPathOf("screen.txt").c_str());
    Connection line = Connect();
    ASSERT_GE(line.board, 0);
    int keyboard[2];
    ASSERT_EQ(pipe(keyboard), 0);
    fcntl(keyboard[1], F_SETFD, FD_CLOEXEC);
    Env env = BaseEnv(keyboard[0]);
    env.push_back({"DOOR_COM1", "fd:" + std::to_string(line.board)});
    yaktest::ChildProcess process = yaktest::StartDoorProcess(env, HostPathOf("stderr.txt"));
    close(keyboard[0]);
    close(line.board);  // the door's end is the only one left: its exit closes the connection
    EXPECT_TRUE(WaitForFileText("screen.txt", "Alan Turing")) << ReadFile("stderr.txt");
    ASSERT_EQ(write(keyboard[1], " ", 1), 1);  // the sysop's key ends the report
    EXPECT_EQ(WaitExit(process), 0) << ReadFile("stderr.txt");
    close(keyboard[1]);
    EXPECT_EQ(ReadUntil(line.caller, "", 3000), "");
    close(line.caller);
  }
}

}  // namespace
