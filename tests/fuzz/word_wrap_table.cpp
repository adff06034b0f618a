// Arbitrary bytes as the chat's replacement table WORDWRAP.CFG: the door reads it as a line chat
// starts and must keep to the table's bounds, and a chat typed against whatever table came out
// must run to its end without reading or writing out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bbs/door.h"
#include "chat/chat.h"
#include "chat/word_wrap_table.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "support/scratch_board.h"

namespace {

std::string board;

void BootBoard() {
  board = yaktest::MakeScratchBoard("fuzz-wordwrap");
  BbsConfig config = yaktest::LocalNodeConfig();
  yaktest::WriteBoardFile(board, "CONFIG.1", &config, sizeof config);
  DoorRecord door = yaktest::LocalCaller("Fuzz Caller");
  yaktest::WriteBoardFile(board, "VELDOOR.1", &door, sizeof door);
}

void CheckTable(const ReplacementTable& table) {
  if (table.count < 0 || table.count > kReplacementEntries) std::abort();
  for (int i = 0; i < table.count; ++i) {
    if (table.entries[i].Length() != kReplacementEntryLength) std::abort();
    if (ReplacementKey(table.entries[i]).Length() > kReplacementEntryLength) std::abort();
    if (ReplacementText(table.entries[i]).Length() > kReplacementEntryLength) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool booted = false;
  if (!booted) {
    BootBoard();
    booted = true;
  }
  yaktest::BootLocalMachine();
  yaktest::WriteBoardFile(board, "WORDWRAP.CFG", data, size);

  const int code = platform::RunHalting({"1"}, [] {
    DoorStartUp();
    CheckTable(LoadReplacementTable());
    // Enough text to wrap a few times, with the letters and spaces that tables replace.
    std::string keys;
    for (int i = 0; i < 4; ++i) keys += "u brb the quick brown fox jumps over a lazy dog _ ab{Bksp}c ";
    platform::testing::PushKeys(keys + "{Esc}");
    LineChat(1);
    DoorShutdown();
  });
  if (code != 0) std::abort();
  return 0;
}
