// Program-wide door values: the board's records in memory, the door's heap blocks and the one
// reset that puts all of them, and the other subsystems' state, back to the start.
#include "bbs/door.h"

#include "chat/chat.h"
#include "comm/uart_driver.h"
#include "console/keys.h"
#include "output/ansi_local.h"

BbsConfig Config{};
DoorRecord DoorRec{};
uint8_t CommandNode = 0;
bool QuickStart = false;
DoorBlock* DoorBlockPtr = nullptr;
platform::TextFile CaptureFile;
uint8_t* ScreenCopy = nullptr;

namespace {
// What State() gives while no door run owns a DoorState block (before start-up and after the
// blocks are freed), so that a stray reader never follows a null pointer.
DoorState idle_state;
}  // namespace

DoorState& State() {
  if (DoorBlockPtr != nullptr && DoorBlockPtr->State != nullptr) return *DoorBlockPtr->State;
  return idle_state;
}

void ResetDoor() {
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
  ResetStartUp();
  ResetAnsiLocal();
  ResetKeys();
  ResetChat();
  UartReset();
}
