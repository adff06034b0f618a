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

namespace {

std::string board;

void WriteHost(const std::string& name, const void* data, size_t size) {
  FILE* f = std::fopen((board + "/" + name).c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

void BootBoard() {
  char dir[] = "/tmp/fuzz-display-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  board = dir;
  setenv("DOOR_DRIVES", ("C=" + board).c_str(), 1);
  setenv("VELTOR", "C:\\", 1);
  BbsConfig config{};
  config.TextDir = "C:\\";
  config.NodeDir = "C:\\";
  config.LogDir = "C:\\";
  config.Lines25 = 1;
  WriteHost("CONFIG.1", &config, sizeof config);
  DoorRecord door{};
  door.UserName = "Fuzz Caller";
  door.NodeNumber = 1;
  door.Emulation = "ANS";
  door.ScreenLines = 200;  // no page prompt: nobody answers it here
  door.TimeOn = "10:00:00";
  door.TimeLeft = 3600;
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
  platform::testing::TestMachineConfig machine;
  machine.caller_on_com1 = false;
  platform::testing::BootTestMachine(machine);
  ResetDoor();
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
