// The frame of every door run: the board's records in memory, the door's heap blocks, start-up,
// the normal end and the orderly early end.
#pragma once

#include <cstdint>

#include "bbs/records.h"
#include "platform/files.h"
#include "platform/pstring.h"

// The node numbers a board may have.
constexpr int kLowestNode = 1;
constexpr int kHighestNode = 225;

extern BbsConfig Config;    // CONFIG.<node>
extern DoorRecord DoorRec;  // VELDOOR.<node> (or SXDOOR.<node>)
extern uint8_t CommandNode;
extern bool QuickStart;
extern DoorBlock* DoorBlockPtr;
extern platform::TextFile CaptureFile;
extern uint8_t* ScreenCopy;  // the local screen copy, or nullptr
// A copy of the local screen on the heap: 50 rows of 80 cells, and the cursor's column and row.
constexpr size_t kScreenBlockBytes = 10002;

// The door's per-call state; valid between start-up and the end of the run.
DoorState& State();

// The local screen's width in columns, whatever its height.
constexpr int kScreenColumns = 80;

// The local screen's two heights: 25 rows (the board's Lines25 flag) and 50 rows (Lines50).
constexpr uint8_t kScreenRowsNormal = 25;
constexpr uint8_t kScreenRowsTall = 50;
// The height the board's flags choose: 25 rows with Lines25, 50 rows without.
uint8_t ConfiguredScreenRows();
// One of the two heights for the rest of the call: the flags Lines25 and Lines50 and the door's
// screen rows together.
void SetScreenRows(uint8_t rows);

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
