// The local ANSI screen emulator: the caller's byte stream, escape sequences included, carried
// out on the local text console, so the sysop sees what the caller sees. Whatever it does not
// interpret is shown literally, ESC as its glyph.
#include "output/ansi_local.h"

#include "bbs/door.h"
#include "console/status_line.h"
#include "platform/console.h"

namespace {

constexpr uint8_t kEsc = 27;
constexpr uint8_t kBel = 7;
constexpr uint8_t kBs = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kLf = 10;
constexpr uint8_t kHome = 11;
constexpr uint8_t kFormFeed = 12;
constexpr uint8_t kCr = 13;
constexpr int kColumns = 80;
constexpr int kTabStop = 8;
constexpr int kMaxPending = 50;
constexpr int kMaxParamDigits = 3;
constexpr int kStatusRows = 2;
constexpr int kBoldBit = 8;
constexpr int kBlinkBit = 16;
constexpr int kNormalForeground = 7;

// ANSI colour numbers 0-7 (black, red, green, yellow, blue, magenta, cyan, white) as PC colours.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Emulator {
  PString pending;
  int foreground = kNormalForeground;
  int background = 0;
  bool attribute_changed = false;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  int saved_row = -1;
  int saved_column = -1;
  uint8_t final_letter = 0;  // the command being carried out
  // LocalPrint's own colours, from its last "@X" code.
  int print_foreground = kNormalForeground;
  int print_background = 0;
};

Emulator emu;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

bool IsFinal(uint8_t c) {
  switch (c) {
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'J': case 'K':
    case 'f': case 'm': case 's': case 'u':
      return true;
    default:
      return false;
  }
}

// Rows of the current window (the door's window below the status line, or the whole screen).
int WindowRows() { return platform::WindMaxY() - platform::WindMinY() + 1; }

void WriteLiteral(const PString& text) { LocalPutText(text); }

void FlushPendingWith(uint8_t c) {
  PString text = emu.pending;
  emu.pending.Clear();
  text.Append(c);
  WriteLiteral(text);
}

void ResetRendition() {
  emu.foreground = kNormalForeground;
  emu.background = 0;
  emu.bold = false;
  emu.blink = false;
  emu.reverse = false;
}

void SelectGraphicRendition() {
  if (emu.pending.Length() == 2) ResetRendition();
  for (int n = AnsiNextParam(); n != -1; n = AnsiNextParam()) {
    if (n == 0) {
      ResetRendition();
    } else if (n == 1) {
      emu.bold = true;
      emu.attribute_changed = true;
    } else if (n == 5) {
      emu.blink = true;
      emu.attribute_changed = true;
    } else if (n == 7) {
      emu.reverse = true;
      emu.attribute_changed = true;
    } else if (n >= 30 && n <= 47) {
      // 38 and 39 select nothing but still count as a colour change.
      if (n <= 37) emu.foreground = kAnsiToPc[n - 30];
      else if (n >= 40) emu.background = kAnsiToPc[n - 40];
      emu.attribute_changed = true;
    }
  }
}

// ESC [0J and ESC [1J: clear from the cursor to the end of the window, or from its start to the
// cursor; the cursor stays where it was.
void PartialClear(int n) {
  const int column = platform::WhereX();
  const int row = platform::WhereY();
  const int rows = WindowRows();
  platform::TextBackground(0);
  if (n == 0) {
    platform::ClrEol();
    for (int r = row + 1; r <= rows; ++r) {
      platform::GotoXY(1, r);
      platform::ClrEol();
    }
  } else {
    for (int r = 1; r < row; ++r) {
      platform::GotoXY(1, r);
      platform::ClrEol();
    }
    platform::GotoXY(1, row);
    if (column >= kColumns) {
      platform::ClrEol();
    } else {
      for (int x = 1; x <= column; ++x) platform::WriteChar(' ');
    }
  }
  platform::GotoXY(column, row);
}

void CarryOut(uint8_t final_letter) {
  emu.final_letter = final_letter;
  // The position is read after the parameters are taken: a parameter that is shown literally
  // moves the cursor first.
  switch (final_letter) {
    case 'A': {
      int n = AnsiNextParam();
      if (n == -1) n = 1;
      const int column = platform::WhereX();
      const int row = platform::WhereY();
      platform::GotoXY(column, row - n < 1 ? 1 : row - n);
      break;
    }
    case 'B': {
      int n = AnsiNextParam();
      if (n == -1) n = 1;
      const int column = platform::WhereX();
      const int row = platform::WhereY();
      // The bottom is that of the local screen, and never below the door's window.
      int bottom = State().ScreenRows;
      if (bottom > WindowRows()) bottom = WindowRows();
      platform::GotoXY(column, row + n > bottom ? bottom : row + n);
      break;
    }
    case 'C': {
      int n = AnsiNextParam();
      if (n == -1) n = 1;
      const int column = platform::WhereX();
      const int row = platform::WhereY();
      platform::GotoXY(column + n > kColumns ? kColumns : column + n, row);
      break;
    }
    case 'D': {
      int n = AnsiNextParam();
      if (n == -1) n = 1;
      const int column = platform::WhereX();
      const int row = platform::WhereY();
      platform::GotoXY(column - n < 1 ? 1 : column - n, row);
      break;
    }
    case 'H':
    case 'f': {
      int new_row = AnsiNextParam();
      int new_column = AnsiNextParam();
      if (new_row < 1) new_row = 1;
      if (new_column < 1) new_column = 1;
      if (new_column <= kColumns && new_row <= DoorRec.ScreenLines) platform::GotoXY(new_column, new_row);
      break;
    }
    case 'J': {
      int n = AnsiNextParam();
      if (n == 2) {
        platform::TextBackground(0);
        LocalClearScreen();
      } else if (n == 0 || n == 1) {
        PartialClear(n);
      }
      break;
    }
    case 'K':
      platform::TextBackground(0);
      platform::ClrEol();
      break;
    case 'm':
      SelectGraphicRendition();
      break;
    case 's':
      emu.saved_row = platform::WhereY();
      emu.saved_column = platform::WhereX();
      break;
    case 'u':
      if (emu.saved_row > -1) platform::GotoXY(emu.saved_column, emu.saved_row);
      emu.saved_row = -1;
      emu.saved_column = -1;
      break;
    default:
      break;
  }
  emu.pending.Clear();
}

}  // namespace

void ResetAnsiLocal() { emu = Emulator{}; }

void AnsiLocalChar(uint8_t c) {
  PString& p = emu.pending;
  if (p.Empty() && c != kEsc) {
    LocalPutChar(c);
  } else if (c == kEsc) {
    if (!p.Empty()) FlushPendingWith(c);
    else p = PString::Char(kEsc);
  } else if (p.Length() == 1) {
    if (c == '[') p.Append(c);
    else FlushPendingWith(c);
  } else if (c == '[') {
    FlushPendingWith(c);
  } else if (IsFinal(c)) {
    CarryOut(c);
  } else if (IsDigit(c) || c == ';') {
    p.Append(c);
    if (p.Length() > kMaxPending) {
      PString text = p;
      p.Clear();
      WriteLiteral(text);
    }
  } else {
    FlushPendingWith(c);
  }
}

int AnsiNextParam() {
  PString& p = emu.pending;
  bool any_digit = false;
  for (int i = 3; i <= p.Length(); ++i) any_digit = any_digit || IsDigit(p.At(i));
  if (!any_digit) return -1;
  if (p.At(3) == ';') {
    p.Delete(3, 1);
    return 0;
  }
  int digits = 0;
  int value = 0;
  while (digits < kMaxParamDigits && IsDigit(p.At(3 + digits))) {
    value = value * 10 + (p.At(3 + digits) - '0');
    ++digits;
  }
  if (digits == kMaxParamDigits) {
    // A parameter of three or more digits: the whole sequence is shown and the command runs
    // with its defaults.
    FlushPendingWith(emu.final_letter);
    return -1;
  }
  p.Delete(3, digits);
  if (p.At(3) == ';') p.Delete(3, 1);
  return value;
}

void LocalPutChar(uint8_t c) {
  if (emu.attribute_changed) {
    if (emu.bold) emu.foreground |= kBoldBit;
    if (emu.blink) emu.foreground |= kBlinkBit;
    if (emu.reverse) {
      int swap = emu.foreground;
      emu.foreground = emu.background;
      emu.background = swap;
    }
    emu.attribute_changed = false;
  }
  platform::TextColor(emu.foreground);
  platform::TextBackground(emu.background);
  switch (c) {
    case kBel:
      break;
    case kBs:
      LocalBackspace();
      break;
    case kTab:
      LocalTab();
      break;
    case kLf:
    case kCr:
      platform::TextBackground(0);
      platform::WriteChar(c);
      break;
    case kHome:
      platform::GotoXY(1, 1);
      break;
    case kFormFeed:
      platform::TextBackground(0);
      LocalClearScreen();
      break;
    default:
      platform::WriteChar(c);
      break;
  }
}

void LocalPutText(const PString& text) {
  for (int i = 1; i <= text.Length(); ++i) LocalPutChar(text.At(i));
}

void LocalBackspace() {
  const int column = platform::WhereX();
  const int row = platform::WhereY();
  if (column > 1) {
    platform::WriteChar(kBs);
    platform::WriteChar(' ');
    platform::WriteChar(kBs);
  } else if (row > 1) {
    platform::GotoXY(kColumns, row - 1);
    platform::WriteChar(' ');
    platform::GotoXY(kColumns, row - 1);
  }
}

void LocalTab() {
  int x = platform::WhereX();
  if (x < kColumns) {
    do {
      ++x;
    } while (x % kTabStop != 0);
  }
  if (x >= kColumns) x = 1;
  platform::GotoXY(x, platform::WhereY());
  if (x == 1) platform::WriteLn();
}

namespace {

// The line flags may set a mode with fewer rows than the screen had (Lines43 and no Lines25 on
// a screen of 50): the door's rows follow the mode, so the status line keeps rows 1 and 2.
void FitRowsToMode() {
  if (State().ScreenRows > platform::ScreenRows()) State().ScreenRows = platform::ScreenRows();
}

}  // namespace

void LocalClearScreen() {
  if (DoorRec.StatusLineShown != 0) {
    SetScreenMode();
    FitRowsToMode();
    const int rows = State().ScreenRows;
    platform::Window(1, 1 + kStatusRows, kColumns, rows);
    UpdateStatusLine();
  } else {
    platform::Window(1, 1, kColumns, State().ScreenRows);
    SetScreenMode();
    FitRowsToMode();
  }
  platform::GotoXY(1, 1);
}

void SetScreenMode() {
  const int mode = Config.MonoScreen != 0 ? platform::kModeMono : platform::kModeColour;
  const uint8_t flags[] = {Config.Lines25, Config.Lines30, Config.Lines34,
                           Config.Lines43, Config.Lines50, Config.Lines60};
  bool any = false;
  for (int i = 0; i < 6; ++i) {
    if (flags[i] == 0) continue;
    any = true;
    platform::TextMode(i == 4 ? mode + platform::kModeFont8x8 : mode);
  }
  // A configuration without any line flag keeps the rows it has, but the screen is still
  // cleared, as every caller of this expects.
  if (!any) platform::TextMode(platform::ScreenRows() == 50 ? mode + platform::kModeFont8x8 : mode);
}

namespace {

// An "@X" colour digit for LocalPrint: upper-case hexadecimal only.
int LocalColourDigit(uint8_t c, int fallback) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return fallback;
}

constexpr int kFallbackBackground = 7;
constexpr int kFallbackForeground = 3;

}  // namespace

void LocalPrint(PString text) {
  int i = 1;
  while (i <= text.Length() && i < PString::kCapacity) {
    const uint8_t c = text.At(i);
    if (c != '@') {
      platform::TextColor(emu.print_foreground);
      platform::TextBackground(emu.print_background);
      platform::WriteChar(c);
      ++i;
    } else if (text.Copy(i + 1, 4) == PString("CLS@")) {
      LocalClearScreen();
      i += 5;
    } else if (text.At(i + 1) == 'X') {
      emu.print_background = LocalColourDigit(text.At(i + 2), kFallbackBackground);
      emu.print_foreground = LocalColourDigit(text.At(i + 3), kFallbackForeground);
      i += 4;
    } else {
      ++i;
    }
  }
}
