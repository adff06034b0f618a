// Arbitrary bytes as a board screen: the door shows them with code expansion (with the capture
// and without) and raw, to the local screen and the capture file, without reading out of bounds
// or losing its paging state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bbs/door.h"
#include "fuzz_door.h"
#include "output/pipeline.h"
#include "output/text_display.h"
#include "platform/console.h"
#include "platform/testing.h"

namespace {

fuzzdoor::Door& TheDoor() {
  static fuzzdoor::Door door("fuzz-display", [](fuzzdoor::Door& d) {
    DoorRecord caller = yaktest::LocalCaller("Fuzz Caller");
    caller.ScreenLines = 200;  // no page prompt: nobody answers it here
    caller.CaptureOn = 1;
    fuzzdoor::WriteLocalNode(d, yaktest::LocalNodeConfig(), caller);
  });
  return door;
}

// Every pause the screen can ask for (the pause character, the pause code) gets its key at once.
size_t PausesAtMost(const uint8_t* data, size_t size) {
  size_t n = 0;
  for (size_t i = 0; i < size; ++i) n += data[i] == 1 || data[i] == '@';
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzdoor::Door& door = TheDoor();
  door.Write("SCREEN.ANS", data, size);
  const int code = door.Run([&] {
    // The capture file would grow without end over a fuzzing run: it starts anew once it has
    // grown.
    std::error_code error;
    const std::uintmax_t captured = std::filesystem::file_size(door.HostPath("VELCAP.1"), error);
    if (error || captured > (1u << 20)) {
      CloseCaptureFile();
      door.Remove("VELCAP.1");
      OpenCaptureFile();
    }
    State().PauseEnabled = 0;
    State().StopDisplay = 0;
    State().LineCount = 1;
    // Each showing starts at the top of the door window, as after the clear a board screen
    // usually begins with: the screens shown before would only scroll away line by line.
    platform::GotoXY(1, 1);
    platform::testing::PushKeys(std::string(2 * PausesAtMost(data, size) + 1, '\r'));
    if (!ShowTextFile("C:\\SCREEN")) std::abort();
    if (State().PauseEnabled != 1 || State().StopDisplay != 0) std::abort();
    // Without the capture, pieces of colour codes are expanded straight from the file's bytes.
    DoorRec.CaptureOn = 0;
    State().PauseEnabled = 0;
    State().LineCount = 1;
    platform::GotoXY(1, 1);
    fuzzdoor::DrainKeys();
    platform::testing::PushKeys(std::string(2 * PausesAtMost(data, size) + 1, '\r'));
    if (!ShowTextFile("C:\\SCREEN")) std::abort();
    if (State().PauseEnabled != 1 || State().StopDisplay != 0) std::abort();
    DoorRec.CaptureOn = 1;
    State().PauseEnabled = 0;
    platform::GotoXY(1, 1);
    if (!ShowRawTextFile("C:\\SCREEN")) std::abort();
    if (State().PauseEnabled != 1) std::abort();
    fuzzdoor::DrainKeys();
  });
  // The screen's own codes may hang up or end nothing else; a close would be a finding.
  if (code != -1) std::abort();
  return 0;
}
