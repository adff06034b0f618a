// The text-mode video adapter behind the console: the two text buffers (B800h colour, B000h
// mono), the current mode, the CRT window and attribute, the hardware cursor and the few
// adapter settings the video BIOS can change (cursor shape, blink bit, border, refresh).
// The console operations and the video BIOS both work on this one model; the presenter and the
// screen dump read it.
#pragma once

#include <cstdint>

namespace platform::internal {

constexpr int kColumns = 80;
constexpr int kRowsNormal = 25;
constexpr int kRowsFont8x8 = 50;
constexpr int kBytesPerCell = 2;
constexpr uint8_t kNormalAttr = 0x07;
constexpr uint8_t kBlank = ' ';
constexpr uint8_t kAttrBlinkBit = 0x80;
// Cursor shape as the CRT controller's start and end scan lines (CH, CL); bit 5 of the start
// register switches the cursor off.
constexpr uint16_t kCursorNormalShape = 0x0607;
constexpr uint8_t kCursorOffBit = 0x20;

struct VideoAdapter {
  int mode = 3;
  int rows = kRowsNormal;
  // The CRT window in screen coordinates, 1-based and inclusive.
  int win_x1 = 1, win_y1 = 1, win_x2 = kColumns, win_y2 = kRowsNormal;
  // The hardware cursor in screen coordinates, 1-based.
  int cursor_x = 1, cursor_y = 1;
  uint8_t attr = kNormalAttr;
  uint16_t cursor_shape = kCursorNormalShape;
  bool blink_enabled = true;  // attribute bit 7 blinks (true) or brightens the background
  uint8_t border = 0;
  bool refresh_on = true;
  int bells = 0;  // BEL characters and tones started, for the presenter and the tests
};

VideoAdapter& VideoState();

// Clears both buffers and the BIOS data, then sets the start mode (colour, 50 rows when
// font8x8 is set).
void PowerOnVideo(bool font8x8);

// Sets a text mode: the buffer of the mode is cleared, the window becomes the whole screen, the
// attribute normal, the cursor goes home with its normal shape.
void SetVideoMode(int mode);

// The whole text buffer of segment (32 KB), to read and write anywhere.
uint8_t* VideoBuffer(uint16_t segment);
// The buffer of the current mode, for the rows the mode shows (past them it may not be written out yet).
uint8_t* ActiveVideoBuffer();
uint16_t ActiveVideoSegment();

bool CursorVisible();

// Cells in screen coordinates (1-based). Positions outside the screen are ignored or read as 0.
void PutCell(int x, int y, uint8_t ch, uint8_t attr);
uint8_t CellChar(int x, int y);
uint8_t CellAttr(int x, int y);
// Fills a rectangle (inclusive, screen coordinates) with blanks in attr.
void FillCells(int x1, int y1, int x2, int y2, uint8_t attr);
// Scrolls a rectangle up by one row; the new bottom row is blank in attr.
void ScrollCellsUp(int x1, int y1, int x2, int y2, uint8_t attr);

}  // namespace platform::internal
