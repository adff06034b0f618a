// INT 10h, the video BIOS, over the video model: the services the door uses for its status
// line, cursor, blink bit, border and screen blanker, and the few that go with them.
#include "platform/console.h"
#include "platform/devices/video_model.h"
#include "platform/machine/seams.h"

namespace platform::internal {
namespace {

constexpr uint8_t kSetMode = 0x00;
constexpr uint8_t kSetCursorShape = 0x01;
constexpr uint8_t kSetCursorPosition = 0x02;
constexpr uint8_t kGetCursorPosition = 0x03;
constexpr uint8_t kWriteCharAttr = 0x09;
constexpr uint8_t kWriteChar = 0x0A;
constexpr uint8_t kGetMode = 0x0F;
constexpr uint8_t kPaletteServices = 0x10;
constexpr uint8_t kSetBorder = 0x01;
constexpr uint8_t kSetBlink = 0x03;
constexpr uint8_t kAlternateSelect = 0x12;
constexpr uint8_t kRefreshControl = 0x36;
constexpr uint8_t kRefreshOff = 0x01;
constexpr uint8_t kFunctionSupported = 0x12;

// AH=09h and 0Ah write count cells from the cursor on, row after row, and leave the cursor; 0Ah
// keeps each cell's attribute. The status line is written one cell a call: the buffer is looked
// up once, not for every cell.
void WriteCells(uint8_t ch, const uint8_t* attr, int count) {
  const VideoAdapter& a = VideoState();
  int x = a.cursor_x;
  int y = a.cursor_y;
  uint8_t* const memory = ActiveVideoBuffer();
  for (int i = 0; i < count && y <= a.rows; ++i) {
    if (x >= 1 && x <= kColumns && y >= 1) {
      uint8_t* cell = memory + (static_cast<size_t>(y - 1) * kColumns + static_cast<size_t>(x - 1)) * kBytesPerCell;
      cell[0] = ch;
      if (attr) cell[1] = *attr;
    }
    if (++x > kColumns) {
      x = 1;
      ++y;
    }
  }
}

}  // namespace

void VideoBios(Registers& regs) {
  VideoAdapter& a = VideoState();
  switch (regs.ah()) {
    case kSetMode:
      SetVideoMode(regs.al() & 0x7F);
      break;
    case kSetCursorShape:
      a.cursor_shape = regs.cx;
      break;
    case kSetCursorPosition: {
      int x = (regs.dx & 0xFF) + 1;
      int y = (regs.dx >> 8) + 1;
      if (x <= kColumns && y <= a.rows) {
        a.cursor_x = x;
        a.cursor_y = y;
      }
      break;
    }
    case kGetCursorPosition:
      regs.dx = static_cast<uint16_t>(((a.cursor_y - 1) << 8) | (a.cursor_x - 1));
      regs.cx = a.cursor_shape;
      break;
    case kWriteCharAttr: {
      uint8_t attr = regs.bl();
      WriteCells(regs.al(), &attr, regs.cx);
      break;
    }
    case kWriteChar:
      WriteCells(regs.al(), nullptr, regs.cx);
      break;
    case kGetMode:
      regs.set_al(static_cast<uint8_t>(a.mode & 0xFF));
      regs.set_ah(kColumns);
      regs.set_bh(0);
      break;
    case kPaletteServices:
      if (regs.al() == kSetBorder) a.border = regs.bh();
      if (regs.al() == kSetBlink) a.blink_enabled = regs.bl() != 0;
      break;
    case kAlternateSelect:
      if (regs.bl() == kRefreshControl) {
        a.refresh_on = regs.al() != kRefreshOff;
        regs.set_al(kFunctionSupported);
      }
      break;
    default:
      break;  // services the door does not use leave the registers alone
  }
}

}  // namespace platform::internal
