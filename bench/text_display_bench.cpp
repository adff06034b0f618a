// Showing a board screen: a character at a time through the file reader, a piece at a time
// through the output pipeline, on a local call of the test machine.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bbs/door.h"
#include "door/startup.h"
#include "output/text_display.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "supervision/events.h"
#include "support/scratch_board.h"

namespace {

// Empty until MakeBoard has run, which makes it both the scratch directory's path and the mark
// that the board exists.
std::string board;

void WriteHost(const std::string& name, const std::string& bytes) { yaktest::WriteBoardFile(board, name, bytes); }

// A local node with a 2000-line screen of plain lines, colour codes and ANSI sequences, and a
// schedule of 500 events.
void MakeBoard() {
  // The library may call a benchmark function several times while it settles the iteration count,
  // and all three share this board, so the files are written only once.
  if (!board.empty()) return;
  board = yaktest::MakeScratchBoard("bench-display");
  BbsConfig config = yaktest::LocalNodeConfig();
  // The record goes out as its raw bytes, the same layout LoadBbsConfig copies back into Config.
  WriteHost("CONFIG.1", std::string(reinterpret_cast<const char*>(&config), sizeof config));
  DoorRecord door = yaktest::LocalCaller("Bench Caller");
  WriteHost("VELDOOR.1", std::string(reinterpret_cast<const char*>(&door), sizeof door));
  std::string screen;
  for (int i = 0; i < 2000; ++i) {
    // The three kinds of line alternate, so plain text, colour codes and ANSI sequences each make
    // up about a third of the screen.
    switch (i % 3) {
      case 0:
        screen += "A plain line of the bulletin, long enough to be like the real ones.\r\n";
        break;
      case 1:
        screen += "@X1FColoured @X0Etext with @X07two codes in it.\r\n";
        break;
      default:
        screen += "\x1b[1;33mANSI art \x1b[0;36mwith \x1b[5mseveral\x1b[0m sequences\r\n";
        break;
    }
  }
  WriteHost("BULLETIN.ANS", screen);
  std::string events;
  for (int i = 0; i < 500; ++i) {
    char line[64];
    // One event a minute from midnight: i = 75 gives "01:15 BEEP 0", and the last, i = 499, gives
    // "08:19 BEEP 4".
    std::snprintf(line, sizeof line, "%02d:%02d BEEP %d\r\n", (i / 60) % 24, i % 60, i % 5);
    events += line;
  }
  WriteHost("EVENTS.1", events);
}

void StartLocalDoor() {
  MakeBoard();
  yaktest::BootLocalMachine();
}

void BM_ShowTextFile2000Lines(benchmark::State& state) {
  StartLocalDoor();
  platform::RunHalting({"1"}, [&] {
    // Start-up and shutdown stay outside the state loop, so their cost is not in the measured
    // time.
    DoorStartUp();
    for (auto _ : state) {
      // Cleared on every pass, not just once, so that no pass depends on what the one before left
      // in the flag.
      State().PauseEnabled = 0;
      benchmark::DoNotOptimize(ShowTextFile("C:\\BULLETIN"));
    }
    DoorShutdown();
  });
}
BENCHMARK(BM_ShowTextFile2000Lines)->Unit(benchmark::kMillisecond);

void BM_ShowRawTextFile2000Lines(benchmark::State& state) {
  StartLocalDoor();
  platform::RunHalting({"1"}, [&] {
    DoorStartUp();
    for (auto _ : state) benchmark::DoNotOptimize(ShowRawTextFile("C:\\BULLETIN"));
    DoorShutdown();
  });
}
BENCHMARK(BM_ShowRawTextFile2000Lines)->Unit(benchmark::kMillisecond);

void BM_FindNextEventIn500Lines(benchmark::State& state) {
  StartLocalDoor();
  platform::RunHalting({"1"}, [&] {
    DoorStartUp();
    for (auto _ : state) {
      // No event in the schedule has this time, so each pass begins from the same last event,
      // whatever the previous search found.
      State().LastEvent.EventTime = "xx:xx";
      FindNextEvent();
      // The search is called for its effect on the door's state, so the benchmark reads its result
      // from there.
      benchmark::DoNotOptimize(State().Event.EventFlags);
    }
    DoorShutdown();
  });
}
BENCHMARK(BM_FindNextEventIn500Lines)->Unit(benchmark::kMicrosecond);

}  // namespace
