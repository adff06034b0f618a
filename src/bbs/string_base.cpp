// The node's string table: 200 texts of the caller's language, loaded once at start-up into the
// four heap blocks of the door block and fetched by number.
#include "bbs/string_base.h"

#include <cstdint>
#include <cstring>

#include "bbs/door.h"
#include "platform/files.h"
#include "platform/process.h"
#include "text/text.h"

namespace {

constexpr int kEntryBytes = 256;  // one PString[255] per record
constexpr int kEntries = 200;
constexpr int kLastRequiredEntry = 150;  // a table shorter than this is not a table
constexpr uint8_t kResultComplete = 0;
constexpr uint8_t kResultShortTable = 1;

// The four blocks and the first entry each holds.
struct StringBlock {
  uint8_t* DoorBlock::*slot;
  int first;
  int last;
};
constexpr StringBlock kBlocks[] = {
    {&DoorBlock::StringsA, 1, 50},
    {&DoorBlock::StringsB, 51, 99},
    {&DoorBlock::StringsC, 100, 150},
    {&DoorBlock::StringsD, 151, 200},
};

// Where entry n (1..200) lies, or nullptr before start-up has made the blocks.
uint8_t* EntryAddress(int n) {
  if (DoorBlockPtr == nullptr) return nullptr;
  for (const StringBlock& block : kBlocks) {
    if (n >= block.first && n <= block.last) {
      uint8_t* base = DoorBlockPtr->*block.slot;
      return base ? base + (n - block.first) * kEntryBytes : nullptr;
    }
  }
  return nullptr;
}

PString TableName() {
  return Config.TextDir.Get() + "\\STRS" + IntToStr(DoorRec.Language, 0) + "." +
         IntToStr(CommandNode, 0);
}

}  // namespace

uint8_t LoadStringBase() {
  // Every entry is empty until the table says otherwise.
  for (int n = 1; n <= kEntries; ++n)
    if (uint8_t* entry = EntryAddress(n)) std::memset(entry, 0, kEntryBytes);

  platform::RecordFile table(kEntryBytes);
  table.Assign(TableName());
  if (int error = table.Reset(); error != 0) return static_cast<uint8_t>(error);

  uint8_t result = kResultComplete;
  uint8_t record[kEntryBytes];
  for (int n = 1; n <= kEntries; ++n) {
    int error = table.Read(record);
    if (error != 0) {
      // The prompts and messages of the first 150 entries are required: a table without them
      // is not one the door can run with.
      if (n <= kLastRequiredEntry) {
        table.Close();
        platform::RunError(error, table.Name());
      }
      result = kResultShortTable;
      break;
    }
    if (uint8_t* entry = EntryAddress(n)) std::memcpy(entry, record, kEntryBytes);
  }
  table.Close();
  return result;
}

PString StringBaseText(int n) {
  if (n < 1 || n > kEntries) return "STRINGBASE ERROR! INDEX OUT OF RANGE!";
  const uint8_t* entry = EntryAddress(n);
  if (entry == nullptr) return PString();
  return PString(reinterpret_cast<const char*>(entry + 1), entry[0]);
}
