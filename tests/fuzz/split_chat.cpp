// Arbitrary typing in the split-screen chat: the sysop's keys (extended ones included) and the
// caller's bytes, in whatever order they come; both halves wrap and scroll inside their rows,
// and the chat always ends at the sysop's ESC.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bbs/door.h"
#include "chat/chat.h"
#include "comm/port.h"
#include "fuzz_door.h"
#include "output/pipeline.h"
#include "platform/testing.h"

namespace {

platform::testing::TestMachineConfig WithCaller() {
  platform::testing::TestMachineConfig machine;
  machine.caller_on_com1 = true;
  return machine;
}

// A small frame: the chat draws its halves and names over whatever the screen holds.
const std::string kFrame = "@X1F Split-screen chat with @USERNAME@ @X07";

fuzzdoor::Door& TheDoor() {
  static fuzzdoor::Door door(
      "fuzz-split",
      [](fuzzdoor::Door& d) {
        BbsConfig config = yaktest::LocalNodeConfig();
        config.BaudRate = 38400;
        config.CommDriver = 2;
        config.ComPort = 1;
        config.SysopName = "The @X1FSysop@CLS@";
        // The board's frame, in a language directory of its own as on a real board: the chat
        // shows it at its start and at every Alt-R. (Without it, every showing would look for
        // each of its variants through the whole directory.)
        config.LanguageDirs[0] = "C:\\LANG";
        std::filesystem::create_directory(d.HostPath("LANG"));
        d.Write("LANG/SPLIT.PCB", kFrame);
        DoorRecord caller = yaktest::LocalCaller("Fuzz @HANGUP@ Caller");
        fuzzdoor::WriteLocalNode(d, config, caller);
      },
      WithCaller());
  return door;
}

// The sysop's extended keys that act in the chat (the local file view waits for a typed name,
// so it is left out) and a few that do nothing there.
const char* const kExtendedKeys[] = {"{Alt-R}", "{Alt-Q}", "{F2}", "{Alt-H}", "{Up}", "{Tab}", "{F10}"};

// Each of these keys redraws the frame or the status line, and a chat sees all they do in a
// few of them.
constexpr int kMostSysopKeys = 8;

// The caller's bytes as they are, but for the CRs past the first fuzzdoor::kMostEnters, which
// come as spaces: each CR at a half's foot reprints the whole half, and a few such scrolls show
// all there is to see.
std::string CallerBytes(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  int enters = 0;
  for (char& c : bytes)
    if (c == '\r' && ++enters > fuzzdoor::kMostEnters) c = ' ';
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte cuts the rest: the sysop's keys first, the caller's bytes after.
  const size_t cut = 1 + (size - 1) * data[0] / 256;
  fuzzdoor::Door& door = TheDoor();
  const int code = door.Run([&] {
    State().PauseEnabled = 0;
    platform::testing::CallerType(1, CallerBytes(data + cut, size - cut));
    platform::testing::PushKeys(
        fuzzdoor::KeyNames(data + 1, cut - 1, kExtendedKeys, std::size(kExtendedKeys), kMostSysopKeys) + "{Esc}");
    SplitChat();
    fuzzdoor::DrainKeys();
    while (PortCharReady()) PortReadChar();
    platform::testing::CallerReceived(1);
    if (DoorRec.CaptureOn) {
      DoorRec.CaptureOn = 0;
      CloseCaptureFile();
    }
    door.Remove("VELCAP.1");
    fuzzdoor::ForgetChat(door);
  });
  // The sysop's keys here end nothing but the chat.
  fuzzdoor::ExpectStillRunning(code);
  return 0;
}
