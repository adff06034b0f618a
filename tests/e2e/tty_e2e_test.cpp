// The built door on a serial device: a socat pseudo-terminal pair stands for the node's serial
// port and the caller's modem. The device keeps the node's rate (a FOSSIL driver's locked port
// rate), is left with HUPCL off, and starts empty at the door's open; the trace shows the
// door's output in batches.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/door_process.h"
#include "support/loopback_socket.h"
#include "support/test_machine.h"

namespace {

using Env = yaktest::EnvList;

class TtyEndToEndTest : public yaktest::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    if (std::system("command -v socat >/dev/null 2>&1") != 0) GTEST_SKIP() << "socat is not installed";
    WriteUsers({{"Ada Lovelace", 7200, 1800}, {"Alan Turing", 600, 300}});
    UseRemoteCaller();
    door_side_ = HostPathOf("ttyS0");
    caller_side_ = HostPathOf("modem");
    socat_ = yaktest::ForkChild([&] {
      const int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      execlp("socat", "socat", ("pty,raw,echo=0,link=" + door_side_).c_str(),
             ("pty,raw,echo=0,link=" + caller_side_).c_str(), static_cast<char*>(nullptr));
      return 127;
    });
    struct stat st {};
    for (int i = 0; i < 500 && (stat(door_side_.c_str(), &st) != 0 || stat(caller_side_.c_str(), &st) != 0); ++i) {
      usleep(10000);
    }
    caller_ = open(caller_side_.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(caller_, 0);
  }
  void TearDown() override {
    if (caller_ >= 0) close(caller_);
    socat_.Signal(SIGTERM);
    socat_.Wait(10);
    DoorTest::TearDown();
  }

  termios DoorSide() const {
    termios t{};
    const int fd = open(door_side_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd, 0);
    tcgetattr(fd, &t);
    close(fd);
    return t;
  }

  std::string door_side_;
  std::string caller_side_;
  yaktest::ChildProcess socat_;
  int caller_ = -1;
};

TEST_F(TtyEndToEndTest, TheDeviceKeepsTheNodesRateAndDtrAndStartsEmpty) {
  struct Case {
    const char* name;
    uint8_t driver;
    int32_t baud_rate;
    const char* options;
    speed_t board_left;  // the rate the board left the device at
    speed_t speed;
  };
  const Case cases[] = {
      {"UART at the node's rate", 2, 57600, "", B9600, B57600},
      {"FOSSIL keeps the port's locked rate", 1, 38400, "", B38400, B38400},
      {"FOSSIL at the rate it is asked for below 19200", 1, 2400, "", B38400, B2400},
      {"FOSSIL at the locked rate of the setting", 1, 57600, ",lock=57600", B9600, B57600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config.CommDriver = c.driver;
    config.BaudRate = c.baud_rate;
    WriteBoard();
    WriteFile("trace.txt", "");
    {
      const int fd = open(door_side_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      ASSERT_GE(fd, 0);
      termios t{};
      tcgetattr(fd, &t);
      cfsetispeed(&t, c.board_left);
      cfsetospeed(&t, c.board_left);
      tcsetattr(fd, TCSANOW, &t);
      close(fd);
    }
    // The board's last line end is half on its way.
    ASSERT_EQ(write(caller_, "\n", 1), 1);
    usleep(20000);
    Env env = {{"VELTOR", "C:\\"},
               {"DOOR_DRIVES", "C=" + board_dir},
               {"DOOR_SCREEN", "dump:" + HostPathOf("screen.txt")},
               {"DOOR_KEYBOARD", "none"},
               {"DOOR_CLOCK", machine.clock_start},
               {"DOOR_TRACE", HostPathOf("trace.txt")},
               {"DOOR_COM1", "tty:" + door_side_ + c.options}};
    if (c.driver == 1) env.push_back({"DOOR_FOSSIL", "1"});
    yaktest::ChildProcess door = yaktest::StartDoorProcess(env, HostPathOf("stderr.txt"));
    const std::string shown = yaktest::ReadUntil(caller_, "Alan Turing", 10000);
    EXPECT_NE(shown.find("Ada Lovelace"), std::string::npos) << shown << ReadFile("stderr.txt");
    yaktest::ReadUntil(caller_, "", 300);
    EXPECT_TRUE(door.Running()) << "the door ended on the byte left from the board";
    const termios t = DoorSide();
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & HUPCL, 0u) << "closing the device would drop DTR";
    ASSERT_EQ(write(caller_, "k", 1), 1);
    EXPECT_EQ(yaktest::WaitExit(door), 0) << ReadFile("stderr.txt");
    // What the door leaves on the device: the rate, and HUPCL off.
    const termios after = DoorSide();
    EXPECT_EQ(cfgetospeed(&after), c.speed);
    EXPECT_EQ(after.c_cflag & HUPCL, 0u);

    // One trace line per batch of output, not one per byte.
    const std::string trace = ReadFile("trace.txt");
    size_t out_lines = 0;
    for (size_t at = trace.find(" out: "); at != std::string::npos; at = trace.find(" out: ", at + 1)) ++out_lines;
    EXPECT_GT(out_lines, 0u) << trace;
    EXPECT_LT(out_lines, 40u) << trace;
  }
}

// The two cable and keyboard options on a serial line, end to end: ",3wire" (a cable without a
// carrier line) and ",delbs" (the caller's DEL is Backspace). The caller types in a line chat the
// sysop starts; a line without the options takes DEL as a key of its own, as before.
TEST_F(TtyEndToEndTest, ThreeWireCableAndDelAsBackspace) {
  WriteChatTexts();
  struct Case {
    const char* options;
    bool rubbed_out;  // the caller's DELs took back what they followed
  };
  const Case cases[] = {{",3wire,delbs", true}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    WriteBoard();
    WriteFile("trace.txt", "");
    int keyboard[2];
    ASSERT_EQ(pipe(keyboard), 0);
    fcntl(keyboard[1], F_SETFD, FD_CLOEXEC);
    Env env = {{"VELTOR", "C:\\"},
               {"DOOR_DRIVES", "C=" + board_dir},
               {"DOOR_SCREEN", "dump:" + HostPathOf("screen.txt")},
               {"DOOR_KEYBOARD", "fd:" + std::to_string(keyboard[0])},
               {"DOOR_CLOCK", machine.clock_start},
               {"DOOR_TRACE", HostPathOf("trace.txt")},
               {"DOOR_COM1", "tty:" + door_side_ + c.options}};
    yaktest::ChildProcess door = yaktest::StartDoorProcess(env, HostPathOf("stderr.txt"));
    close(keyboard[0]);
    EXPECT_NE(yaktest::ReadUntil(caller_, "Alan Turing", 10000).find("Ada Lovelace"), std::string::npos)
        << ReadFile("stderr.txt");
    ASSERT_EQ(write(keyboard[1], "{F1}", 4), 4);
    yaktest::ReadUntil(caller_, "Chat begins.", 10000);
    const std::string typed = "Hi frmo\x7F\x7Fom the modem\r";
    ASSERT_EQ(write(caller_, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    ASSERT_TRUE(WaitForFileText("screen.txt", "om the modem")) << ReadFile("screen.txt");
    const std::string echoed = yaktest::ReadUntil(caller_, "", 300);
    EXPECT_EQ(ReadFile("screen.txt").find("Hi from the modem") != std::string::npos, c.rubbed_out)
        << ReadFile("screen.txt");
    EXPECT_EQ(echoed.find('\x7F') == std::string::npos, c.rubbed_out) << echoed;
    ASSERT_EQ(write(keyboard[1], "{F1}", 4), 4);  // the chat ends, and with it the report's wait
    close(keyboard[1]);
    EXPECT_EQ(yaktest::WaitExit(door), 0) << ReadFile("stderr.txt");
    EXPECT_EQ(ReadFile("trace.txt").find("three-wire cable") != std::string::npos, c.rubbed_out)
        << ReadFile("trace.txt");
  }
}

}  // namespace
