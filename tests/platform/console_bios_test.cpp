// INT 10h over the console model: write character and attribute, cursor position and shape,
// blink bit, border and the refresh switch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/devices/video_model.h"
#include "platform/machine/seams.h"
#include "platform/memory.h"
#include "platform/testing.h"

namespace {

using namespace platform;
using platform::testing::CursorX;
using platform::testing::CursorY;
using platform::testing::ScreenAttr;
using platform::testing::ScreenChar;
using platform::testing::ScreenRow;

Registers Call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Registers r{};
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  internal::VideoBios(r);
  return r;
}

class VideoBios : public ::testing::Test {
 protected:
  void SetUp() override { internal::BootTestConsole(25); }
  void TearDown() override { internal::PowerOffConsole(); }
};

TEST_F(VideoBios, WriteCharAttrWritesCountCellsWithoutMovingTheCursor) {
  GotoXY(5, 2);
  SetTextAttr(0x07);
  Call(0x0900 | 'Q', 0x004E, 3);
  EXPECT_EQ(ScreenRow(2).substr(3, 5), " QQQ ");
  EXPECT_EQ(ScreenAttr(5, 2), 0x4E);
  EXPECT_EQ(ScreenAttr(7, 2), 0x4E);
  EXPECT_EQ(ScreenAttr(8, 2), 0x07);
  EXPECT_EQ(CursorX(), 5);
  EXPECT_EQ(CursorY(), 2);
  EXPECT_EQ(TextAttr(), 0x07);  // the console's own attribute is not touched
  // A count running past the row's end continues on the next row; it stops at the screen's end.
  GotoXY(79, 25);
  Call(0x0900 | '#', 0x0070, 10);
  EXPECT_EQ(ScreenRow(25).substr(78), "##");
  EXPECT_EQ(ScreenChar(1, 1), ' ');
  // AH=0Ah writes the characters and keeps each cell's attribute, across the row's end too.
  GotoXY(79, 1);
  Call(0x0900 | 'a', 0x001E, 1);
  GotoXY(1, 2);
  Call(0x0900 | 'b', 0x002F, 1);
  GotoXY(79, 1);
  Call(0x0A00 | 'z', 0x0070, 3);
  EXPECT_EQ(ScreenRow(1).substr(78), "zz");
  EXPECT_EQ(ScreenChar(1, 2), 'z');
  EXPECT_EQ(ScreenChar(2, 2), ' ');
  EXPECT_EQ(ScreenAttr(79, 1), 0x1E);
  EXPECT_EQ(ScreenAttr(80, 1), 0x07);
  EXPECT_EQ(ScreenAttr(1, 2), 0x2F);
}

TEST_F(VideoBios, StatusStyleWritesLandOnTheLastColumnAtTheRightEdge) {
  // One cell per call, then a cursor move one column right: at the window's edge the move is
  // refused, so the rest of a long text lands on column 80.
  Window(1, 1, 80, 25);
  GotoXY(78, 1);
  for (char c : std::string("abcde")) {
    Call(static_cast<uint16_t>(0x0900 | static_cast<uint8_t>(c)), 0x001F, 1);
    GotoXY(WhereX() + 1, WhereY());
  }
  EXPECT_EQ(ScreenRow(1).substr(77), "abe");
  EXPECT_EQ(ScreenAttr(80, 1), 0x1F);
  EXPECT_EQ(CursorX(), 80);
  EXPECT_EQ(ScreenChar(1, 2), ' ');  // nothing wrapped or scrolled
}

TEST_F(VideoBios, CursorShapeAndPosition) {
  EXPECT_TRUE(internal::CursorVisible());
  Call(0x0100, 0, 0x2607);
  EXPECT_FALSE(internal::CursorVisible());
  Registers r = Call(0x0300);
  EXPECT_EQ(r.cx, 0x2607);
  Call(0x0100, 0, 0x0506);
  EXPECT_TRUE(internal::CursorVisible());

  Call(0x0200, 0, 0, 0x0409);  // row 4, column 9 counted from 0
  EXPECT_EQ(CursorX(), 10);
  EXPECT_EQ(CursorY(), 5);
  r = Call(0x0300);
  EXPECT_EQ(r.dx, 0x0409);
  EXPECT_EQ(r.cx, 0x0506);
  Call(0x0200, 0, 0, 0x1900);  // row 25 counted from 0 does not exist in 25-row mode
  EXPECT_EQ(CursorY(), 5);
  // A text mode set brings the normal visible cursor back.
  Call(0x0100, 0, 0x2607);
  TextMode(kModeColour);
  EXPECT_TRUE(internal::CursorVisible());
}

TEST_F(VideoBios, BlinkBorderAndRefresh) {
  WriteText("keep");
  uint8_t before[4000];
  std::memcpy(before, VideoMemory(kColourSegment), sizeof before);

  Call(0x1003, 0x0000);
  EXPECT_FALSE(internal::VideoState().blink_enabled);
  Call(0x1003, 0x0001);
  EXPECT_TRUE(internal::VideoState().blink_enabled);

  Call(0x1001, 0x0400);
  EXPECT_EQ(internal::VideoState().border, 4);
  Call(0x1001, 0xFF00);
  EXPECT_EQ(internal::VideoState().border, 255);

  Registers r = Call(0x1201, 0x0036);
  EXPECT_FALSE(internal::VideoState().refresh_on);
  EXPECT_EQ(r.al(), 0x12);  // supported
  Call(0x1200, 0x0036);
  EXPECT_TRUE(internal::VideoState().refresh_on);
  Call(0x1201, 0x0010);  // another alternate-select service leaves the refresh alone
  EXPECT_TRUE(internal::VideoState().refresh_on);

  // None of these touch video memory or the cursor.
  EXPECT_EQ(std::memcmp(before, VideoMemory(kColourSegment), sizeof before), 0);
  EXPECT_EQ(CursorX(), 5);
}

TEST_F(VideoBios, GetModeReportsTheModeAndColumns) {
  TextMode(kModeMono);
  Registers r = Call(0x0F00);
  EXPECT_EQ(r.al(), kModeMono);
  EXPECT_EQ(r.ah(), 80);
}

}  // namespace
