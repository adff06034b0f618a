// The test machine: a freshly booted virtual PC (virtual clock, keyboard queue, screen in
// memory, a loopback caller on COM1), a clean door, and a temporary board directory that the
// test fills with real board files before it starts the door.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bbs/records.h"
#include "platform/testing.h"

namespace yaktest {

struct UserSpec {
  std::string name;
  int32_t chat_total_seconds = 0;
  int32_t chat_record_seconds = 0;
};

// Base fixture. SetUp boots the test machine, resets the door, makes a temporary board
// directory (drive C: is mapped to it; VELTOR is set to "C:\"), and fills `config` and `door`
// with a sensible local node 1: BaudRate 0, NodeDir/TextDir/LogDir/ConfInfoDir "C:\" (board
// root), Lines25 set, status line shown, Emulation "ANS", ScreenLines 24, TimeLeft 3600,
// TimeOn = the clock's start time, NodeNumber 1, Language 1, user "Test Caller".
// The test edits them, then WriteBoard() writes CONFIG.1 and VELDOOR.1.
class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The machine to boot; change it in a derived SetUp before calling DoorTest::SetUp.
  platform::testing::TestMachineConfig machine;

  BbsConfig config{};
  DoorRecord door{};
  std::string board_dir;  // host path of the board root (= C:\)

  void WriteBoard(int node = 1);                        // CONFIG.<node> and VELDOOR.<node>
  void WriteUsers(const std::vector<UserSpec>& users);  // users.dat in NodeDir
  void WriteFile(const std::string& relative_path, const std::string& bytes);
  std::string ReadFile(const std::string& relative_path) const;  // "" when missing
  bool Exists(const std::string& relative_path) const;
  std::string HostPathOf(const std::string& relative_path) const;
  // For a door that runs on its own: waits (about ten seconds at most) until the board file
  // holds something and returns it ("" when it never did), or until it holds the text.
  std::string WaitForFile(const std::string& relative_path) const;
  bool WaitForFileText(const std::string& relative_path, const std::string& text) const;

  // The texts of the sysop's line chat: the language directory C:\LANG1 in `config` (before
  // WriteBoard), the speakers' colours in the string table ("@X0E sysop", "@X0B caller") and the
  // chat's opening and closing screens ("Chat begins.", "Chat ends.").
  void WriteChatTexts();

  // Runs DoorStartUp (with the command line, default "1") and then body on the machine,
  // catching the program's end; returns the exit code (0 when body returns normally).
  int RunDoor(const std::function<void()>& body, const std::vector<std::string>& params = {"1"});
  // Only start-up, without catching: for tests that then call door functions directly.
  // Returns the exit code when start-up itself ended the program, else -1.
  int StartDoor(const std::vector<std::string>& params = {"1"});

  // Turns the caller on the loopback line on: BaudRate 38400, CommDriver 2, ComPort 1.
  void UseRemoteCaller();
};

// Sets environment variables for the length of a scope.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, const std::string& value);
  ~ScopedEnv();

 private:
  std::string name_;
  bool had_;
  std::string old_;
};

// Runs the built yakrank (or boardtool) as a child process with the given environment additions
// and arguments; returns its exit code (128 + n when signal n ended it; -1 when it was killed
// after timeout_seconds). stdin is /dev/null unless input_fd >= 0.
struct ChildResult {
  int exit_code = -1;
  std::string stdout_text;
  std::string stderr_text;
};
ChildResult RunBinary(const std::string& binary, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env, int timeout_seconds = 60,
                      int input_fd = -1);

}  // namespace yaktest
