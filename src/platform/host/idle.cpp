// The idle wait: where the door polls with nothing to do. It blocks in one ppoll on everything
// that can wake the door (the sysop's keyboard, the lines and their listen sockets, a line whose
// output waits for room, a termination signal) until the next moment the door's own checks can
// see a change: the next second of the machine's clock (time left, inactivity, the event minute,
// the blanker and the status line's clock all count whole seconds or minutes), or an earlier
// moment the console asks for (a lone Esc key to decide, a screen dump held back).
#include "platform/idle.h"

#include <poll.h>
#include <signal.h>

#include <ctime>
#include <optional>

#include "platform/clock.h"
#include "platform/host/console_server.h"
#include "platform/lines/line_backend.h"
#include "platform/machine/seams.h"
#include "platform/process.h"

namespace platform {

namespace {

constexpr int kMaxLineFds = 16;
constexpr int kMsPerSecond = 1000;
constexpr int kMsPerHundredth = 10;
// A virtual clock may run faster than the host's: its seconds are not waited for whole.
constexpr int kVirtualClockWaitMs = 100;

int idle_step_ms = 0;
// The last wait ran to its end or woke with nothing on the keyboard's descriptor.
bool key_fd_quiet = false;
// The lines' descriptors that the last wait watched and saw with nothing to read.
int quiet_line_fds[kMaxLineFds];
int quiet_lines = 0;

// Host milliseconds until the machine's clock shows the next second.
int MsToNextSecond() {
  const TimeOfDay now = GetTime();
  int wait_ms = kMsPerSecond - now.hundredths * kMsPerHundredth;
  if (wait_ms <= 0 || wait_ms > kMsPerSecond) wait_ms = kMsPerSecond;
  if (ClockIsVirtual() && wait_ms > kVirtualClockWaitMs) wait_ms = kVirtualClockWaitMs;
  return wait_ms;
}

// The descriptors to wait on: the keyboard's, and each line's, for input and, while bytes for
// the caller wait in the platform, for room to send them. The lines' are from first_line on.
int WaitSet(pollfd* fds, int max, int& first_line) {
  int n = 0;
  const int console_fd = internal::ConsoleFd();
  if (console_fd >= 0) fds[n++] = {console_fd, POLLIN, 0};
  // The console socket's viewers and newcomers.
  n += internal::ConsoleServerFds(fds + n, max - n);
  first_line = n;
  int line_fds[kMaxLineFds];
  const int lines = internal::LineFds(line_fds, kMaxLineFds);
  for (int i = 0; i < lines && n < max; ++i) fds[n++] = {line_fds[i], POLLIN, 0};
  for (int com = 1; com <= kComPorts; ++com) {
    const internal::LineBackend* line = internal::LineOf(com);
    if (!line || !line->WaitsForRoom() || line->Fd() < 0) continue;
    for (int i = 0; i < n; ++i)
      if (fds[i].fd == line->Fd()) fds[i].events |= POLLOUT;
  }
  return n;
}

// The soonest moment a line wants a look without anything arriving, or -1.
int LinesWakeMs() {
  int soonest = -1;
  for (int com = 1; com <= kComPorts; ++com) {
    const internal::LineBackend* line = internal::LineOf(com);
    const int ms = line ? line->WakeMs() : -1;
    if (ms >= 0 && (soonest < 0 || ms < soonest)) soonest = ms;
  }
  return soonest;
}

// Blocks until a descriptor is ready, a termination signal arrives or wait_ms has passed. The
// signals are blocked from the check to the wait, so one that comes in between ends the wait
// at once instead of being noticed only at the deadline.
class BlockedSignals {
 public:
  BlockedSignals() {
    sigset_t block;
    sigemptyset(&block);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&block, sig);
    sigprocmask(SIG_BLOCK, &block, &old_);
  }
  ~BlockedSignals() { sigprocmask(SIG_SETMASK, &old_, nullptr); }  // also when Halt unwinds
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;
  const sigset_t* old() const { return &old_; }

 private:
  sigset_t old_;
};

// True when a descriptor woke the wait, false when its time ran out. A signal that comes
// between the check and the wait ends the wait at once through its wake-up pipe; without the
// pipe, the signals are blocked from the check to the wait.
bool BlockUntil(int wait_ms) {
  const int signal_fd = SignalWakeFd();
  std::optional<BlockedSignals> blocked;
  if (signal_fd < 0) blocked.emplace();
  CheckPendingSignal();  // one that came before the wait
  constexpr int kMostFds = kMaxLineFds + 2 + internal::kMaxViewers * 2;
  pollfd fds[kMostFds + 1];
  int first_line = 0;
  const int watched = WaitSet(fds, kMostFds, first_line);
  int n = watched;
  if (signal_fd >= 0) fds[n++] = {signal_fd, POLLIN, 0};
  timespec timeout{wait_ms / kMsPerSecond, static_cast<long>(wait_ms % kMsPerSecond) * 1000000L};
  int ready = ppoll(fds, static_cast<nfds_t>(n), &timeout, blocked ? blocked->old() : nullptr);
  const int console_fd = internal::ConsoleFd();
  key_fd_quiet = ready >= 0 && console_fd >= 0 && n > 0 && fds[0].fd == console_fd && fds[0].revents == 0;
  quiet_lines = 0;
  for (int i = first_line; ready >= 0 && i < watched && quiet_lines < kMaxLineFds; ++i)
    if (fds[i].revents == 0) quiet_line_fds[quiet_lines++] = fds[i].fd;
  if (signal_fd >= 0 && ready > 0 && fds[n - 1].revents != 0) {
    TakeSignalWakes();  // a signal, not a descriptor of the door's
    --ready;
  }
  return ready > 0;
}

// Bytes the lines have received from callers so far.
uint64_t BytesReceived() {
  uint64_t total = 0;
  for (int com = 1; com <= kComPorts; ++com)
    if (const internal::LineBackend* line = internal::LineOf(com)) total += line->ReceivedCount();
  return total;
}

}  // namespace

namespace internal {

void SetIdleStepMs(int step_ms) { idle_step_ms = step_ms < 0 ? 0 : step_ms; }
int IdleStepMs() { return idle_step_ms; }

}  // namespace internal

void IdleWait() {
  CheckPendingSignal();
  bool waited = false;
  bool woke = false;
  // What the door sent leaves before the screen is painted, so the caller's echo never waits
  // for the sysop's screen.
  internal::LinesFlush();
  internal::ConsolePaint();
  int step_ms = internal::IdleStepMs();
  if (step_ms > 0 && ClockIsVirtual()) {
    // The test machine: time moves on instead of the host waiting.
    AdvanceClockMs(step_ms);
  } else {
    int wait_ms = MsToNextSecond();
    const int console_ms = internal::ConsoleWakeMs();
    if (console_ms >= 0 && console_ms < wait_ms) wait_ms = console_ms;
    const int line_ms = LinesWakeMs();
    if (line_ms >= 0 && line_ms < wait_ms) wait_ms = line_ms;
    // Only something from outside makes the door answer; a deadline that ran out does not.
    waited = true;
    woke = BlockUntil(wait_ms);
  }
  const uint64_t received = BytesReceived();
  internal::ConsoleReadKeysAfterWait(key_fd_quiet);
  key_fd_quiet = false;
  // A line whose descriptor the wait saw quiet is not asked again; the others are read.
  internal::LinesPollAfterWait(quiet_line_fds, waited ? quiet_lines : 0);
  quiet_lines = 0;
  // A caller's byte that a line brought in although the wait ran out (one not on a descriptor
  // the wait watched) is answered as one that woke the wait.
  if (woke || (waited && BytesReceived() > received)) internal::ConsoleWoke();
  CheckPendingSignal();
}

}  // namespace platform
