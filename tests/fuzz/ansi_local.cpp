// Fuzz target: the local ANSI emulator on any byte stream, with and without the status line,
// on the console model, in writes of a size the input chooses. Sequences may be cut anywhere;
// nothing may reach outside the screen.
#include <algorithm>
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
  // The stream in writes of one size, taken from its last byte: 1 byte at a time, pieces of a
  // line, or the whole of it, so that sequences, runs and scrolls held within one write are cut
  // at every place.
  const size_t piece = data[size - 1] == 0 ? size : 1 + data[size - 1] % 128u;
  for (size_t at = 1; at < size; at += piece) AnsiLocalWrite(data + at, std::min(piece, size - at));
  LocalPrint(PString(reinterpret_cast<const char*>(data + 1), size - 1 > 255 ? 255 : size - 1));
  return 0;
}
