// The PC clock: the host's local time, or a virtual clock that starts at a set local time and
// runs at a set multiple of the host's speed (or stands still, moved only by the tests and by
// idle waits).
#include "platform/clock.h"

#include <ctime>

#include "platform/interrupts.h"
#include "platform/machine/seams.h"
#include "platform/machine_settings.h"

namespace platform {

namespace {

constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kUsPerMs = 1000;
constexpr int64_t kMsPerDay = 86400 * kMsPerSecond;
constexpr int kThursday = 4;  // 1970-01-01, day 0 of the count below
constexpr int kDaysPerWeek = 7;

int64_t HostMonotonicUs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

struct ClockState {
  bool is_virtual = false;
  int rate = 1;
  // Virtual time: elapsed_us grows by rate times the host's time since anchor_us, and by every
  // advance. The local time is wall_at_zero_ms + elapsed.
  int64_t elapsed_us = 0;
  int64_t anchor_us = 0;
  int64_t wall_at_zero_ms = 0;
  // The machine's boot, for MonotonicMs.
  int64_t boot_elapsed_us = 0;
  int64_t boot_host_us = 0;
};

ClockState& Clock() {
  static ClockState clock{false, 1, 0, HostMonotonicUs(), 0, 0, HostMonotonicUs()};
  return clock;
}

int64_t VirtualElapsedUs() {
  ClockState& c = Clock();
  int64_t now = HostMonotonicUs();
  c.elapsed_us += (now - c.anchor_us) * c.rate;
  c.anchor_us = now;
  return c.elapsed_us;
}

// Milliseconds since 1970-01-01 00:00 local time.
int64_t LocalNowMs() {
  ClockState& c = Clock();
  if (c.is_virtual) return c.wall_at_zero_ms + VirtualElapsedUs() / kUsPerMs;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // The zone's offset is looked up once a second: the door reads the clock many times in each
  // pass, and the caller's key waits for that pass.
  static time_t offset_second = -1;
  static long offset = 0;
  if (ts.tv_sec != offset_second) {
    struct tm local;
    localtime_r(&ts.tv_sec, &local);
    offset = local.tm_gmtoff;
    offset_second = ts.tv_sec;
  }
  return (static_cast<int64_t>(ts.tv_sec) + offset) * kMsPerSecond + ts.tv_nsec / 1000000;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

TimeOfDay GetTime() {
  ServiceInterrupts();
  int64_t ms = LocalNowMs();
  int64_t in_day = ms - FloorDiv(ms, kMsPerDay) * kMsPerDay;
  TimeOfDay t;
  t.hour = static_cast<int>(in_day / 3600000);
  t.minute = static_cast<int>(in_day / 60000 % 60);
  t.second = static_cast<int>(in_day / 1000 % 60);
  t.hundredths = static_cast<int>(in_day % 1000 / 10);
  return t;
}

CalendarDate GetDate() {
  ServiceInterrupts();
  int64_t days = FloorDiv(LocalNowMs(), kMsPerDay);
  CalendarDate d;
  CivilFromDays(days, d.year, d.month, d.day);
  d.weekday = static_cast<int>(((days + kThursday) % kDaysPerWeek + kDaysPerWeek) % kDaysPerWeek);
  return d;
}

int64_t MonotonicMs() {
  ClockState& c = Clock();
  if (c.is_virtual) return (VirtualElapsedUs() - c.boot_elapsed_us) / kUsPerMs;
  return (HostMonotonicUs() - c.boot_host_us) / kUsPerMs;
}

void SetVirtualClock(int year, int month, int day, int hour, int minute, int second, int rate) {
  ClockState& c = Clock();
  int64_t elapsed = c.is_virtual ? VirtualElapsedUs() : c.elapsed_us;
  if (!c.is_virtual) {
    // Virtual monotonic time carries on from the host's, so MonotonicMs never runs backwards.
    int64_t now = HostMonotonicUs();
    c.elapsed_us = c.boot_elapsed_us + (now - c.boot_host_us);
    c.anchor_us = now;
    elapsed = c.elapsed_us;
  }
  c.is_virtual = true;
  c.rate = rate < 0 ? 0 : rate;
  int64_t start_ms = DaysFromCivil(year, month, day) * kMsPerDay + ((hour * 60 + minute) * 60 + second) * kMsPerSecond;
  c.wall_at_zero_ms = start_ms - elapsed / kUsPerMs;
}

void UseHostClock() {
  ClockState& c = Clock();
  if (c.is_virtual) {
    int64_t elapsed = VirtualElapsedUs();
    c.boot_host_us = HostMonotonicUs() - (elapsed - c.boot_elapsed_us);
  }
  c.is_virtual = false;
}

bool ClockIsVirtual() { return Clock().is_virtual; }

void AdvanceClockMs(int64_t ms) {
  ClockState& c = Clock();
  if (!c.is_virtual || ms <= 0) return;
  VirtualElapsedUs();
  c.elapsed_us += ms * kUsPerMs;
}

namespace internal {

void BootClock(const MachineSettings& settings) {
  ClockState& c = Clock();
  ClockStart start;
  if (settings.clock_start && ParseClockStart(*settings.clock_start, start)) {
    SetVirtualClock(start.year, start.month, start.day, start.hour, start.minute, start.second, settings.clock_rate);
  } else {
    UseHostClock();
  }
  c.boot_host_us = HostMonotonicUs();
  c.boot_elapsed_us = c.is_virtual ? VirtualElapsedUs() : 0;
}

}  // namespace internal

}  // namespace platform
