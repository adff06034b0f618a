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
  return Config.TextDir.Get() + "\\STRS" + IntToStr(DoorRec.Language, 0) + "." + IntToStr(CommandNode, 0);
}

// Empties the entries from n on (every one the table did not give).
void EmptyEntriesFrom(int n) {
  for (; n <= kEntries; ++n)
    if (uint8_t* entry = EntryAddress(n)) std::memset(entry, 0, kEntryBytes);
}

}  // namespace

uint8_t LoadStringBase() {
  // Every entry is empty until the table says otherwise: the entries the table gives are read
  // straight into the blocks, and only those it does not give are emptied, so that no page of
  // the 50 KB is written twice at start-up.
  platform::RecordFile table(kEntryBytes);
  table.Assign(TableName());
  if (int error = table.Reset(); error != 0) {
    EmptyEntriesFrom(1);
    return static_cast<uint8_t>(error);
  }

  // Each block's entries are read straight into it.
  int error = 0;
  int failed_entry = 0;
  for (const StringBlock& block : kBlocks) {
    const int count = block.last - block.first + 1;
    int whole = 0;
    if (uint8_t* entries = EntryAddress(block.first)) {
      error = table.ReadInPlace(entries, count, whole);
    } else {
      uint8_t record[kEntryBytes];
      while (whole < count && (error = table.Read(record)) == 0) ++whole;
    }
    if (error != 0) {
      failed_entry = block.first + whole;
      break;
    }
  }
  // A part of a record is no entry: it stays empty, as do the entries after it.
  if (error != 0) EmptyEntriesFrom(failed_entry);
  uint8_t result = kResultComplete;
  if (error != 0) {
    // The prompts and messages of the first 150 entries are required: a table without them
    // is not one the door can run with.
    if (failed_entry <= kLastRequiredEntry) {
      table.Close();
      platform::RunError(error, table.Name());
    }
    result = kResultShortTable;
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

PString LanguageText(const char* name) { return Config.LanguageDir(DoorRec.Language) + "\\" + name; }
