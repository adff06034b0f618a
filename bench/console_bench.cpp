// Local console throughput: the door mirrors every byte it sends to the caller on the local
// screen, and polls the keyboard on every pass of its waits.
#include <benchmark/benchmark.h>

#include "platform/console.h"
#include "platform/testing.h"

namespace {

using namespace platform;

// A full 80-column line written and scrolled in the door window below the status line.
void BM_WriteLineAndScroll(benchmark::State& state) {
  testing::BootTestConsole(50);
  Window(1, 3, 80, 25);
  PString line = PString::Repeat('x', 79);
  for (auto _ : state) {
    WriteText(line);
    WriteLn();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 81);
  testing::PowerOffConsole();
}
BENCHMARK(BM_WriteLineAndScroll);

// One pass of a waiting door's key test with nothing typed.
void BM_KeyPressedIdle(benchmark::State& state) {
  testing::BootTestConsole(50);
  for (auto _ : state) benchmark::DoNotOptimize(KeyPressed());
  testing::PowerOffConsole();
}
BENCHMARK(BM_KeyPressedIdle);

// The text of a 50-row screen, as the screen dump writes it.
void BM_ScreenText(benchmark::State& state) {
  testing::BootTestConsole(50);
  for (int i = 0; i < 50; ++i) WriteText(PString::Repeat(static_cast<uint8_t>(0xB0 + i % 16), 80));
  for (auto _ : state) benchmark::DoNotOptimize(testing::ScreenText());
  testing::PowerOffConsole();
}
BENCHMARK(BM_ScreenText);

}  // namespace
