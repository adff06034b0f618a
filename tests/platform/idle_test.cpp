// The idle wait on the host clock: it blocks until something can wake the door (a key, a byte
// from the caller, a termination signal) or until the clock's next second, instead of polling
// again and again. Each case runs a whole program on a machine booted from the environment and
// counts the idle waits it took.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/idle.h"
#include "platform/lines/line_backend.h"
#include "platform/lines/loopback_line.h"
#include "platform/machine/seams.h"
#include "platform/ports.h"
#include "platform/process.h"
#include "support/device_registers.h"

namespace {

using namespace platform;

constexpr int kSendAfterMs = 150;
// A wait may also end at a clock second that happens to fall in between; more passes than this
// mean the wait polls instead of blocking.
constexpr int kMostPasses = 3;
constexpr int kGiveUpPasses = 2000;
using yaktest::devices::kCom1;
using yaktest::devices::kLsrDataReady;
using yaktest::devices::kUartLsr;
using yaktest::devices::kUartRbrThr;

int g_passes = 0;
bool g_woke = false;

void WaitForKey() {
  while (!KeyPressed() && g_passes < kGiveUpPasses) {
    ++g_passes;
    IdleWait();
  }
  g_woke = KeyPressed();
  Halt(0);
}

void WaitForCallerByte() {
  while (!(PortIn(kCom1 + kUartLsr) & kLsrDataReady) && g_passes < kGiveUpPasses) {
    ++g_passes;
    IdleWait();
  }
  g_woke = (PortIn(kCom1 + kUartLsr) & kLsrDataReady) != 0;
  Halt(0);
}

void WaitForSignal() {
  while (g_passes < kGiveUpPasses) {
    ++g_passes;
    IdleWait();
  }
  Halt(0);
}

// The program's own close after a termination signal waits idle until a second one ends it:
// the first signal is not taken for something that wakes every wait after it.
int g_close_passes = 0;

void WaitInTheClose(int /*sig*/) {
  while (g_close_passes < kGiveUpPasses) {
    ++g_close_passes;
    IdleWait();
  }
}

void SignalThenWaitInTheClose() {
  SetSignalClose(WaitInTheClose);
  ASSERT_GE(SignalWakeFd(), 0);  // as after the door's first wait
  kill(getpid(), SIGTERM);       // handled at once; the close runs at the next wait
  IdleWait();
  Halt(0);
}

void WaitForNextSecond() {
  const int second = GetTime().second;
  while (GetTime().second == second && g_passes < kGiveUpPasses) {
    ++g_passes;
    IdleWait();
  }
  g_woke = GetTime().second != second;
  Halt(0);
}

// Sends a byte to a telnet caller whose terminal type is not known yet, then waits idle until
// the line has given up waiting for the answer.
constexpr int kTerminalTypeWaitOverMs = 1700;

void SendWhileTheTerminalTypeIsAwaited() {
  PortOut(kCom1 + kUartRbrThr, 'A');
  const int64_t start = MonotonicMs();
  while (MonotonicMs() - start < kTerminalTypeWaitOverMs && g_passes < kGiveUpPasses) {
    ++g_passes;
    IdleWait();
  }
  Halt(0);
}

std::string g_dump_path;

bool DumpShows(const std::string& text) {
  std::ifstream in(g_dump_path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str().find(text) != std::string::npos;
}

// The answer to a caller's byte reaches the screen dump at one of the next idle waits, though
// the dump waits for a quiet moment after what woke the door.
void AnswerThenWaitForTheDump() {
  while (!(PortIn(kCom1 + kUartLsr) & kLsrDataReady) && g_passes < kGiveUpPasses) {
    ++g_passes;
    IdleWait();
  }
  WriteText("answered");
  g_passes = 0;
  while (!DumpShows("answered") && g_passes < kGiveUpPasses) {
    ++g_passes;
    IdleWait();
  }
  g_woke = DumpShows("answered");
  Halt(0);
}

int g_peer_fd = -1;
int g_echo_seen = -1;

// The door answers the caller's byte, then looks for a key before it waits again: the answer
// is on its way to the caller from that look on, not only from the next idle wait.
void EchoThenLookForAKey() {
  while (!(PortIn(kCom1 + kUartLsr) & kLsrDataReady) && g_passes < kGiveUpPasses) {
    ++g_passes;
    IdleWait();
  }
  PortOut(kCom1 + kUartRbrThr, PortIn(kCom1 + kUartRbrThr));
  KeyPressed();
  char got = 0;
  g_echo_seen = recv(g_peer_fd, &got, 1, MSG_DONTWAIT) == 1 ? got : -1;
  Halt(0);
}

std::string g_sent_by_the_look;

// A caller whose byte reaches the door's side only after the idle wait has run out, when the
// wait's read looks: a key that comes just as the clock's second comes round. What the door
// hands to the host is kept as it leaves.
class LateByteLine : public platform::internal::LoopbackLine {
 public:
  using LoopbackLine::LoopbackLine;
  void Poll() override {
    if (!sent_) Type("x");
    sent_ = true;
    LoopbackLine::Poll();
  }
  void Flush() override {
    g_sent_by_the_look.append(BatchData(), BatchSize());
    LoopbackLine::Flush();
  }

 private:
  bool sent_ = false;
};

// What had left when the door looked for a key after its echo.
std::string g_left_at_the_look;

void EchoALateByteThenLookForAKey() {
  platform::internal::WireLine(1, std::make_unique<LateByteLine>(1));
  while (!(PortIn(kCom1 + kUartLsr) & kLsrDataReady) && g_passes < kGiveUpPasses) {
    ++g_passes;
    IdleWait();
  }
  PortOut(kCom1 + kUartRbrThr, PortIn(kCom1 + kUartRbrThr));
  KeyPressed();
  g_left_at_the_look = g_sent_by_the_look;
  Halt(0);
}

// Whether each look at the line was told that the idle wait just before had seen the line's
// descriptor with nothing to read.
std::vector<bool> g_told_quiet;
int g_watched_fd = -1;

// A caller's line on a descriptor that the idle wait watches; it reads the descriptor itself
// and notes at each look what the wait had seen.
class WatchedLine : public platform::internal::LoopbackLine {
 public:
  using LoopbackLine::LoopbackLine;
  int Fd() const override { return g_watched_fd; }
  void Poll() override {
    g_told_quiet.push_back(TakeHostSeenQuiet());
    char byte = 0;
    if (recv(g_watched_fd, &byte, 1, MSG_DONTWAIT) == 1) Type(std::string(1, byte));
    LoopbackLine::Poll();
  }
};

struct Looks {
  std::vector<bool> after_nothing, after_a_byte, outside_a_wait;
};
Looks g_looks;

// A wait that runs out with nothing on the line, one that a caller's byte ends, and a look at
// the lines outside the idle wait.
void WaitWithAndWithoutACallersByte() {
  platform::internal::WireLine(1, std::make_unique<WatchedLine>(1));
  g_told_quiet.clear();
  IdleWait();
  g_looks.after_nothing = g_told_quiet;
  g_told_quiet.clear();
  ASSERT_EQ(write(g_peer_fd, "x", 1), 1);
  IdleWait();
  g_looks.after_a_byte = g_told_quiet;
  g_woke = (PortIn(kCom1 + kUartLsr) & kLsrDataReady) != 0;
  g_told_quiet.clear();
  platform::internal::LinesPoll();
  g_looks.outside_a_wait = g_told_quiet;
  Halt(0);
}

class IdleWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_passes = 0;
    g_woke = false;
    setenv("DOOR_SCREEN", "none", 1);
    setenv("DOOR_KEYBOARD", "none", 1);
  }
  void TearDown() override {
    if (sender_.joinable()) sender_.join();
    for (const char* name : {"DOOR_SCREEN", "DOOR_KEYBOARD", "DOOR_COM1"}) unsetenv(name);
    for (int fd : fds_) close(fd);
  }
  int Run(void (*program)()) {
    std::string name = "yakrank";
    char* argv[] = {name.data(), nullptr};
    return RunProgram(1, argv, program);
  }
  // Does what after a pause, while the program waits.
  void Later(std::function<void()> what) {
    sender_ = std::thread([what] {
      std::this_thread::sleep_for(std::chrono::milliseconds(kSendAfterMs));
      what();
    });
  }
  std::vector<int> fds_;
  std::thread sender_;
};

TEST_F(IdleWaitTest, AKeyEndsTheWait) {
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  fds_ = {keys[0], keys[1]};
  setenv("DOOR_KEYBOARD", ("fd:" + std::to_string(keys[0])).c_str(), 1);
  Later([fd = keys[1]] { ASSERT_EQ(write(fd, "a", 1), 1); });
  EXPECT_EQ(Run(WaitForKey), 0);
  EXPECT_TRUE(g_woke);
  EXPECT_LE(g_passes, kMostPasses);
}

TEST_F(IdleWaitTest, ACallersByteEndsTheWait) {
  int line[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
  fds_ = {line[1]};  // the door's end belongs to its line
  setenv("DOOR_COM1", ("fd:" + std::to_string(line[0])).c_str(), 1);
  Later([fd = line[1]] { ASSERT_EQ(write(fd, "x", 1), 1); });
  EXPECT_EQ(Run(WaitForCallerByte), 0);
  EXPECT_TRUE(g_woke);
  EXPECT_LE(g_passes, kMostPasses);
}

TEST_F(IdleWaitTest, TheScreenDumpFollowsTheAnswerSoonAfter) {
  int line[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
  fds_ = {line[1]};
  char dir[] = "/tmp/yak-idle-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  g_dump_path = std::string(dir) + "/screen.txt";
  setenv("DOOR_SCREEN", ("dump:" + g_dump_path).c_str(), 1);
  setenv("DOOR_COM1", ("fd:" + std::to_string(line[0])).c_str(), 1);
  Later([fd = line[1]] { ASSERT_EQ(write(fd, "x", 1), 1); });
  EXPECT_EQ(Run(AnswerThenWaitForTheDump), 0);
  EXPECT_TRUE(g_woke);
  EXPECT_LE(g_passes, kMostPasses);
  std::remove(g_dump_path.c_str());
  rmdir(dir);
}

TEST_F(IdleWaitTest, AnAnswerLeavesAtTheNextLookForAKey) {
  int line[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
  fds_ = {line[1]};
  g_peer_fd = line[1];
  setenv("DOOR_COM1", ("fd:" + std::to_string(line[0])).c_str(), 1);
  Later([fd = line[1]] { ASSERT_EQ(write(fd, "x", 1), 1); });
  EXPECT_EQ(Run(EchoThenLookForAKey), 0);
  EXPECT_EQ(g_echo_seen, 'x');
}

// The byte came after the wait had run out, but the wait's own read brought it in: the door
// answers it as one that woke the wait, and the echo leaves at the next look for a key.
TEST_F(IdleWaitTest, AByteThatComesAsTheWaitRunsOutIsAnsweredAtOnce) {
  setenv("DOOR_CLOCK", "2026-12-22T10:00:00", 1);  // the waits end within a tenth of a second
  g_sent_by_the_look.clear();
  g_left_at_the_look.clear();
  EXPECT_EQ(Run(EchoALateByteThenLookForAKey), 0);
  unsetenv("DOOR_CLOCK");
  EXPECT_EQ(g_left_at_the_look, "x");
}

// The door's words are held while the caller's terminal type is awaited; the wait blocks until
// that ends instead of waking at once for the socket's room, and the words go out then.
TEST_F(IdleWaitTest, HeldWordsForATelnetCallerDoNotKeepTheWaitAwake) {
  int line[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
  fds_ = {line[1]};
  setenv("DOOR_COM1", ("telnet-fd:" + std::to_string(line[0]) + ",auto").c_str(), 1);
  EXPECT_EQ(Run(SendWhileTheTerminalTypeIsAwaited), 0);
  EXPECT_LE(g_passes, 6) << "the wait polled instead of blocking";
  char got[256];
  const ssize_t n = recv(line[1], got, sizeof got, MSG_DONTWAIT);
  ASSERT_GT(n, 0);
  EXPECT_NE(std::string(got, static_cast<size_t>(n)).find('A'), std::string::npos)
      << "the held byte went out when the wait for the terminal type ended";
}

// A wait that saw the line's descriptor quiet spares the line a read of its own right after
// it; a wait that the caller's byte ended, and any look outside the wait, read as always.
TEST_F(IdleWaitTest, ALineTheWaitSawQuietIsNotReadAgainAtOnce) {
  setenv("DOOR_CLOCK", "2026-12-22T10:00:00", 1);  // the waits end within a tenth of a second
  int line[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
  fds_ = {line[0], line[1]};
  g_watched_fd = line[0];
  g_peer_fd = line[1];
  g_looks = {};
  EXPECT_EQ(Run(WaitWithAndWithoutACallersByte), 0);
  unsetenv("DOOR_CLOCK");
  EXPECT_EQ(g_looks.after_nothing, std::vector<bool>{true});
  EXPECT_EQ(g_looks.after_a_byte, std::vector<bool>{false});
  EXPECT_TRUE(g_woke) << "the caller's byte was read after the wait it ended";
  EXPECT_EQ(g_looks.outside_a_wait, std::vector<bool>{false});
}

TEST_F(IdleWaitTest, ATerminationSignalEndsTheWait) {
  Later([] { kill(getpid(), SIGTERM); });
  EXPECT_EQ(Run(WaitForSignal), 128 + SIGTERM);
  EXPECT_LE(g_passes, kMostPasses);
}

TEST_F(IdleWaitTest, TheWaitsAfterASignalBlockUntilTheNextOne) {
  g_close_passes = 0;
  Later([] { kill(getpid(), SIGTERM); });
  EXPECT_EQ(Run(SignalThenWaitInTheClose), 128 + SIGTERM);
  EXPECT_LE(g_close_passes, kMostPasses) << "the waits after the first signal polled instead of blocking";
}

TEST_F(IdleWaitTest, WithNothingComingTheWaitEndsAtTheNextSecond) {
  EXPECT_EQ(Run(WaitForNextSecond), 0);
  EXPECT_TRUE(g_woke);
  EXPECT_LE(g_passes, 2);  // the first wait may end at the next second, or the one after it
}

}  // namespace
