// The sysop's two-row status line. It is written straight through the video BIOS so that
// nothing of it reaches the caller or the capture file, and so that the door window's cursor,
// colour and scrolling are left exactly as they were.
#include "console/status_line.h"

#include <cstdint>

#include "bbs/door.h"
#include "bbs/records.h"
#include "output/ansi_local.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "platform/interrupts.h"
#include "supervision/events.h"
#include "text/text.h"

namespace {

// The first two values carry the BIOS function in the high byte and leave the low byte free, so
// BiosWrite can OR the character into it. The blink value fills the whole of AX.
constexpr uint16_t kSetCursorShape = 0x0100;      // AH = 01h
constexpr uint16_t kWriteCharAttribute = 0x0900;  // AH = 09h
constexpr uint16_t kToggleBlink = 0x1003;         // AX = 1003h
constexpr uint16_t kCursorScanLines5To6 = 0x0506;
constexpr uint16_t kCursorHidden = 0x2607;

constexpr int kDoorWindowTop = kStatusLineRows + 1;
constexpr int kNameColumn = 7;
constexpr int kNameWidth = 30;
constexpr int kLocationWidth = 30;
constexpr int kPasswordWidth = 30;
constexpr int kSystemPasswordWidth = 15;
constexpr int kTransferWidth = 16;
constexpr int kEventTitleWidth = 28;
constexpr int kHeapFigureWidth = 10;

// Foreground goes in the low four bits and background above them: foreground 7 on background 1
// gives 7 + 16 = 23 (17h).
uint8_t StatusAttribute() { return static_cast<uint8_t>(Config.StatusForeground + 16 * Config.StatusBackground); }

// Taken modulo 256, so a bright background wraps into the blink bit: the alert blinks.
uint8_t AlertAttribute() {
  // Foreground 15 on background 1 gives 15 + 16 * 9 = 159 (9Fh), whose top bit is the blink bit.
  return static_cast<uint8_t>(Config.StatusAlertForeground + 16 * (Config.StatusBackground + 8));
}

PString Spaces(int n) { return PString::Repeat(' ', n); }

PString Field(const PString& text, int width) { return FitText(text, width, true); }

// One "*" per stored character, cut to the field, then padded.
PString Masked(const PString& password, int width) {
  int shown = password.Length() < width ? password.Length() : width;
  return Field(PString::Repeat('*', shown), width);
}

PString HeapFigure() {
  // Whole kilobytes, rounded down: 655359 bytes free show as "639k".
  return Field(LongToStr(static_cast<int32_t>(platform::MemAvail() / 1024), 0) + "k", kHeapFigureWidth);
}

PString TransferText(double bytes, int32_t files) {
  return Field(ByteCountText(bytes) + "(" + LongToStr(files, 0) + ")", kTransferWidth);
}

PString LocationPrefix() { return PString(" Location:") + Field(DoorRec.Location, kLocationWidth); }

// The pieces add up to 80 columns: 6 + 30 + 10 + 10 + 15 + 9. UpdateStatusLine writes the name a
// second time at kNameColumn, so the label before it must stay six characters long.
PString FirstRow() {
  PString row(" User:");
  row += Field(DoorRec.UserName, kNameWidth);
  row += "     Time:";
  // Divided by 60 without rounding up: 3599 shows as 59.
  row += LongToStr(DoorRec.TimeLeft / 60, 10);
  row += "        Flags: ";
  row += "[";
  // A capital letter means the flag is on, a small one that it is off. The fifth letter stands for
  // two flags and is capital when either is set.
  row += DoorRec.Emulation.Get() == PString("ANS") ? 'A' : 'a';
  row += DoorRec.FlagS ? 'S' : 's';
  row += DoorRec.FlagC ? 'C' : 'c';
  row += DoorRec.CaptureOn ? 'Q' : 'q';
  row += (DoorRec.FlagF2 || DoorRec.FlagF) ? 'F' : 'f';
  row += "-] ";
  return row;
}

// Each page is laid out to 80 columns so that it overwrites whatever page stood there before; page
// 2, for example, is 40 + 4 + 16 + 4 + 16. Change a label and the padding must change with it.
PString SecondRow(int page) {
  PString row;
  switch (page) {
    case 1:
      row = LocationPrefix() + " Heap memory: " + HeapFigure() + Spaces(16);
      break;
    case 2:
      row = LocationPrefix() + " UL:" + TransferText(DoorRec.UploadBytes, DoorRec.UploadFiles) +
            " DL:" + TransferText(DoorRec.DownloadBytes, DoorRec.DownloadFiles);
      break;
    case 3:
      row = LocationPrefix() + " Next event:" + Field(EventTitle(), kEventTitleWidth);
      break;
    case 4:
      row = LocationPrefix() + " ConfAxx: [" + Field(DoorRec.ConfAccess, 3) + "] Securitylevel: [" +
            IntToStr(DoorRec.SecurityLevel, 3) + "]    ";
      break;
    case 9:
      row = PString(" Hidden: ") + (DoorRec.Hidden ? "Yes" : "No ") + " Lines:" + IntToStr(DoorRec.ScreenLines, 3) +
            Spaces(58);
      break;
    case 10:
      row = PString(" Password:") + Masked(DoorRec.Password, kPasswordWidth) + " Heap memory: " + HeapFigure() +
            Spaces(16);
      break;
    case 11:
    case 12: {
      const PString& password = page == 11 ? Config.SystemPassword1.Get() : Config.SystemPassword2.Get();
      row = PString(" System password:") + Masked(password, kSystemPasswordWidth) + Spaces(31) + HeapFigure() +
            Spaces(7);
      break;
    }
    case 14:
      row = PString(" Newuser password:") + Masked(Config.NewUserPassword, kSystemPasswordWidth) +
            " VIP password:" + Masked(Config.VipPassword, kSystemPasswordWidth) + " " + HeapFigure() + Spaces(7);
      break;
    case kStatusPageRing:
      // The blank left half leaves room for the alert, which UpdateStatusLine writes over its
      // first 16 columns.
      row = Spaces(40) + " Heap memory: " + HeapFigure() + Spaces(16);
      break;
    default:
      // Pages without a case of their own, 0 included, end up here. The unlabelled heap figure
      // starts at column 64, as on pages 11, 12 and 14.
      row = LocationPrefix() + Spaces(23) + HeapFigure() + Spaces(7);
      break;
  }
  return row;
}

void VideoBiosCall(uint16_t ax, uint16_t bx, uint16_t cx) {
  platform::Registers regs{};
  regs.ax = ax;
  regs.bx = bx;
  regs.cx = cx;
  platform::Intr(platform::kIntVideoBios, regs);
}

}  // namespace

// The high byte is the first scan line of the cursor and the low byte the last.
void CursorOn() { VideoBiosCall(kSetCursorShape, 0, kCursorScanLines5To6); }

// Bit 5 of the high byte (26h) is what hides the cursor.
void CursorOff() { VideoBiosCall(kSetCursorShape, 0, kCursorHidden); }

// With blinking off, the BIOS shows the attribute's top bit as a bright background instead.
void SetBlink(bool enabled) { VideoBiosCall(kToggleBlink, enabled ? 1 : 0, 0); }

// Writes from the cursor's place in the current window and leaves the cursor after the text.
// Control codes appear as glyphs, and a full row cannot scroll the screen.
void BiosWrite(const PString& text, uint8_t attribute) {
  for (int i = 0; i < text.Length(); ++i) {
    // BH = page 0, CX = one character; the BIOS does not move the cursor, so we do. At the
    // window's right edge the move is refused and the rest lands on the last column.
    VideoBiosCall(static_cast<uint16_t>(kWriteCharAttribute | text[i]), attribute, 1);
    platform::GotoXY(platform::WhereX() + 1, platform::WhereY());
  }
}

// The door's window must be the current one on entry while the line is shown, because the saved
// cursor position is put back relative to that window.
void UpdateStatusLine() {
  CursorOff();
  if (DoorRec.StatusLineShown) {
    const uint8_t saved_attr = platform::TextAttr();
    // These are window coordinates: row 5 here is screen row 7, so they hold good only once the
    // door's window is set again.
    const int saved_x = platform::WhereX();
    const int saved_y = platform::WhereY();
    const int rows = State().ScreenRows;

    platform::Window(1, 1, kScreenColumns, rows);
    SetBlink(true);
    platform::GotoXY(1, 1);
    BiosWrite(FirstRow(), StatusAttribute());
    platform::GotoXY(1, 2);
    BiosWrite(SecondRow(State().StatusPage), StatusAttribute());
    // The alert goes on top of the finished second row, so it has to be written after it.
    if (State().StatusPage == kStatusPageRing) {
      platform::GotoXY(1, 2);
      BiosWrite(" INCOMMING CALL!", AlertAttribute());
      SetBlink(true);
    }
    platform::GotoXY(kNameColumn, 1);
    if (DoorRec.ChatRequested) {
      BiosWrite(Field(DoorRec.UserName, kNameWidth), AlertAttribute());
      SetBlink(true);
    }

    // The window comes before GotoXY; the other way round, the saved position would be taken from
    // the top of the screen, two rows too high.
    platform::Window(1, kDoorWindowTop, kScreenColumns, rows);
    CursorOn();
    platform::GotoXY(saved_x, saved_y);
    platform::SetTextAttr(saved_attr);
  }
  CursorOn();
}

// Only the text attribute is restored, not the cursor position, so a caller that goes on writing
// must place the cursor itself. LocalPrint keeps the black on black of "@X00" until its next
// colour code.
void ClearStatusLine() {
  const uint8_t saved_attr = platform::TextAttr();
  const int rows = State().ScreenRows;
  platform::Window(1, 1, kScreenColumns, rows);
  platform::GotoXY(1, 1);
  // The first text fills row 1 and wraps to row 2; the second fills row 2.
  for (int row = 1; row <= kStatusLineRows; ++row) LocalPrint(PString("@X00") + Spaces(kScreenColumns));
  // With the status line off, the window stays at the full screen and the door gets the top two
  // rows as well.
  if (DoorRec.StatusLineShown) platform::Window(1, kDoorWindowTop, kScreenColumns, rows);
  platform::SetTextAttr(saved_attr);
}
