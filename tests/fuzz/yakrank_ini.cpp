// Arbitrary bytes as the report's colour file YAKRANK.INI in the door's current directory: the
// nine slots hold at most ten characters each, and the texts they colour print as the report
// prints them.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bbs/door.h"
#include "fuzz_door.h"
#include "output/pipeline.h"
#include "platform/testing.h"
#include "report/report.h"

namespace {

fuzzdoor::Door& TheDoor() {
  static fuzzdoor::Door door("fuzz-ini", [](fuzzdoor::Door& d) {
    fuzzdoor::WriteLocalNode(d);
    // The file is looked for in the current directory.
    if (chdir(d.board().c_str()) != 0) std::abort();
  });
  return door;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzdoor::Door& door = TheDoor();
  door.Write("YAKRANK.INI", data, size);
  door.Run([&] {
    LoadColours();
    // A slot may hold the pause code: each gets its key.
    platform::testing::PushKeys(std::string(9, '\r'));
    for (int slot = 1; slot <= 9; ++slot) {
      if (ColourSlots[slot].Length() > 10) std::abort();
      Print(ColourSlots[slot] + " # hANDLE   .:[");
    }
    PrintLn("@X00");
    fuzzdoor::DrainKeys();
    State().PauseEnabled = 0;
  });
  return 0;
}
