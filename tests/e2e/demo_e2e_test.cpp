// The demo as a new sysop meets it: run-demo's key card on the sysop's terminal, the demo node
// with a caller on a line (DEMO_PORT, as make demo-remote runs it), and chat texts that tell the
// caller nothing about the sysop's keys.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/door_process.h"
#include "support/host_text.h"
#include "support/loopback_socket.h"
#include "support/test_machine.h"

namespace {

std::string BuildDir() {
  const std::string binary = YAK_BINARY;
  return binary.substr(0, binary.find_last_of('/'));
}

class DemoTest : public yaktest::DoorTest {};

TEST_F(DemoTest, ARemoteDemoCallWithAChatAndTheSysopsKeyCard) {
  int keyboard[2];
  ASSERT_EQ(pipe(keyboard), 0);
  fcntl(keyboard[1], F_SETFD, FD_CLOEXEC);
  const int port = yaktest::FreePort();
  yaktest::ChildProcess pid =
      yaktest::StartProgram({"/bin/bash", std::string(SOURCE_DIR) + "/demo/run-demo", BuildDir()},
                            {{"DEMO_BOARD", HostPathOf("demo")},
                             {"DEMO_PORT", std::to_string(port)},
                             // The caller of this test reads the door's bytes as they are.
                             {"DOOR_COM1", "tcp-listen:127.0.0.1:" + std::to_string(port)},
                             {"DOOR_CLOCK", machine.clock_start},
                             {"DOOR_SCREEN", "dump:" + HostPathOf("screen.txt")},
                             {"DOOR_KEYBOARD", "fd:" + std::to_string(keyboard[0])}},
                            HostPathOf("run-demo.txt"));
  ASSERT_TRUE(pid.started());
  close(keyboard[0]);
  const int caller = yaktest::ConnectTo(port);
  ASSERT_GE(caller, 0) << ReadFile("run-demo.txt");
  std::string seen = yaktest::ReadUntil(caller, "Press any key");
  ASSERT_NE(seen.find("Zymrak"), std::string::npos) << seen;

  // The sysop breaks in with F1 and ends the chat with F1; the league's wait then ends.
  ASSERT_EQ(write(keyboard[1], "{F1}", 4), 4);
  // The opening text is a text screen: its words arrive as they stand, after one colour code.
  std::string chat = yaktest::ReadUntil(caller, "breaks in for a chat");
  EXPECT_NE(chat.find("The sysop breaks in for a chat."), std::string::npos) << chat;
  ASSERT_EQ(write(keyboard[1], "{F1}", 4), 4);
  chat += yaktest::ReadUntil(caller, "", 10000);
  close(caller);
  close(keyboard[1]);
  EXPECT_EQ(yaktest::WaitExit(pid), 0) << ReadFile("run-demo.txt");
  // What the caller was shown of the chat names no key of the sysop's.
  for (const char* key : {"F1", "Esc", "sysop ends"}) EXPECT_EQ(chat.find(key), std::string::npos) << key;

  // The key card says which keys end the league's wait and which keep it.
  const std::string card = ReadFile("run-demo.txt");
  const size_t end_part = card.find("End the wait");
  const size_t keep_part = card.find("Keep the wait");
  ASSERT_NE(end_part, std::string::npos) << card;
  ASSERT_NE(keep_part, std::string::npos) << card;
  for (const char* key : {"F1", "F3", "PgUp", "Alt-V", "Shift-F1"})
    EXPECT_LT(card.find(key, end_part), keep_part) << key << "\n" << card;
  for (const char* key : {"F10", "Alt-Q", "Alt-M", "Alt-A", "Alt-I"})
    EXPECT_GT(card.find(key, keep_part), keep_part) << key << "\n" << card;
  EXPECT_NE(card.find("make demo-call"), std::string::npos) << card;
  // The card and run-demo's own lines fit a terminal of 80 columns.
  for (const std::string& line : yaktest::Lines(card.substr(0, card.find("run-demo: the door ended"))))
    EXPECT_LE(line.size(), 80u) << line;
}

// No text of the demo board that the caller can be shown names a key of the sysop's.
TEST_F(DemoTest, TheDemoTextsTellTheCallerNothingOfTheSysopsKeys) {
  const std::string dir = std::string(SOURCE_DIR) + "/demo/text";
  DIR* d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr);
  int files = 0;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name[0] == '.') continue;
    std::string text, error;
    FILE* f = std::fopen((dir + "/" + name).c_str(), "rb");
    ASSERT_NE(f, nullptr) << name;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    ++files;
    for (const char* key : {"F1", "F2", "F3", "F10", "Alt-", "PgUp", "PgDn", "Esc", "ESC"})
      EXPECT_EQ(text.find(key), std::string::npos) << name << " names " << key;
  }
  closedir(d);
  EXPECT_GT(files, 5);
}

}  // namespace
