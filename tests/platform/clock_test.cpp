// The virtual clock: its arithmetic across midnight, months and leap days, its rate, and idle
// waits moving it on; and the host clock.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/clock.h"
#include "platform/dos_paths.h"
#include "platform/idle.h"
#include "platform/machine/seams.h"
#include "platform/testing.h"

using namespace platform;

namespace {

// The tests set or boot a clock, move it by explicit advances, idle waits or elapsed host time,
// and compare what it then shows. Calendar readings are gathered into one value whose equality
// covers the weekday too, and the stream operator makes a mismatch readable in a failed check. The
// clock is state shared by the whole process, so each test starts from a freshly booted test
// machine, and some boot it again with settings of their own.
struct Stamp {
  int year, month, day, weekday, hour, minute, second;
  bool operator==(const Stamp&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Stamp& s) {
  return os << s.year << "-" << s.month << "-" << s.day << " wd" << s.weekday << " " << s.hour << ":" << s.minute << ":"
            << s.second;
}

// Hundredths are left out, so a test that cares about them asks GetTime() itself.
Stamp Now() {
  CalendarDate d = GetDate();
  TimeOfDay t = GetTime();
  return {d.year, d.month, d.day, d.weekday, t.hour, t.minute, t.second};
}

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::testing::BootTestMachine(); }
};

TEST_F(ClockTest, TestMachineClockStandsAtItsStart) {
  EXPECT_TRUE(ClockIsVirtual());
  EXPECT_EQ(Now(), (Stamp{2026, 12, 22, 2, 10, 0, 0}));  // a Tuesday
  EXPECT_EQ(GetTime().hundredths, 0);
  EXPECT_EQ(MonotonicMs(), 0);
  // The same reading a second time shows that looking at the clock does not move it.
  EXPECT_EQ(Now(), (Stamp{2026, 12, 22, 2, 10, 0, 0}));
}

TEST_F(ClockTest, AdvancingCrossesMidnightMonthsYearsAndLeapDays) {
  struct Case {
    Stamp start;
    int64_t advance_ms;
    Stamp want;
  };
  const Case cases[] = {
      {{2026, 12, 22, 2, 23, 59, 59}, 2000, {2026, 12, 23, 3, 0, 0, 1}},
      {{2026, 12, 31, 4, 23, 59, 0}, 60000, {2027, 1, 1, 5, 0, 0, 0}},
      {{2028, 2, 28, 1, 23, 0, 0}, 3600000, {2028, 2, 29, 2, 0, 0, 0}},
      {{2027, 2, 28, 0, 23, 0, 0}, 3600000, {2027, 3, 1, 1, 0, 0, 0}},
      {{2100, 2, 28, 0, 12, 0, 0}, 86400000, {2100, 3, 1, 1, 12, 0, 0}},  // no leap day in 2100
      {{2026, 12, 22, 2, 10, 0, 0}, 7 * 86400000LL, {2026, 12, 29, 2, 10, 0, 0}},
  };
  for (const Case& c : cases) {
    SetVirtualClock(c.start.year, c.start.month, c.start.day, c.start.hour, c.start.minute, c.start.second, 0);
    // SetVirtualClock is given no weekday, so this checks the one worked out from the date.
    EXPECT_EQ(Now(), c.start) << "weekday of the start";
    AdvanceClockMs(c.advance_ms);
    EXPECT_EQ(Now(), c.want) << c.start;
  }
  SetVirtualClock(2026, 12, 22, 10, 0, 0, 0);
  AdvanceClockMs(1230);
  EXPECT_EQ(GetTime().second, 1);
  EXPECT_EQ(GetTime().hundredths, 23);
}

TEST_F(ClockTest, MonotonicTimeNeverRunsBackWhenTheClockIsSet) {
  AdvanceClockMs(5000);
  EXPECT_EQ(MonotonicMs(), 5000);
  SetVirtualClock(2020, 1, 1, 0, 0, 0, 0);  // back in time
  EXPECT_EQ(MonotonicMs(), 5000);
  AdvanceClockMs(250);
  EXPECT_EQ(MonotonicMs(), 5250);
  // The 250 ms count from the newly set midnight, so the second is still 0.
  EXPECT_EQ(Now(), (Stamp{2020, 1, 1, 3, 0, 0, 0}));
}

TEST_F(ClockTest, IdleWaitsMoveTheTestClockByTheIdleStep) {
  platform::testing::TestMachineConfig config;
  config.clock_start = "2026-12-22T23:59:59";
  config.idle_step_ms = 100;
  platform::testing::BootTestMachine(config);
  // 15 waits of 100 ms make 1500 ms, which takes 23:59:59.00 to 00:00:00.50 on the next day.
  for (int i = 0; i < 15; ++i) IdleWait();
  EXPECT_EQ(MonotonicMs(), 1500);
  EXPECT_EQ(Now(), (Stamp{2026, 12, 23, 3, 0, 0, 0}));
  EXPECT_EQ(GetTime().hundredths, 50);
}

int64_t HostUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

TEST_F(ClockTest, RateMultipliesTheHostsTime) {
  constexpr int kRate = 50;
  MachineSettings settings;
  settings.clock_start = std::string("2026-12-22T10:00:00");
  settings.clock_rate = kRate;
  internal::BootClock(settings);
  // Bracket each clock read between two host reads, so the bounds hold however the host runs.
  int64_t before0 = HostUs();
  int64_t v0 = MonotonicMs();
  int64_t after0 = HostUs();
  // Spins for 30 ms of host time, about 1500 ms on a clock running 50 times as fast.
  while (HostUs() - after0 < 30000) {
  }
  int64_t before1 = HostUs();
  int64_t v1 = MonotonicMs();
  int64_t after1 = HostUs();
  // The inner host reads give the shortest time that can have passed between v0 and v1, the outer
  // ones the longest. Microseconds times the rate over 1000 are virtual milliseconds, and the 1
  // either way absorbs rounding to whole milliseconds.
  EXPECT_GE(v1 - v0, (before1 - after0) * kRate / 1000 - 1);
  EXPECT_LE(v1 - v0, (after1 - before0) * kRate / 1000 + 1);
  EXPECT_GE(v1 - v0, 30 * kRate - 1);
  // Advances add to the running clock.
  int64_t v2 = MonotonicMs();
  AdvanceClockMs(60000);
  // Only a lower bound, since the clock keeps running between the two reads.
  EXPECT_GE(MonotonicMs() - v2, 60000);
}

TEST_F(ClockTest, DoorClockSettingStartsTheVirtualClockAndNoneUsesTheHost) {
  MachineSettings settings;
  settings.clock_start = std::string("2027-03-01T08:30:15");
  settings.clock_rate = 0;
  internal::BootClock(settings);
  EXPECT_EQ(Now(), (Stamp{2027, 3, 1, 1, 8, 30, 15}));
  // Settings without a clock start select the host's clock.
  internal::BootClock(MachineSettings{});
  EXPECT_FALSE(ClockIsVirtual());
  time_t host = time(nullptr);
  tm local;
  localtime_r(&host, &local);
  Stamp now = Now();
  // Seconds may tick between the two reads; the minute of the day agrees within one.
  int host_minutes = local.tm_hour * 60 + local.tm_min;
  int our_minutes = now.hour * 60 + now.minute;
  // The remainder by 1439 lets a midnight between the reads pass: 23:59 against 00:00 differs by
  // 1439 minutes, which becomes 0.
  EXPECT_LE(std::abs(host_minutes - our_minutes) % (24 * 60 - 1), 1);
  // The weekday may differ only if one of the reads fell in the first minute of a day.
  EXPECT_EQ(now.weekday == local.tm_wday || host_minutes == 0 || our_minutes == 0, true);
  // Advancing does nothing to the host clock.
  int64_t m = MonotonicMs();
  AdvanceClockMs(3600000);
  EXPECT_LT(MonotonicMs() - m, 3600000);
}

}  // namespace
