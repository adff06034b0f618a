// The sysop's status line is redrawn after every sysop key and on every poll while the line
// rings, one BIOS call per character; and a waiting door runs a supervision pass on every poll.
#include <benchmark/benchmark.h>

#include "support/scratch_board.h"

#include "bbs/door.h"
#include "console/status_line.h"
#include "platform/testing.h"
#include "supervision/supervision.h"

namespace {

void BootDoor() {
  yaktest::BootLocalMachine();
  Config.StatusForeground = 15;
  Config.StatusBackground = 1;
  Config.StatusAlertForeground = 14;
  DoorRec.StatusLineShown = 1;
  DoorRec.LocalMode = 1;
  DoorRec.UserName = "Grace Hopper";
  DoorRec.Location = "Arlington";
  DoorRec.Password = "cobol";
  DoorRec.TimeOn = "10:00:00";
  DoorRec.TimeLeft = 3600;
  State().TimeAllowed = 3600;
  State().LastKeyTime = "10:00:00";
}

// Redraws of the pages with the most work: the default page, the masked password page and the
// incoming-call page with its blinking overlay.
void BM_UpdateStatusLine(benchmark::State& state) {
  BootDoor();
  State().StatusPage = static_cast<uint8_t>(state.range(0));
  for (auto _ : state) UpdateStatusLine();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_UpdateStatusLine)->Arg(1)->Arg(10)->Arg(16);

// One supervision pass of a waiting door with nothing typed: carrier, event minute, blanker,
// ring, then the time left.
void BM_IdlePoll(benchmark::State& state) {
  BootDoor();
  Config.BlankerOn = 1;
  Config.BlankerSeconds = 600;
  for (auto _ : state) {
    CheckTimeLeft();
    benchmark::DoNotOptimize(PollLocalKey());
  }
}
BENCHMARK(BM_IdlePoll);

}  // namespace
