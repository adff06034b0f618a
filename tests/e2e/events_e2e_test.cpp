// The built door on a board whose event schedule forces the caller off: the caller on a real
// socket, the clock virtual and fast, the local screen dumped to a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/test_machine.h"

namespace {

class EventsEndToEndTest : public yaktest::DoorTest {
 protected:
  void SetUp() override {
    machine.clock_start = "2026-12-22T23:59:30";
    DoorTest::SetUp();
  }
};

std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

TEST_F(EventsEndToEndTest, LogoffEventEndsTheCallAtItsMinute) {
  UseRemoteCaller();
  door.TimeOn = "23:59:30";
  config.LanguageDirs[0] = "C:\\TEXT1";
  ASSERT_EQ(mkdir(HostPathOf("TEXT1").c_str(), 0755), 0);
  WriteFile("TEXT1/LOGOFF.ANS", "The board closes for maintenance.");
  // The start-up event is the board reset at midnight; when it has run the schedule is read and
  // its log-off comes a minute later.
  WriteFile("EVENTS.1", "; nightly\r\n00:01 LOGOFF\r\n06:00 RESET\r\n");
  WriteUsers({{"Ada Lovelace", 7200, 1800}, {"Alan Turing", 600, 300}});
  WriteBoard();

  int line[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
  fcntl(line[0], F_SETFD, FD_CLOEXEC);
  const std::string dump = HostPathOf("screen.txt");
  yaktest::ChildResult result =
      yaktest::RunBinary(YAK_BINARY, {"1"},
                         {{"VELTOR", "C:\\"},
                          {"DOOR_DRIVES", "C=" + board_dir},
                          {"DOOR_CLOCK", "2026-12-22T23:59:30*60"},  // a virtual minute each second
                          {"DOOR_SCREEN", "dump:" + dump},
                          {"DOOR_KEYBOARD", "none"},
                          {"DOOR_TRACE", HostPathOf("trace.txt")},
                          {"DOOR_COM1", "fd:" + std::to_string(line[1])}},
                         60);
  close(line[1]);
  fcntl(line[0], F_SETFL, O_NONBLOCK);
  std::string caller = ReadAll(line[0]);
  close(line[0]);

  EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
  EXPECT_NE(caller.find("The board closes for maintenance."), std::string::npos) << caller;
  std::string screen = ReadFile("screen.txt");
  EXPECT_NE(screen.find("Forced logoff"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("User timeout"), std::string::npos) << screen;
  // The trace stamps each line with the machine's clock: the text goes out in the event's minute.
  std::string trace = ReadFile("trace.txt");
  size_t shown = trace.find("The board closes for maintenance.");
  ASSERT_NE(shown, std::string::npos) << trace;
  size_t stamp = trace.rfind('\n', shown);
  stamp = stamp == std::string::npos ? 0 : stamp + 1;
  EXPECT_EQ(trace.substr(stamp, 16), "2026-12-23 00:01") << trace.substr(stamp, shown - stamp);
  // The caller gets the text while the line is still up: the hang-up comes after it.
  size_t dropped = trace.find("DTR dropped");
  ASSERT_NE(dropped, std::string::npos) << trace;
  EXPECT_LT(shown, dropped) << trace;
  std::string node = ReadFile("NODE.1");
  ASSERT_EQ(node.size(), 106u);
  EXPECT_EQ(static_cast<uint8_t>(node[71]), 0);  // activity: the door closed
  EXPECT_EQ(node.substr(1, static_cast<uint8_t>(node[0])), "Test Caller");
}

}  // namespace
