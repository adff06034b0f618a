// The sysop's status line as it lands in video memory: both rows of every page, the colours,
// and that drawing it leaves the door window's cursor, colour and window alone.
#include "console/status_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "bbs/door.h"
#include "output/pipeline.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "platform/testing.h"
#include "supervision/events.h"
#include "support/test_machine.h"
#include "text/text.h"

namespace {

using platform::testing::ScreenAttr;
using platform::testing::ScreenRow;

// Returns exactly width characters: longer text loses its tail, shorter text gains trailing
// spaces, as a fixed field on the status line does.
std::string Pad(const std::string& s, size_t width) {
  std::string r = s.substr(0, width);
  r.resize(width, ' ');
  return r;
}

// Fills on the left only and never cuts: text longer than width comes back whole, unlike with Pad.
std::string Right(const std::string& s, size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// Reads the free heap at the moment of the call and drops the fraction of a kilobyte: 300000 bytes
// give "292k" and six spaces. The result matches a drawn row only while free memory stays within
// the same kilobyte.
std::string HeapFigure() { return Pad(std::to_string(platform::MemAvail() / 1024) + "k", 10); }

// The label takes 10 columns and the field 30, so this is the left half of an 80-column row.
std::string Location() { return " Location:" + Pad("Springfield", 30); }

// Starts a door on a board with known settings. The tests then change DoorRec or State() in
// memory, redraw with UpdateStatusLine and read the cells back from the screen.
class StatusLineTest : public yaktest::DoorTest {
 protected:
  // The config and door fields must be filled in before WriteBoard, which puts them on the board
  // that StartDoor then reads. A StartDoor result of -1 means the door is running; any other value
  // ends the test here.
  void SetUp() override {
    DoorTest::SetUp();
    config.StatusForeground = 15;
    config.StatusBackground = 1;
    config.StatusAlertForeground = 14;
    config.SystemPassword1 = "secret";
    config.SystemPassword2 = "topsecret12345678";  // longer than the field: cut to 15
    config.NewUserPassword = "newbie";
    config.VipPassword = "vip";
    door.Location = "Springfield";
    door.Password = "abc";
    door.ConfAccess = "AB";
    door.SecurityLevel = 5;
    door.Hidden = 1;
    door.ScreenLines = 24;
    door.UploadBytes = 1234567;
    door.UploadFiles = 12;
    door.DownloadBytes = 89;
    door.DownloadFiles = 3;
    WriteBoard();
    ASSERT_EQ(StartDoor(), -1);
  }

  // StatusForeground plus 16 times StatusBackground: 15 + 16 * 1 = 0x1F.
  static constexpr uint8_t kStatusAttr = 0x1F;
  // The 9 is background 1 plus 8, the top bit of the attribute byte. That bit means blinking only
  // while the adapter's blink mode is on, which is why the alert tests also check blink_enabled.
  static constexpr uint8_t kAlertAttr = 14 + 16 * 9;  // 0x9E: blinks on the status background

  // The chosen page stays in State() after the call, so later redraws in the same test show it
  // too.
  std::string Row2ForPage(int page) {
    State().StatusPage = static_cast<uint8_t>(page);
    UpdateStatusLine();
    return ScreenRow(2);
  }
};

TEST_F(StatusLineTest, FirstRowShowsUserTimeAndFlags) {
  DoorRec.UserName = "Test Caller";
  DoorRec.TimeLeft = 3599;
  DoorRec.Emulation = "ANS";
  DoorRec.FlagS = 1;
  DoorRec.FlagC = 0;
  DoorRec.CaptureOn = 0;
  DoorRec.FlagF = 0;
  DoorRec.FlagF2 = 1;
  UpdateStatusLine();
  // 3599 seconds are 59 whole minutes. The widths are 6 + 30 + 10 + 10 + 24 = 80. A capital letter
  // marks a flag that is on, and F is capital here through FlagF2 alone.
  std::string expected = " User:" + Pad("Test Caller", 30) + "     Time:" + Right("59", 10) +
                         "        Flags: [AScqF-] ";
  EXPECT_EQ(ScreenRow(1), expected);
  for (int x = 1; x <= 80; ++x) {
    ASSERT_EQ(ScreenAttr(x, 1), kStatusAttr) << "column " << x;
    ASSERT_EQ(ScreenAttr(x, 2), kStatusAttr) << "column " << x;
  }
}

TEST_F(StatusLineTest, MinutesLeftAndStateLetters) {
  // Minutes are seconds divided by 60 and cut toward zero, so both 59 and -30 give 0, while -60
  // gives -1.
  struct Case {
    int32_t time_left;
    const char* emulation;
    uint8_t s, c, q, f;
    const char* minutes;
    const char* letters;
  } cases[] = {
      {59, "ANS", 0, 0, 0, 0, "0", "[Ascqf-] "},
      {-30, "ans", 1, 1, 1, 1, "0", "[aSCQF-] "},  // the emulation test is exact
      {-60, "ASC", 0, 1, 0, 0, "-1", "[asCqf-] "},
      {60 * 600 + 5, "ANS", 0, 0, 1, 0, "600", "[AscQf-] "},
  };
  for (const Case& c : cases) {
    DoorRec.TimeLeft = c.time_left;
    DoorRec.Emulation = c.emulation;
    DoorRec.FlagS = c.s;
    DoorRec.FlagC = c.c;
    DoorRec.CaptureOn = c.q;
    DoorRec.FlagF = c.f;
    // With FlagF2 off, the F letter depends on FlagF alone.
    DoorRec.FlagF2 = 0;
    UpdateStatusLine();
    std::string row = ScreenRow(1);
    // Offset 46 is 6 for the user label, 30 for the name and 10 for the time label. The letters
    // start at 71, after the 10-column figure and 15 columns of spaces and "Flags: ".
    EXPECT_EQ(row.substr(46, 10), Right(c.minutes, 10)) << "TimeLeft " << c.time_left;
    EXPECT_EQ(row.substr(71, 9), c.letters) << "TimeLeft " << c.time_left;
  }
}

TEST_F(StatusLineTest, UserNameIsCutOrPaddedToThirty) {
  DoorRec.UserName = "Bob";
  UpdateStatusLine();
  EXPECT_EQ(ScreenRow(1).substr(0, 46), " User:" + Pad("Bob", 30) + "     Time:");
  // A name of exactly 30 characters leaves no padding, so the time label must follow it directly
  // at offset 36.
  DoorRec.UserName = std::string(30, 'N');
  UpdateStatusLine();
  EXPECT_EQ(ScreenRow(1).substr(6, 30), std::string(30, 'N'));
  EXPECT_EQ(ScreenRow(1).substr(36, 10), "     Time:");
}

TEST_F(StatusLineTest, SecondRowOfEveryPage) {
  const std::string heap = HeapFigure();
  // Passwords appear as one asterisk per character. Pages 5, 7, 13 and 20 share one layout: the
  // location, then the heap figure without its label.
  struct Case {
    int page;
    std::string row;
  } cases[] = {
      {1, Location() + " Heap memory: " + heap + std::string(16, ' ')},
      {2, Location() + " UL:" + Pad("1234567(12)", 16) + " DL:" + Pad("89(3)", 16)},
      {4, Location() + " ConfAxx: [AB ] Securitylevel: [  5]    "},
      {9, " Hidden: Yes Lines: 24" + std::string(58, ' ')},
      {10, " Password:" + Pad("***", 30) + " Heap memory: " + heap + std::string(16, ' ')},
      {11, " System password:" + Pad("******", 15) + std::string(31, ' ') + heap + std::string(7, ' ')},
      {12, " System password:" + std::string(15, '*') + std::string(31, ' ') + heap + std::string(7, ' ')},
      {14,
       " Newuser password:" + Pad("******", 15) + " VIP password:" + Pad("***", 15) + " " + heap + std::string(7, ' ')},
      {5, Location() + std::string(23, ' ') + heap + std::string(7, ' ')},
      {7, Location() + std::string(23, ' ') + heap + std::string(7, ' ')},
      {13, Location() + std::string(23, ' ') + heap + std::string(7, ' ')},
      {20, Location() + std::string(23, ' ') + heap + std::string(7, ' ')},
  };
  for (const Case& c : cases) {
    // Checks the table itself first, so a miscounted run of spaces is reported as a wrong width
    // and not as a drawing error.
    ASSERT_EQ(c.row.size(), 80u) << "page " << c.page;
    EXPECT_EQ(Row2ForPage(c.page), c.row) << "page " << c.page;
  }
}

TEST_F(StatusLineTest, DamagedByteCountsShowAsNothing) {
  // A drop record whose byte counts are not numbers shows 0 bytes, and the file counts as they are.
  struct Case {
    double up, down;
    const char* ul;
    const char* dl;
  } cases[] = {
      {std::nan(""), 89, "0(12)", "89(3)"},
      {1234567, std::numeric_limits<double>::infinity(), "1234567(12)", "0(3)"},
      {-std::numeric_limits<double>::infinity(), -std::nan(""), "0(12)", "0(3)"},
  };
  // Only the byte counts change; the 12 and 3 in brackets come from SetUp. One damaged count must
  // not disturb the other, as the first two cases show.
  for (const Case& c : cases) {
    DoorRec.UploadBytes = c.up;
    DoorRec.DownloadBytes = c.down;
    EXPECT_EQ(Row2ForPage(2), Location() + " UL:" + Pad(c.ul, 16) + " DL:" + Pad(c.dl, 16)) << c.ul << " " << c.dl;
  }
}

TEST_F(StatusLineTest, HiddenNoAndNextEventPage) {
  DoorRec.Hidden = 0;
  // "No" is padded to the width of "Yes", which keeps the line count in the same column.
  EXPECT_EQ(Row2ForPage(9).substr(0, 22), " Hidden: No  Lines: 24");
  // The expected title comes from EventTitle itself, so this checks its place and its 28-column
  // field, not its wording.
  std::string title = EventTitle().Str();
  EXPECT_EQ(Row2ForPage(3), Location() + " Next event:" + Pad(title, 28));
}

TEST_F(StatusLineTest, IncomingCallBlinksOverRowTwo) {
  std::string row = Row2ForPage(16);
  EXPECT_EQ(row, " INCOMMING CALL!" + std::string(24, ' ') + " Heap memory: " + HeapFigure() + std::string(16, ' '));
  // The alert colour covers the message and its leading space, 16 cells; column 17 is back in the
  // normal colour.
  for (int x = 1; x <= 16; ++x) EXPECT_EQ(ScreenAttr(x, 2), kAlertAttr) << "column " << x;
  EXPECT_EQ(ScreenAttr(17, 2), kStatusAttr);
  EXPECT_TRUE(platform::testing::VideoState().blink_enabled);
}

TEST_F(StatusLineTest, ChatRequestMakesTheNameBlink) {
  DoorRec.UserName = "Bob";
  DoorRec.ChatRequested = 1;
  SetBlink(false);  // so that the status line must switch it back on
  UpdateStatusLine();
  EXPECT_EQ(ScreenRow(1).substr(6, 30), Pad("Bob", 30));
  // Screen columns count from 1, so string offsets 6 to 35 are columns 7 to 36. The padding after
  // "Bob" blinks as well.
  for (int x = 7; x <= 36; ++x) EXPECT_EQ(ScreenAttr(x, 1), kAlertAttr) << "column " << x;
  EXPECT_EQ(ScreenAttr(6, 1), kStatusAttr);
  EXPECT_EQ(ScreenAttr(37, 1), kStatusAttr);
  EXPECT_TRUE(platform::testing::VideoState().blink_enabled);
}

TEST_F(StatusLineTest, DrawingLeavesTheDoorWindowAlone) {
  platform::Window(1, 3, 80, 25);
  platform::GotoXY(12, 5);
  // This colour differs from both status colours, so one left behind by the drawing would show.
  platform::SetTextAttr(0x4E);
  UpdateStatusLine();
  EXPECT_EQ(platform::WindMinY(), 3);
  EXPECT_EQ(platform::WindMaxY(), 25);
  EXPECT_EQ(platform::WhereX(), 12);
  EXPECT_EQ(platform::WhereY(), 5);
  // WhereY counts from the window's top and CursorY from the screen's: row 5 of a window starting
  // at row 3 is screen row 7.
  EXPECT_EQ(platform::testing::CursorY(), 7);
  EXPECT_EQ(platform::TextAttr(), 0x4E);
  EXPECT_TRUE(platform::testing::CursorVisible());
  // The door's next line goes where it would have gone, in its own colour.
  platform::WriteChar('Z');
  EXPECT_EQ(platform::testing::ScreenChar(12, 7), 'Z');
  EXPECT_EQ(ScreenAttr(12, 7), 0x4E);
}

TEST_F(StatusLineTest, HiddenStatusLineDrawsNothingButShowsTheCursor) {
  // Blanks the rows first, so that any text found later must come from the UpdateStatusLine call
  // below.
  ClearStatusLine();
  DoorRec.StatusLineShown = 0;
  CursorOff();
  ASSERT_FALSE(platform::testing::CursorVisible());
  UpdateStatusLine();
  EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
  EXPECT_EQ(ScreenRow(2), std::string(80, ' '));
  EXPECT_TRUE(platform::testing::CursorVisible());
}

TEST_F(StatusLineTest, ClearBlanksBothRowsInBlackAndKeepsTheWindow) {
  UpdateStatusLine();
  // Without text in the row beforehand, the blank check after ClearStatusLine would prove nothing.
  ASSERT_NE(ScreenRow(1), std::string(80, ' '));
  platform::GotoXY(4, 2);
  platform::SetTextAttr(0x2A);
  ClearStatusLine();
  for (int row = 1; row <= 2; ++row) {
    EXPECT_EQ(ScreenRow(row), std::string(80, ' '));
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(ScreenAttr(x, row), 0x00) << x << "," << row;
  }
  EXPECT_EQ(platform::WindMinY(), 3);
  EXPECT_EQ(platform::TextAttr(), 0x2A);
}

TEST_F(StatusLineTest, BiosWriteStopsAtTheWindowsRightEdge) {
  platform::Window(1, 1, 80, 25);
  platform::GotoXY(78, 10);
  // The column stops advancing at 80: a and b land in 78 and 79, then c, d and e are written in
  // turn to column 80.
  BiosWrite("abcde", 0x1F);
  EXPECT_EQ(platform::testing::ScreenChar(78, 10), 'a');
  EXPECT_EQ(platform::testing::ScreenChar(79, 10), 'b');
  EXPECT_EQ(platform::testing::ScreenChar(80, 10), 'e');  // c and d were overwritten there
  EXPECT_EQ(ScreenAttr(80, 10), 0x1F);
  EXPECT_EQ(platform::testing::ScreenChar(1, 11), ' ');  // nothing wrapped
}

TEST_F(StatusLineTest, CursorShapes) {
  CursorOff();
  EXPECT_FALSE(platform::testing::CursorVisible());
  CursorOn();
  EXPECT_TRUE(platform::testing::CursorVisible());
  EXPECT_EQ(platform::testing::VideoState().cursor_shape, 0x0506);
  SetBlink(false);
  EXPECT_FALSE(platform::testing::VideoState().blink_enabled);
  SetBlink(true);
  EXPECT_TRUE(platform::testing::VideoState().blink_enabled);
}

// A board whose line flags ask for a mode of 25 rows (Lines43, 30, 34 or 60 without Lines25)
// on a screen that started with 50: after the clear screen sets that mode, the status line
// keeps rows 1 and 2 and the door's text stays below it, scrolling included.
class StatusLineModeTest : public yaktest::DoorTest, public ::testing::WithParamInterface<int> {};

TEST_P(StatusLineModeTest, KeepsItsRowsWhateverModeTheLineFlagsSet) {
  config.Lines25 = 0;
  // The test parameter is an index into this array. The pointers lead into config, so the flag
  // must be set before WriteBoard.
  uint8_t* flags[] = {&config.Lines43, &config.Lines30, &config.Lines34, &config.Lines60};
  *flags[GetParam()] = 1;
  WriteBoard();
  const int code = RunDoor([] {
    PrintLn("@CLS@first");
    // With 25 rows the window holds 23 lines, fewer than the 42 printed here, so the text has to
    // scroll.
    for (int i = 0; i < 40; ++i) PrintLn(PString("line ") + IntToStr(static_cast<int16_t>(i), 0));
    PrintLn("last");
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ScreenRow(1).substr(0, 6), " User:");
  EXPECT_EQ(ScreenRow(2).substr(0, 10), " Location:");
  const int rows = platform::ScreenRows();
  EXPECT_EQ(State().ScreenRows, rows);
  EXPECT_EQ(platform::WindMinY(), 3);
  EXPECT_EQ(platform::WindMaxY(), rows);
  // The line end after "last" moves the cursor to the bottom row, which leaves the text one row
  // above it.
  EXPECT_EQ(ScreenRow(rows - 1).substr(0, 4), "last");
}

// Each value must be a valid index into the test's flags array, so a new flag there needs a new
// value here.
INSTANTIATE_TEST_SUITE_P(LineFlags, StatusLineModeTest, ::testing::Values(0, 1, 2, 3));

}  // namespace
