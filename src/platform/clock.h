// The PC clock: the host's, or a virtual one (DOOR_CLOCK) that tests and demos can drive.
#pragma once

#include <cstdint>

namespace platform {

struct TimeOfDay {
  int hour, minute, second, hundredths;
};
struct CalendarDate {
  int year, month, day, weekday;  // weekday 0 = Sunday
};

TimeOfDay GetTime();
CalendarDate GetDate();

// Milliseconds since the machine booted, on the machine's clock (virtual or host).
int64_t MonotonicMs();

// Virtual clock control: start at a local date and time, run `rate` times the host's speed
// (rate 0: stands still except for AdvanceClock and idle waits).
void SetVirtualClock(int year, int month, int day, int hour, int minute, int second, int rate);
void UseHostClock();
bool ClockIsVirtual();
void AdvanceClockMs(int64_t ms);

}  // namespace platform
