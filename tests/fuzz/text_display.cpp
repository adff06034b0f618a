// Arbitrary bytes as a board screen: the door shows them with code expansion and raw, to the
// local screen and the capture file, without reading out of bounds or losing its paging state.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bbs/door.h"
#include "output/text_display.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "support/scratch_board.h"

namespace {

std::string board;

void WriteHost(const std::string& name, const void* data, size_t size) {
  yaktest::WriteBoardFile(board, name, data, size);
}

void BootBoard() {
  board = yaktest::MakeScratchBoard("fuzz-display");
  BbsConfig config = yaktest::LocalNodeConfig();
  WriteHost("CONFIG.1", &config, sizeof config);
  DoorRecord door = yaktest::LocalCaller("Fuzz Caller");
  door.ScreenLines = 200;  // no page prompt: nobody answers it here
  door.CaptureOn = 1;
  WriteHost("VELDOOR.1", &door, sizeof door);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool booted = false;
  if (!booted) {
    BootBoard();
    booted = true;
  }
  yaktest::BootLocalMachine();
  WriteHost("SCREEN.ANS", data, size);
  // The capture file would grow without end over a fuzzing run.
  std::remove((board + "/VELCAP.1").c_str());

  int code = platform::RunHalting({"1"}, [] {
    DoorStartUp();
    if (!ShowTextFile("C:\\SCREEN")) std::abort();
    if (State().PauseEnabled != 1 || State().StopDisplay != 0) std::abort();
    State().PauseEnabled = 0;
    if (!ShowRawTextFile("C:\\SCREEN")) std::abort();
    if (State().PauseEnabled != 1) std::abort();
    DoorShutdown();
  });
  if (code != 0) std::abort();
  return 0;
}
