// The local console over video memory: windows, cursor, attributes, control characters,
// scrolling, text modes and local key input.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/clock.h"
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

class ConsoleModel : public ::testing::Test {
 protected:
  void SetUp() override { internal::BootTestConsole(25); }
  void TearDown() override { internal::PowerOffConsole(); }

  static void Write(const std::string& s) {
    for (char c : s) WriteChar(static_cast<uint8_t>(c));
  }
  // The first n characters of a screen row.
  static std::string Row(int row, int n = 10) { return ScreenRow(row).substr(0, static_cast<size_t>(n)); }
};

TEST_F(ConsoleModel, BootsBlankInColourModeWithWholeScreenWindow) {
  EXPECT_EQ(LastMode(), kModeColour);
  EXPECT_EQ(ScreenRows(), 25);
  EXPECT_EQ(ScreenRowsAvailable(), 25);
  EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
  EXPECT_EQ(ScreenAttr(80, 25), 7);
  EXPECT_EQ(WindMinX(), 1);
  EXPECT_EQ(WindMaxY(), 25);
  EXPECT_EQ(TextAttr(), 7);
}

TEST_F(ConsoleModel, BootsIn50RowModeWhenTheScreenHasTheRows) {
  internal::BootTestConsole(50);
  EXPECT_EQ(ScreenRows(), 50);
  EXPECT_EQ(LastMode(), kModeColour + kModeFont8x8);
  EXPECT_EQ(WindMaxY(), 50);
  internal::BootTestConsole(30);  // more than 25 but not enough for 50
  EXPECT_EQ(ScreenRows(), 25);
  EXPECT_EQ(ScreenRowsAvailable(), 30);
}

TEST_F(ConsoleModel, WritesGlyphsWithTheCurrentAttributeAndMovesRight) {
  TextColor(14);
  TextBackground(1);
  Write("Hi\x01\x1B\xFE");
  EXPECT_EQ(Row(1, 5), "Hi\x01\x1B\xFE");
  EXPECT_EQ(ScreenAttr(1, 1), 0x1E);
  EXPECT_EQ(ScreenAttr(5, 1), 0x1E);
  EXPECT_EQ(ScreenAttr(6, 1), 0x07);
  EXPECT_EQ(WhereX(), 6);
  // Video memory holds the same cells, character then attribute.
  const uint8_t* mem = VideoMemory(kColourSegment);
  EXPECT_EQ(mem[0], 'H');
  EXPECT_EQ(mem[1], 0x1E);
  EXPECT_EQ(mem[8], 0xFE);
}

TEST_F(ConsoleModel, ControlCharacters) {
  Write("abcdef");
  Write("\b\b");  // back two, nothing erased
  EXPECT_EQ(WhereX(), 5);
  EXPECT_EQ(Row(1, 6), "abcdef");
  Write("X");
  EXPECT_EQ(Row(1, 6), "abcdXf");
  Write("\n");  // down, column kept
  EXPECT_EQ(WhereY(), 2);
  EXPECT_EQ(WhereX(), 6);
  Write("\r");
  EXPECT_EQ(WhereX(), 1);
  int bells = internal::VideoState().bells;
  Write("\a");
  EXPECT_EQ(internal::VideoState().bells, bells + 1);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(ScreenChar(1, 2), ' ');  // BEL leaves no glyph
  Write("\b");                       // at the window's left edge BS does nothing
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 2);
}

TEST_F(ConsoleModel, WrapsAtTheWindowsRightEdge) {
  Window(11, 5, 20, 8);
  Write("0123456789AB");
  EXPECT_EQ(ScreenRow(5).substr(10, 10), "0123456789");
  EXPECT_EQ(ScreenRow(6).substr(10, 2), "AB");
  EXPECT_EQ(ScreenChar(21, 5), ' ');  // nothing written past the window
  EXPECT_EQ(WhereX(), 3);
  EXPECT_EQ(WhereY(), 2);
  EXPECT_EQ(CursorX(), 13);
  EXPECT_EQ(CursorY(), 6);
}

TEST_F(ConsoleModel, LineFeedAtTheBottomScrollsOnlyTheWindow) {
  Write("top");  // row 1 is outside the window set below
  Window(1, 3, 80, 5);
  TextBackground(4);
  Write("one\r\ntwo\r\nthree\r\nfour");
  EXPECT_EQ(Row(1, 3), "top");
  EXPECT_EQ(Row(3, 5), "two  ");
  EXPECT_EQ(Row(4, 5), "three");
  EXPECT_EQ(Row(5, 5), "four ");
  EXPECT_EQ(Row(6, 5), "     ");
  // The row that scrolled in is blank in the current attribute.
  EXPECT_EQ(ScreenAttr(80, 5), 0x47);
  EXPECT_EQ(ScreenAttr(80, 6), 0x07);
  EXPECT_EQ(WhereY(), 3);
}

TEST_F(ConsoleModel, WritingTheLastCellOfTheWindowScrollsAtOnce) {
  Window(1, 1, 80, 2);
  Write(std::string(160, '#'));
  EXPECT_EQ(ScreenRow(1), std::string(80, '#'));
  EXPECT_EQ(ScreenRow(2), std::string(80, ' '));
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 2);
}

TEST_F(ConsoleModel, ClearsWithTheCurrentAttribute) {
  Write(std::string(80 * 3, 'x'));
  Window(5, 1, 40, 3);
  GotoXY(10, 2);
  TextBackground(2);
  ClrEol();
  EXPECT_EQ(ScreenRow(2).substr(0, 13), std::string(13, 'x'));
  EXPECT_EQ(ScreenRow(2).substr(13, 27), std::string(27, ' '));
  EXPECT_EQ(ScreenRow(2).substr(40), std::string(40, 'x'));
  EXPECT_EQ(ScreenAttr(14, 2), 0x27);
  EXPECT_EQ(ScreenAttr(13, 2), 0x07);
  EXPECT_EQ(WhereX(), 10);  // ClrEol leaves the cursor

  ClrScr();
  EXPECT_EQ(ScreenRow(1), std::string(4, 'x') + std::string(36, ' ') + std::string(40, 'x'));
  EXPECT_EQ(ScreenRow(3), std::string(4, 'x') + std::string(36, ' ') + std::string(40, 'x'));
  EXPECT_EQ(ScreenRow(4), std::string(80, ' '));
  EXPECT_EQ(ScreenAttr(5, 1), 0x27);
  EXPECT_EQ(CursorX(), 5);
  EXPECT_EQ(CursorY(), 1);
}

TEST_F(ConsoleModel, GotoXYIsWindowRelativeAndIgnoresPositionsOutside) {
  Window(1, 3, 80, 25);
  GotoXY(10, 5);
  EXPECT_EQ(CursorX(), 10);
  EXPECT_EQ(CursorY(), 7);
  EXPECT_EQ(WhereY(), 5);
  struct Case {
    int x, y;
  };
  for (Case c : {Case{0, 1}, Case{81, 1}, Case{1, 0}, Case{1, 24}, Case{-3, 2}}) {
    GotoXY(c.x, c.y);
    EXPECT_EQ(WhereX(), 10) << c.x << "," << c.y;
    EXPECT_EQ(WhereY(), 5) << c.x << "," << c.y;
  }
  GotoXY(80, 23);  // the window's last cell is inside
  EXPECT_EQ(CursorX(), 80);
  EXPECT_EQ(CursorY(), 25);
}

TEST_F(ConsoleModel, InvalidWindowsAreIgnored) {
  Window(1, 3, 80, 25);
  GotoXY(4, 4);
  struct Case {
    int x1, y1, x2, y2;
  };
  for (Case c : {Case{0, 1, 80, 25}, Case{1, 1, 81, 25}, Case{1, 3, 80, 50}, Case{10, 5, 9, 6}, Case{1, 6, 80, 5}}) {
    Window(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(WindMinY(), 3);
    EXPECT_EQ(WindMaxY(), 25);
    EXPECT_EQ(WhereX(), 4);  // an ignored window does not move the cursor either
  }
  Window(1, 1, 80, 2);
  EXPECT_EQ(WindMaxY(), 2);
  EXPECT_EQ(CursorX(), 1);  // a new window puts the cursor at its top left
  EXPECT_EQ(CursorY(), 1);
}

TEST_F(ConsoleModel, AttributeRules) {
  struct Case {
    uint8_t before;
    int colour;
    int background;  // -1: TextColor only
    uint8_t after;
  };
  const Case cases[] = {
      {0x07, 14, -1, 0x0E},     {0x17, 15, -1, 0x1F},
      {0x07, 16 + 4, -1, 0x84},  // 16 and above: blink with colour mod 16
      {0x8E, 3, -1, 0x03},       // a plain colour clears blink
      {0x07, 31, -1, 0x8F},     {0x07, -1, 1, 0x17},
      {0x07, -1, 9, 0x17},  // only the low three bits of the background count
      {0x8E, -1, 7, 0xFE},  // the background keeps blink and foreground
  };
  for (const Case& c : cases) {
    SetTextAttr(c.before);
    if (c.colour >= 0) TextColor(c.colour);
    if (c.background >= 0) TextBackground(c.background);
    EXPECT_EQ(TextAttr(), c.after) << int(c.before) << " " << c.colour << " " << c.background;
  }
  NormVideo();
  EXPECT_EQ(TextAttr(), 7);
}

TEST_F(ConsoleModel, TextModeClearsAndResetsWindowAndAttribute) {
  Write("text");
  Window(5, 5, 20, 10);
  TextColor(12);
  TextMode(kModeColour + kModeFont8x8);
  EXPECT_EQ(ScreenRows(), 50);
  EXPECT_EQ(LastMode(), kModeColour + kModeFont8x8);
  EXPECT_EQ(WindMinX(), 1);
  EXPECT_EQ(WindMinY(), 1);
  EXPECT_EQ(WindMaxX(), 80);
  EXPECT_EQ(WindMaxY(), 50);
  EXPECT_EQ(TextAttr(), 7);
  EXPECT_EQ(Row(1, 4), "    ");
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(CursorY(), 1);
  // Row 50 exists now: writing there and scrolling works over all 50 rows.
  GotoXY(1, 50);
  Write("bottom\r\n");
  EXPECT_EQ(Row(49, 6), "bottom");
  TextMode(kModeColour);
  EXPECT_EQ(ScreenRows(), 25);
  EXPECT_EQ(WindMaxY(), 25);
  Window(1, 1, 80, 26);  // row 26 is gone again
  EXPECT_EQ(WindMaxY(), 25);
}

// Where in bytes [from, to) of a text buffer a cell is no blank in the normal attribute; -1 when
// all are.
long FirstNonBlank(const uint8_t* mem, size_t from, size_t to) {
  for (size_t i = from; i < to; i += 2)
    if (mem[i] != ' ' || mem[i + 1] != 0x07) return static_cast<long>(i);
  return -1;
}

TEST_F(ConsoleModel, AModeSetBlanksTheWholeBufferOfTheModePastTheRowsItShows) {
  constexpr size_t kAll = kVideoMemoryBytes;
  constexpr size_t kRow = 160;
  // The buffer as a whole-buffer reader sees it, after a start, after writes on rows a later
  // mode does not show and after writes past every mode's rows.
  internal::BootTestConsole(50);
  EXPECT_EQ(FirstNonBlank(VideoMemory(kColourSegment), 0, kAll), -1);
  internal::BootTestConsole(50);
  GotoXY(1, 50);
  Write("row fifty");
  TextMode(kModeColour);
  EXPECT_EQ(ScreenRows(), 25);
  EXPECT_EQ(FirstNonBlank(VideoMemory(kColourSegment), 0, kAll), -1);
  VideoMemory(kColourSegment)[kAll - 2] = 'E';
  VideoMemory(kColourSegment)[30 * kRow] = 'P';
  TextMode(kModeColour);
  EXPECT_EQ(FirstNonBlank(VideoMemory(kColourSegment), 0, kAll), -1);
  // A larger mode after a smaller one shows blanks on the rows it adds, and keeps them written.
  internal::BootTestConsole(25);
  TextMode(kModeColour + kModeFont8x8);
  ASSERT_EQ(ScreenRows(), 50);
  EXPECT_EQ(ScreenRow(50), std::string(80, ' '));
  EXPECT_EQ(ScreenAttr(80, 50), 7);
  GotoXY(1, 40);
  Write("forty");
  EXPECT_EQ(Row(40, 5), "forty");
  EXPECT_EQ(FirstNonBlank(VideoMemory(kColourSegment), 0, 39 * kRow), -1);
  EXPECT_EQ(FirstNonBlank(VideoMemory(kColourSegment), 40 * kRow, kAll), -1);
  // The mono buffer is blanked by its own mode set and the colour one keeps what it holds.
  TextMode(kModeMono);
  EXPECT_EQ(FirstNonBlank(VideoMemory(kMonoSegment), 0, kAll), -1);
  EXPECT_EQ(VideoMemory(kColourSegment)[39 * kRow], 'f');
  // A new start gives back the zeros of a buffer no mode set has cleared.
  internal::BootTestConsole(25);
  const uint8_t* mono = VideoMemory(kMonoSegment);
  EXPECT_EQ(std::count(mono, mono + kAll, 0), static_cast<long>(kAll));
  EXPECT_EQ(FirstNonBlank(VideoMemory(kColourSegment), 0, kAll), -1);
}

TEST_F(ConsoleModel, MonoModeUsesTheMonochromeBuffer) {
  TextMode(kModeColour);
  Write("C");
  TextMode(kModeMono);
  Write("M");
  EXPECT_EQ(VideoMemory(kMonoSegment)[0], 'M');
  EXPECT_EQ(VideoMemory(kColourSegment)[0], 'C');
  EXPECT_EQ(ScreenChar(1, 1), 'M');
  // What the door writes into the buffer directly shows on the screen.
  VideoMemory(kMonoSegment)[2] = 'Z';
  EXPECT_EQ(ScreenChar(2, 1), 'Z');
}

TEST_F(ConsoleModel, KeysComeWithTheZeroPrefixForExtendedKeys) {
  EXPECT_FALSE(KeyPressed());
  platform::testing::PushKeys("a{F1}{Alt-X}");
  EXPECT_TRUE(platform::testing::KeysPending());
  ASSERT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 59);
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 45);
  EXPECT_FALSE(KeyPressed());
}

TEST_F(ConsoleModel, ReadLineEchoesAndEdits) {
  Window(1, 3, 80, 25);
  platform::testing::PushKeys("ab{Bksp}c{F3}d{Enter}");
  EXPECT_EQ(ReadLine(255).Str(), "acd");
  EXPECT_EQ(Row(3, 4), "acd ");
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 2);  // Enter ends the line with a new line

  platform::testing::PushKeys("123456{Enter}");
  EXPECT_EQ(ReadLine(4).Str(), "1234");  // keys beyond the limit are not taken
  EXPECT_EQ(Row(4, 6), "1234  ");

  platform::testing::PushKeys("{Bksp}x{Esc}yz{Enter}");
  EXPECT_EQ(ReadLine(10).Str(), "yz");  // Esc drops what was typed
  EXPECT_EQ(Row(5, 3), "yz ");
}

TEST_F(ConsoleModel, DelayMovesTheVirtualClockOn) {
  SetVirtualClock(2026, 12, 22, 10, 0, 0, 0);
  int64_t start = MonotonicMs();
  Delay(250);
  Delay(0);
  Delay(-5);
  EXPECT_EQ(MonotonicMs() - start, 250);
  TimeOfDay t = GetTime();
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(t.hundredths, 25);
  UseHostClock();
}

TEST_F(ConsoleModel, SoundRingsOncePerTone) {
  int bells = internal::VideoState().bells;
  Sound(100);
  Sound(100);
  NoSound();
  EXPECT_EQ(internal::VideoState().bells, bells + 1);
  Sound(440);
  NoSound();
  EXPECT_EQ(internal::VideoState().bells, bells + 2);
}

TEST_F(ConsoleModel, BootingAgainForgetsEverything) {
  TextMode(kModeMono);
  Window(2, 2, 10, 10);
  SetTextAttr(0x4F);
  platform::testing::PushKeys("abc");
  Registers regs{};
  regs.ax = 0x1003;  // bright backgrounds
  regs.bx = 0;
  internal::VideoBios(regs);
  internal::BootTestConsole(25);
  EXPECT_EQ(LastMode(), kModeColour);
  EXPECT_EQ(WindMinX(), 1);
  EXPECT_EQ(TextAttr(), 7);
  EXPECT_FALSE(KeyPressed());
  EXPECT_TRUE(internal::VideoState().blink_enabled);
  EXPECT_EQ(VideoMemory(kMonoSegment)[0], 0);
}

}  // namespace
