// The built door with a line chat in the middle of its report: the sysop starts it from the
// local keyboard (a pipe of key names), the caller types over a real TCP line, the sysop ends it,
// and the report's key wait then ends the door.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "support/door_process.h"
#include "support/loopback_socket.h"
#include "support/test_machine.h"
#include "support/vt_screen.h"

namespace {

using yaktest::StartDoorProcess;
using yaktest::WaitExit;

using Env = yaktest::EnvList;

bool WriteAll(int fd, const std::string& bytes) {
  return write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

using yaktest::Shown;

// Reads until the caller's screen shows the text (the chat puts a colour before every
// character), the peer closes or about twenty seconds pass; appends to seen.
void ReadUntilShown(int fd, const std::string& text, std::string& seen) {
  for (int i = 0; i < 100 && Shown(seen).find(text) == std::string::npos; ++i) {
    const std::string more = yaktest::ReadUntil(fd, "\x01", 200);
    seen += more;
  }
}

class ChatEndToEndTest : public yaktest::DoorTest {};

TEST_F(ChatEndToEndTest, SysopAndCallerChatDuringTheReport) {
  UseRemoteCaller();
  WriteChatTexts();
  WriteBoard();
  WriteUsers({{"Ada Lovelace", 7200, 1800}});
  WriteFile("WORDWRAP.CFG", "brb be_right_back\r\n");

  int keyboard[2];
  ASSERT_EQ(pipe(keyboard), 0);
  fcntl(keyboard[1], F_SETFD, FD_CLOEXEC);
  const int port = yaktest::FreePort();
  const Env env = {{"VELTOR", "C:\\"},
                   {"DOOR_DRIVES", "C=" + board_dir},
                   {"DOOR_SCREEN", "dump:" + HostPathOf("screen.txt")},
                   {"DOOR_KEYBOARD", "fd:" + std::to_string(keyboard[0])},
                   {"DOOR_CLOCK", machine.clock_start},
                   {"DOOR_COM1", "tcp-listen:127.0.0.1:" + std::to_string(port)}};
  yaktest::ChildProcess pid = yaktest::StartDoorProcess(env, HostPathOf("stderr.txt"));  // inherits the keyboard pipe
  ASSERT_TRUE(pid.started());
  close(keyboard[0]);

  const int client = yaktest::ConnectTo(port);
  ASSERT_GE(client, 0) << ReadFile("stderr.txt");
  std::string seen = yaktest::ReadUntil(client, "Ada Lovelace");
  ASSERT_NE(seen.find("Ada Lovelace"), std::string::npos) << seen;

  ASSERT_TRUE(WriteAll(keyboard[1], "{F1}"));
  ReadUntilShown(client, "Chat begins.", seen);
  ASSERT_NE(Shown(seen).find("Chat begins."), std::string::npos) << seen;

  ASSERT_TRUE(WriteAll(client, "Hello sysop\r"));
  ReadUntilShown(client, "Hello sysop", seen);
  ASSERT_NE(Shown(seen).find("Hello sysop"), std::string::npos) << seen;

  ASSERT_TRUE(WriteAll(keyboard[1], "Hi, brb{Enter}{F1}"));
  ReadUntilShown(client, "Chat ends.", seen);
  ASSERT_NE(Shown(seen).find("Chat ends."), std::string::npos) << seen;
  // The report's key wait took the chat's end as its key; the door hands the line back.
  seen += yaktest::ReadUntil(client, "", 10000);
  close(client);
  close(keyboard[1]);
  EXPECT_EQ(WaitExit(pid), 0) << ReadFile("stderr.txt");

  // What the caller's terminal shows at the end: the chat's lines in order, the abbreviation
  // replaced in place.
  yaktest::VtScreen terminal;
  terminal.Feed(seen);
  const std::string shown = terminal.Text();
  EXPECT_LT(shown.find("Hello sysop\n"), shown.find("Hi, be right back\n")) << shown;
  EXPECT_LT(shown.find("Hi, be right back\n"), shown.find("Chat ends.")) << shown;
  const std::string log = ReadFile("LOG1.TXT");
  EXPECT_NE(log.find("  Sysop started linechat.\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  Sysop ended linechat.\r\n"), std::string::npos) << log;
  const std::string screen = ReadFile("screen.txt");
  EXPECT_NE(screen.find("Hi, be right back"), std::string::npos) << screen;
}

}  // namespace
