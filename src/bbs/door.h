// The door's program-wide values, which every subsystem reads: the board's records in memory,
// the door's heap blocks, the per-call state and the screen's two heights. Start-up and the ends
// of a run are in door/startup.h, the reset of every subsystem in door/reset.h.
#pragma once

#include <cstdint>

#include "bbs/records.h"
#include "platform/files.h"
#include "platform/pstring.h"

// The node numbers a board may have.
constexpr int kLowestNode = 1;
constexpr int kHighestNode = 225;

// The board's records and the door's blocks are read by name in every subsystem (Config.BaudRate,
// DoorRec.UserName, ...), so they stay plain program-wide values rather than members of a state
// struct; ResetProgramValues is their reset.
extern BbsConfig Config;    // CONFIG.<node>
extern DoorRecord DoorRec;  // VELDOOR.<node> (or SXDOOR.<node>)
extern uint8_t CommandNode;
extern bool QuickStart;
extern DoorBlock* DoorBlockPtr;
extern platform::TextFile CaptureFile;
extern uint8_t* ScreenCopy;  // the local screen copy, or nullptr
// A copy of the local screen on the heap: up to 10,000 bytes of cells (two bytes each: 50 rows of
// 80 take 8,000, 60 rows 9,600; a taller screen is cut there), then the cursor's column and row.
constexpr size_t kScreenBlockBytes = 10002;

// The door's per-call state; valid between start-up and the end of the run.
DoorState& State();

// The values above back to their start (ResetDoor's first step): the records cleared, the heap
// blocks forgotten, the capture file closed.
void ResetProgramValues();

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

// Config and DoorRec from the node's files (records.cpp): LoadBbsConfig returns the DOS error
// of reading CONFIG.<node>, 0 when it was read.
uint8_t LoadBbsConfig();
void LoadDoorRecord();
