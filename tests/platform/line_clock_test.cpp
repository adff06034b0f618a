// The line's waits on the machine's clock: a modem's guard times and the hang-up's DTR hold
// (Delay) last their time on a clock running N times as fast, and nothing on the test machine's
// stepped clock.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/testing.h"

namespace {

int64_t RealMs(const std::function<void()>& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

TEST(LineClockTest, DelayTakesItsTimeDividedByTheClockRate) {
  platform::testing::TestMachineConfig config;
  config.idle_step_ms = 0;  // as the door runs under DOOR_CLOCK: idle waits really wait
  platform::testing::BootTestMachine(config);
  platform::SetVirtualClock(2026, 12, 22, 10, 0, 0, 100);
  const int64_t before = platform::MonotonicMs();
  const int64_t real = RealMs([] { platform::Delay(1000); });
  EXPECT_GE(platform::MonotonicMs() - before, 1000);
  EXPECT_GE(real, 8) << "a 1000 ms wait on a clock 100 times as fast takes about 10 ms";
}

TEST(LineClockTest, DelayOnTheSteppedTestClockIsInstant) {
  platform::testing::BootTestMachine();
  const int64_t before = platform::MonotonicMs();
  const int64_t real = RealMs([] { platform::Delay(3000); });
  EXPECT_GE(platform::MonotonicMs() - before, 3000);
  EXPECT_LT(real, 1000);
}

}  // namespace
