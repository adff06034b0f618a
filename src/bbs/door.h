// The frame of every door run: the board's records in memory, the door's heap blocks, start-up,
// the normal end and the orderly early end.
#pragma once

#include <cstdint>

#include "bbs/records.h"
#include "platform/files.h"
#include "platform/pstring.h"

extern BbsConfig Config;   // CONFIG.<node>
extern DoorRecord DoorRec; // VELDOOR.<node> (or SXDOOR.<node>)
extern uint8_t CommandNode;
extern bool QuickStart;
extern DoorBlock* DoorBlockPtr;
extern platform::TextFile CaptureFile;
extern uint8_t* ScreenCopy;  // the local screen copy, or nullptr
// A copy of the local screen on the heap: 50 rows of 80 cells, and the cursor's column and row.
constexpr size_t kScreenBlockBytes = 10002;

// The door's per-call state; valid between start-up and the end of the run.
DoorState& State();

void DoorStartUp();
void DoorShutdown();
[[noreturn]] void CloseDoor(uint8_t code, const PString& reason, bool hang_up);

uint8_t LoadBbsConfig();
void LoadDoorRecord();

// Start-up's banner lines on the local console (also used by the FOSSIL refusal).
void WriteBannerLines();

// Start-up's own values back to the start: no break vectors saved, no close under way, no
// close on a signal.
void ResetStartUp();

// Every program-wide value of the door back to its start, so each test starts from a clean door:
// the board's records, the heap blocks forgotten, and each subsystem's reset.
void ResetDoor();
