// The door's program-wide values: the board's records in memory, the door's heap blocks, the
// per-call state and the screen's two heights.
#include "bbs/door.h"

#include "platform/constant_init.h"

BbsConfig Config{};
DoorRecord DoorRec{};
uint8_t CommandNode = 0;
bool QuickStart = false;
DoorBlock* DoorBlockPtr = nullptr;
YAK_CONSTINIT platform::TextFile CaptureFile;
uint8_t* ScreenCopy = nullptr;

namespace {
// What State() gives while no door run owns a DoorState block (before start-up and after the
// blocks are freed), so that a stray reader never follows a null pointer.
constinit DoorState idle_state;
}  // namespace

DoorState& State() {
  if (DoorBlockPtr != nullptr && DoorBlockPtr->State != nullptr) return *DoorBlockPtr->State;
  return idle_state;
}

void ResetProgramValues() {
  Config = BbsConfig{};
  DoorRec = DoorRecord{};
  CommandNode = 0;
  QuickStart = false;
  // The heap blocks belong to the machine's heap, which a fresh boot empties; they are only
  // forgotten here.
  DoorBlockPtr = nullptr;
  ScreenCopy = nullptr;
  if (CaptureFile.IsOpen()) CaptureFile.Close();
  idle_state = DoorState{};
}

uint8_t ConfiguredScreenRows() { return Config.Lines25 ? kScreenRowsNormal : kScreenRowsTall; }

void SetScreenRows(uint8_t rows) {
  const bool tall = rows == kScreenRowsTall;
  Config.Lines25 = tall ? 0 : 1;
  Config.Lines50 = tall ? 1 : 0;
  State().ScreenRows = tall ? kScreenRowsTall : kScreenRowsNormal;
}
