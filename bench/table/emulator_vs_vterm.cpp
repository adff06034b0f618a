// The local ANSI emulator against libvterm's screen layer (80x25) on the same colour-heavy ANSI
// art, fed in 4 KB writes, in the same run. Prints "door_MBps vterm_MBps", medians of the runs.
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bbs/door.h"
#include "output/ansi_local.h"
#include "support/scratch_board.h"
#include "table/ansi_art.h"

namespace {

// One block of art is generated up front and fed to both emulators in turn, so a slow moment of
// the machine tends to touch both sides. Each run resets its screen before the clock starts and
// times only the write loop; the medians of those times become the printed rates.
constexpr size_t kChunk = 4096;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double DoorRun(const std::string& art) {
  ResetAnsiLocal();
  LocalClearScreen();
  const auto* p = reinterpret_cast<const uint8_t*>(art.data());
  const auto start = std::chrono::steady_clock::now();
  for (size_t at = 0; at < art.size(); at += kChunk) AnsiLocalWrite(p + at, std::min(kChunk, art.size() - at));
  return Seconds(start);
}

double VtermRun(const std::string& art) {
  VTerm* vt = vterm_new(25, 80);
  // With UTF-8 off, the art's bytes above 0x7F are taken as single characters and not as pieces of
  // multi-byte sequences.
  vterm_set_utf8(vt, 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  const auto start = std::chrono::steady_clock::now();
  for (size_t at = 0; at < art.size(); at += kChunk)
    vterm_input_write(vt, art.data() + at, std::min(kChunk, art.size() - at));
  // Read before vterm_free, so that the teardown is not timed.
  const double s = Seconds(start);
  vterm_free(vt);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::string art = perf::AnsiArt(megabytes << 20);
  const std::string board = yaktest::MakeScratchBoard("yak-perf-emu");
  yaktest::BootLocalMachine();
  Config = yaktest::LocalNodeConfig();
  DoorRec = yaktest::LocalCaller("Bench Caller");
  // No status line and 25 rows, to match the size given to vterm_new.
  DoorRec.StatusLineShown = 0;
  DoorRec.ScreenLines = 25;
  std::vector<double> door, vterm;
  for (int i = 0; i < runs; ++i) {
    door.push_back(DoorRun(art));
    vterm.push_back(VtermRun(art));
  }
  // The size is asked for in units of 2^20 bytes but reported in units of 10^6: the default 64
  // gives 67.1 MB, so a median of 0.5 s prints as 134.2.
  const double mb = static_cast<double>(art.size()) / 1e6;
  std::printf("%.1f %.1f\n", mb / perf::Median(door), mb / perf::Median(vterm));
  std::filesystem::remove_all(board);
  return 0;
}
