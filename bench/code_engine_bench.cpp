// ExpandCodes on typical board lines: every printed text goes through it once (twice with
// capture on), so its rate bounds how fast the door can fill the caller's screen.
#include <benchmark/benchmark.h>

#include "bbs/door.h"
#include "door/reset.h"
#include "output/code_engine.h"

namespace {

void SetUpCaller() {
  ResetDoor();
  Config.BoardName = "The Yak Board";
  Config.SysopName = "Sysop";
  DoorRec.UserName = "Test Caller";
  DoorRec.Emulation = "ANS";
  DoorRec.TimeLeft = 3600;
  DoorRec.NodeNumber = 1;
}

// A menu line with colours, information codes and a width modifier.
void BM_ExpandBoardLine(benchmark::State& state) {
  SetUpCaller();
  const PString line("@X0F@USERNAME@:A20@ @X07has @TIMELEFT@ minutes left on @X0E@BOARDNAME@@X07, node @NODE@.");
  PString part1, part2, part3;
  for (auto _ : state) {
    ExpandCodes(line, part1, part2, part3, 1);
    benchmark::DoNotOptimize(part1);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * line.Length());
}
BENCHMARK(BM_ExpandBoardLine);

// A report row: colour codes around plain text, the most common shape of the door's output.
void BM_ExpandReportRow(benchmark::State& state) {
  SetUpCaller();
  const PString line("@X061 @X07Christopher Montgomery Wa@X05");
  PString part1, part2, part3;
  for (auto _ : state) {
    ExpandCodes(line, part1, part2, part3, 1);
    benchmark::DoNotOptimize(part1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExpandReportRow);

// A full 255-character line of plain text that spills into the second part.
void BM_ExpandPlain255(benchmark::State& state) {
  SetUpCaller();
  const PString line = PString::Repeat('x', 255);
  PString part1, part2, part3;
  for (auto _ : state) {
    ExpandCodes(line, part1, part2, part3, 1);
    benchmark::DoNotOptimize(part2);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExpandPlain255);

}  // namespace
