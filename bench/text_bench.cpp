// The helpers that run on every key wait and every configuration line.
#include <benchmark/benchmark.h>

#include "text/text.h"

namespace {

void BM_SecondsBetweenTimesOfDay(benchmark::State& state) {
  PString from("10:00:00");
  PString to("09:59:00");  // the longest way round: 1439 minutes
  for (auto _ : state) benchmark::DoNotOptimize(SecondsBetween(from, to));
}
BENCHMARK(BM_SecondsBetweenTimesOfDay);

void BM_SecondsBetweenUnreachable(benchmark::State& state) {
  PString from("10:00:00");
  PString to("25:00:00");  // never met: a whole day of steps
  for (auto _ : state) benchmark::DoNotOptimize(SecondsBetween(from, to));
}
BENCHMARK(BM_SecondsBetweenUnreachable);

void BM_WordAt(benchmark::State& state) {
  PString line("  LOGOFF   23:30   0   Nightly maintenance, please call back later  ");
  for (auto _ : state) {
    for (int n = 1; n <= 9; ++n) benchmark::DoNotOptimize(WordAt(line, n));
  }
}
BENCHMARK(BM_WordAt);

}  // namespace
