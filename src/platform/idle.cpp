// The idle wait: where the door polls with nothing to do.
#include "platform/idle.h"

#include <poll.h>

#include "platform/clock.h"
#include "platform/dos_paths.h"
#include "platform/internal.h"
#include "platform/process.h"

namespace platform {

namespace {

constexpr int kIdleWaitMs = 5;
constexpr int kMaxLineFds = 16;

int idle_step_ms = 0;

}  // namespace

namespace core {

void SetIdleStepMs(int step_ms) { idle_step_ms = step_ms < 0 ? 0 : step_ms; }
int IdleStepMs() { return idle_step_ms; }

}  // namespace core

void IdleWait() {
  CheckPendingSignal();
  internal::LinesFlush();
  int step_ms = core::IdleStepMs();
  if (step_ms > 0 && ClockIsVirtual()) {
    // The test machine: time moves on instead of the host waiting.
    AdvanceClockMs(step_ms);
  } else {
    struct pollfd fds[kMaxLineFds + 1];
    int n = 0;
    int console_fd = internal::ConsoleFd();
    if (console_fd >= 0) fds[n++] = {console_fd, POLLIN, 0};
    int line_fds[kMaxLineFds];
    int lines = internal::LineFds(line_fds, kMaxLineFds);
    for (int i = 0; i < lines && i < kMaxLineFds; ++i) fds[n++] = {line_fds[i], POLLIN, 0};
    // Wakes at once on a key or a byte from the caller; a signal ends the wait too.
    poll(fds, static_cast<nfds_t>(n), kIdleWaitMs);
  }
  internal::ConsolePoll();
  internal::LinesPoll();
  CheckPendingSignal();
}

}  // namespace platform
