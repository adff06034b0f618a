// Arbitrary bytes as the chat's replacement table WORDWRAP.CFG: the door reads it as a line chat
// starts and must keep to the table's bounds, and a chat typed against whatever table came out
// must run to its end without reading or writing out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bbs/door.h"
#include "chat/chat.h"
#include "chat/word_wrap_table.h"
#include "fuzz_door.h"
#include "platform/ascii.h"
#include "platform/testing.h"

namespace {

fuzzdoor::Door& TheDoor() {
  static fuzzdoor::Door door("fuzz-wordwrap", [](fuzzdoor::Door& d) {
    BbsConfig config = yaktest::LocalNodeConfig();
    config.LanguageDirs[0] = "C:";
    fuzzdoor::WriteLocalNode(d, config);
  });
  return door;
}

void CheckTable(const ReplacementTable& table) {
  if (table.count < 0 || table.count > kReplacementEntries) std::abort();
  for (int i = 0; i < table.count; ++i) {
    if (table.entries[i].Length() != kReplacementEntryLength) std::abort();
    if (ReplacementKey(table.entries[i]).Length() > kReplacementEntryLength) std::abort();
    if (ReplacementText(table.entries[i]).Length() > kReplacementEntryLength) std::abort();
  }
}

// The letters, words and spaces that tables replace; long replacements make the line wrap.
constexpr const char* kChatKeys = "u brb the _ ab{Bksp}c ";
constexpr size_t kTypedCharacters = 20;

// A replacement may hold the pause character or the pause code; each pause takes a key. The
// sysop's ESCs after the typing answer every pause the table can open and then end the chat, so
// the chat always ends.
size_t PausesAtMost(const uint8_t* data, size_t size) {
  size_t marks = 0;
  for (size_t i = 0; i < size; ++i) marks += data[i] == 1 || data[i] == '@';
  return marks == 0 ? 0 : (marks * kTypedCharacters < 20000 ? marks * kTypedCharacters : 20000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzdoor::Door& door = TheDoor();
  door.Write("WORDWRAP.CFG", data, size);
  const int code = door.Run([&] {
    // As the door is before any chat: paging off, the page count at its start.
    State().PauseEnabled = 0;
    State().LineCount = 1;
    CheckTable(LoadReplacementTable());
    // As key codes: thousands of them are common.
    platform::testing::PushKeys(kChatKeys);
    platform::testing::PushKeyCodes(std::vector<uint8_t>(PausesAtMost(data, size) + 1, ascii::kEsc));
    LineChat(1);
    fuzzdoor::DrainKeys();
    fuzzdoor::ForgetChat(door);
  });
  fuzzdoor::ExpectStillRunning(code);
  return 0;
}
