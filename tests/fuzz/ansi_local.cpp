// Fuzz target: the local ANSI emulator on any byte stream, with and without the status line,
// on the console model. Sequences may be cut anywhere; nothing may reach outside the screen.
#include <cstddef>
#include <cstdint>

#include "bbs/door.h"
#include "door/reset.h"
#include "output/ansi_local.h"
#include "platform/testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool booted = false;
  if (!booted) {
    platform::testing::BootTestMachine();
    booted = true;
  }
  if (size == 0) return 0;
  ResetDoor();
  Config.Lines25 = 1;
  Config.Lines50 = data[0] & 1;
  Config.MonoScreen = (data[0] >> 1) & 1;
  DoorRec.StatusLineShown = (data[0] >> 2) & 1;
  DoorRec.ScreenLines = static_cast<uint8_t>(data[0] >> 3) * 8;
  State().ScreenRows = (data[0] & 1) ? 50 : 25;
  LocalClearScreen();
  for (size_t i = 1; i < size; ++i) AnsiLocalChar(data[i]);
  LocalPrint(PString(reinterpret_cast<const char*>(data + 1), size - 1 > 255 ? 255 : size - 1));
  return 0;
}
