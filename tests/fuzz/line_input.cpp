// Arbitrary keys into the line editor: the sysop's and the caller's, with backspaces past the
// start, more characters than the line takes and the sysop keys that act during any key wait.
// The line never holds more than asked for and ends at the first Enter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bbs/door.h"
#include "fuzz_door.h"
#include "input/line_input.h"
#include "platform/testing.h"

namespace {

fuzzdoor::Door& TheDoor() {
  static fuzzdoor::Door door("fuzz-input", [](fuzzdoor::Door& d) { fuzzdoor::WriteLocalNode(d); });
  return door;
}

// Sysop keys that act in a key wait and let it go on (the chats, the file view, the keys that
// end the call and those that take time away, which end it when it runs out, are left out).
const char* const kExtendedKeys[] = {"{Alt-1}", "{Alt-9}", "{Alt-0}",    "{Alt-I}",    "{Alt-A}",
                                     "{Alt-C}", "{Alt-S}", "{Up}",       "{Left}",     "{Right}",
                                     "{PgUp}",  "{F10}",   "{Shift-F1}", "{Ctrl-F10}", "{Tab}"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int max_len = data[0];
  fuzzdoor::Door& door = TheDoor();
  const int code = door.Run([&] {
    std::string keys = fuzzdoor::KeyNames(data + 1, size - 1, kExtendedKeys, std::size(kExtendedKeys));
    // Enter is the end of the line; what follows it stays for the next line.
    platform::testing::PushKeys(keys + "{Enter}");
    const PString line = InputLine(max_len);
    if (line.Length() > max_len) std::abort();
    for (int i = 1; i <= line.Length(); ++i)
      if (line.At(i) == 13) std::abort();
    fuzzdoor::DrainKeys();
    DoorRec.StatusLineShown = 1;
  });
  if (code != -1) std::abort();
  return 0;
}
