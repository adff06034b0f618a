// Signals sent to the built door in the middle of a call, as a board or a sysop sends them: the
// door ends with 128 + the signal and leaves the board a node status of "no activity" and one
// whole log line that names the signal; a hang-up signal after the caller has gone is a lost
// carrier; a file-size limit makes a failed write, not a dead door.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "support/door_process.h"
#include "support/loopback_socket.h"
#include "support/test_machine.h"

namespace {

using yaktest::EnvList;

constexpr size_t kNodeActivityOffset = 71;
constexpr size_t kNodeRecordBytes = 106;

class SignalsTest : public yaktest::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    UseRemoteCaller();
    WriteUsers({{"Ada Lovelace", 7200, 1800}});
  }
  void TearDown() override {
    if (keyboard_ >= 0) close(keyboard_);
    if (caller_ >= 0) close(caller_);
    DoorTest::TearDown();
  }

  // Starts the door on a listening line, connects the caller and waits until the report is
  // on the caller's screen; the sysop's keys go through keyboard_.
  yaktest::ChildProcess StartCall(const EnvList& extra = {}) {
    int keys[2];
    if (pipe(keys) != 0) return {};
    fcntl(keys[1], F_SETFD, FD_CLOEXEC);
    const int port = yaktest::FreePort();
    EnvList env = {{"VELTOR", "C:\\"},
                   {"DOOR_DRIVES", "C=" + board_dir},
                   {"DOOR_SCREEN", "dump:" + HostPathOf("screen.txt")},
                   {"DOOR_KEYBOARD", "fd:" + std::to_string(keys[0])},
                   {"DOOR_CLOCK", machine.clock_start},
                   {"DOOR_COM1", "tcp-listen:127.0.0.1:" + std::to_string(port)}};
    env.insert(env.end(), extra.begin(), extra.end());
    yaktest::ChildProcess pid = yaktest::StartDoorProcess(env, HostPathOf("stderr.txt"));
    close(keys[0]);
    keyboard_ = keys[1];
    caller_ = yaktest::ConnectTo(port);
    if (caller_ < 0) return pid;
    seen_ = yaktest::ReadUntil(caller_, "Ada Lovelace");
    return pid;
  }
  void Keys(const std::string& names) {
    ASSERT_EQ(write(keyboard_, names.data(), names.size()), static_cast<ssize_t>(names.size()));
  }
  bool WaitForNodeActivity(int activity) {
    for (int i = 0; i < 1000; ++i) {
      if (NodeActivity() == activity) return true;
      usleep(10 * 1000);
    }
    return false;
  }
  int NodeActivity() {
    const std::string node = ReadFile("NODE.1");
    if (node.size() != kNodeRecordBytes) return -1;
    return static_cast<uint8_t>(node[kNodeActivityOffset]);
  }

  int keyboard_ = -1;
  int caller_ = -1;
  std::string seen_;
};

TEST_F(SignalsTest, ASignalInAChatClosesTheNodeAndLogsTheSignal) {
  WriteBoard();
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    std::remove(HostPathOf("LOG1.TXT").c_str());
    std::remove(HostPathOf("NODE.1").c_str());
    yaktest::ChildProcess pid = StartCall();
    ASSERT_TRUE(pid.started());
    ASSERT_GE(caller_, 0) << ReadFile("stderr.txt");
    ASSERT_NE(seen_.find("Ada Lovelace"), std::string::npos) << seen_;
    Keys("{F1}");
    ASSERT_TRUE(WaitForFileText("LOG1.TXT", "Sysop started linechat.")) << sig;
    ASSERT_TRUE(WaitForNodeActivity(17)) << sig;  // the board sees the chat

    pid.Signal(sig);
    EXPECT_EQ(yaktest::WaitExit(pid, 30), 128 + sig) << ReadFile("stderr.txt");
    EXPECT_EQ(NodeActivity(), 0) << sig;
    const std::string log = ReadFile("LOG1.TXT");
    const std::string name = sig == SIGTERM ? "SIGTERM" : sig == SIGHUP ? "SIGHUP" : "SIGINT";
    // Two whole lines: the chat's start, then the close naming the signal.
    const size_t started = log.find("  Sysop started linechat.\r\n");
    ASSERT_NE(started, std::string::npos) << log;
    const std::string last = log.substr(started + std::string("  Sysop started linechat.\r\n").size());
    EXPECT_EQ(last.size(), std::string("10:00:30  BBS Closed (Ended by ").size() + name.size() + 3) << log;
    EXPECT_NE(last.find("  BBS Closed (Ended by " + name + ")\r\n"), std::string::npos) << log;
    EXPECT_NE(ReadFile("screen.txt").find("Ended by " + name), std::string::npos) << ReadFile("screen.txt");
    close(caller_);
    caller_ = -1;
    close(keyboard_);
    keyboard_ = -1;
  }
}

TEST_F(SignalsTest, AHangUpSignalAfterTheCallerHasGoneIsALostCarrier) {
  WriteBoard();
  yaktest::ChildProcess pid = StartCall();
  ASSERT_TRUE(pid.started());
  ASSERT_NE(seen_.find("Ada Lovelace"), std::string::npos) << seen_ << ReadFile("stderr.txt");
  // The door is held while the caller goes and the hang-up arrives, so it meets both at once.
  pid.Signal(SIGSTOP);
  close(caller_);
  caller_ = -1;
  pid.Signal(SIGHUP);
  pid.Signal(SIGCONT);
  EXPECT_EQ(yaktest::WaitExit(pid, 30), 0) << ReadFile("stderr.txt");
  EXPECT_EQ(NodeActivity(), 0);
  EXPECT_NE(ReadFile("screen.txt").find("Lost carrier"), std::string::npos) << ReadFile("screen.txt");
}

// With the log and the capture file at the file-size limit, their writes fail: the log's line
// is dropped and the call goes on; the capture's failure ends the door through run-time error
// 101, with the caller's line released.
TEST_F(SignalsTest, AFileSizeLimitFailsTheWriteInsteadOfKillingTheDoor) {
  constexpr rlim_t kLimitBytes = 4096;
  const std::string full(kLimitBytes, 'x');
  // The door inherits the limit from the test, which holds it only while it starts the door.
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  auto start_limited = [&] {
    struct rlimit limit = saved;
    limit.rlim_cur = kLimitBytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    yaktest::ChildProcess pid = StartCall();
    setrlimit(RLIMIT_FSIZE, &saved);
    return pid;
  };

  // The log is full: the chat's log lines fail, the chat and the report go on.
  WriteBoard();
  WriteFile("LOG1.TXT", full);
  yaktest::ChildProcess pid = start_limited();
  ASSERT_TRUE(pid.started());
  ASSERT_NE(seen_.find("Ada Lovelace"), std::string::npos) << seen_ << ReadFile("stderr.txt");
  Keys("{F1}");
  ASSERT_TRUE(WaitForFileText("NODE.1", "Test Caller"));
  Keys("{F1}x");
  EXPECT_EQ(yaktest::WaitExit(pid, 30), 0) << ReadFile("stderr.txt");
  EXPECT_EQ(ReadFile("LOG1.TXT"), full);
  close(caller_);
  caller_ = -1;
  close(keyboard_);
  keyboard_ = -1;

  // The capture file is full: the first captured line ends the door with error 101.
  door.CaptureOn = 1;
  WriteBoard();
  WriteFile("VELCAP.1", full);
  pid = start_limited();
  ASSERT_TRUE(pid.started());
  ASSERT_GE(caller_, 0);
  EXPECT_EQ(yaktest::WaitExit(pid, 30), 101) << ReadFile("stderr.txt");
  EXPECT_NE(ReadFile("screen.txt").find("Runtime error 101: Disk write error (C:\\VELCAP.1)"), std::string::npos)
      << ReadFile("screen.txt");
  // The line is released: the caller's side reads the end of the connection (a bounded wait).
  yaktest::ReadUntil(caller_, "", 5000);
  char byte;
  EXPECT_EQ(recv(caller_, &byte, 1, MSG_DONTWAIT), 0);
  EXPECT_EQ(ReadFile("VELCAP.1"), full);
}

}  // namespace
