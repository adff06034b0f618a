#include "platform/devices/video_model.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/console.h"
#include "platform/memory.h"

namespace platform::internal {
namespace {

VideoAdapter adapter;
uint8_t colour_buffer[kVideoMemoryBytes];
uint8_t mono_buffer[kVideoMemoryBytes];
uint8_t keyboard_flags[2];
// Whether the text buffers have been handed out or written since the program started; until
// then they are the zeros the program was loaded with, and clearing them would only bring in
// their pages (the mono buffer's are then never touched on a colour screen).
bool buffers_touched = false;

bool IsMonoMode(int mode) {
  constexpr int kModeHercules = 7;
  int base = mode & 0xFF;
  return base == kModeMono || base == kModeHercules;
}

size_t Offset(int x, int y) {
  return (static_cast<size_t>(y - 1) * kColumns + static_cast<size_t>(x - 1)) * kBytesPerCell;
}

bool OnScreen(int x, int y) { return x >= 1 && x <= kColumns && y >= 1 && y <= adapter.rows; }

}  // namespace

VideoAdapter& VideoState() { return adapter; }

void PowerOnVideo(bool font8x8) {
  adapter = VideoAdapter{};
  if (buffers_touched) {
    std::memset(colour_buffer, 0, sizeof colour_buffer);
    std::memset(mono_buffer, 0, sizeof mono_buffer);
  }
  std::memset(keyboard_flags, 0, sizeof keyboard_flags);
  SetVideoMode(kModeColour + (font8x8 ? kModeFont8x8 : 0));
}

void SetVideoMode(int mode) {
  adapter.mode = mode;
  adapter.rows = (mode & kModeFont8x8) ? kRowsFont8x8 : kRowsNormal;
  adapter.win_x1 = 1;
  adapter.win_y1 = 1;
  adapter.win_x2 = kColumns;
  adapter.win_y2 = adapter.rows;
  adapter.cursor_x = 1;
  adapter.cursor_y = 1;
  adapter.attr = kNormalAttr;
  adapter.cursor_shape = kCursorNormalShape;
  // A mode set clears the whole text buffer of the mode, not only the rows it shows: one block
  // copy of a buffer of blank cells, made once.
  static const auto blank = [] {
    std::array<uint8_t, kVideoMemoryBytes> cells{};
    for (size_t i = 0; i < cells.size(); i += kBytesPerCell) {
      cells[i] = kBlank;
      cells[i + 1] = kNormalAttr;
    }
    return cells;
  }();
  std::memcpy(ActiveVideoBuffer(), blank.data(), blank.size());
}

uint8_t* VideoBuffer(uint16_t segment) {
  buffers_touched = true;
  return segment == kMonoSegment ? mono_buffer : colour_buffer;
}

uint16_t ActiveVideoSegment() { return IsMonoMode(adapter.mode) ? kMonoSegment : kColourSegment; }

uint8_t* ActiveVideoBuffer() { return VideoBuffer(ActiveVideoSegment()); }

bool CursorVisible() { return ((adapter.cursor_shape >> 8) & kCursorOffBit) == 0; }

void PutCell(int x, int y, uint8_t ch, uint8_t attr) {
  if (!OnScreen(x, y)) return;
  uint8_t* cell = ActiveVideoBuffer() + Offset(x, y);
  cell[0] = ch;
  cell[1] = attr;
}

uint8_t CellChar(int x, int y) { return OnScreen(x, y) ? ActiveVideoBuffer()[Offset(x, y)] : 0; }

uint8_t CellAttr(int x, int y) { return OnScreen(x, y) ? ActiveVideoBuffer()[Offset(x, y) + 1] : 0; }

void FillCells(int x1, int y1, int x2, int y2, uint8_t attr) {
  // Only the cells on the screen are filled; each row of them is one run of memory.
  x1 = std::max(x1, 1);
  y1 = std::max(y1, 1);
  x2 = std::min(x2, kColumns);
  y2 = std::min(y2, adapter.rows);
  if (x1 > x2 || y1 > y2) return;
  uint8_t* mem = ActiveVideoBuffer();
  for (int y = y1; y <= y2; ++y) {
    uint8_t* cell = mem + Offset(x1, y);
    for (int x = x1; x <= x2; ++x, cell += kBytesPerCell) {
      cell[0] = kBlank;
      cell[1] = attr;
    }
  }
}

void ScrollCellsUp(int x1, int y1, int x2, int y2, uint8_t attr) {
  if (x1 > x2 || y1 > y2) return;
  uint8_t* mem = ActiveVideoBuffer();
  size_t width_bytes = static_cast<size_t>(x2 - x1 + 1) * kBytesPerCell;
  for (int y = y1; y < y2; ++y) std::memmove(mem + Offset(x1, y), mem + Offset(x1, y + 1), width_bytes);
  FillCells(x1, y2, x2, y2, attr);
}

}  // namespace platform::internal

namespace platform {

uint8_t* VideoMemory(uint16_t segment) { return internal::VideoBuffer(segment); }
uint8_t& KeyboardFlags() { return internal::keyboard_flags[0]; }
uint8_t& KeyboardFlags2() { return internal::keyboard_flags[1]; }

}  // namespace platform
