// Key input for the door: every key comes from the supervised wait, from the caller or from the
// sysop's keyboard. The sysop's extended keys are commands and are carried out here; the caller
// can never send one, since only keys from the local keyboard are looked up in the table.
#include "console/keys.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "bbs/door.h"
#include "bbs/records.h"
#include "bbs/string_base.h"
#include "chat/chat.h"
#include "console/status_line.h"
#include "input/prompts.h"
#include "output/ansi_local.h"
#include "output/pipeline.h"
#include "output/text_display.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "supervision/supervision.h"
#include "text/text.h"

bool ArrowUp, ArrowDown, ArrowLeft, ArrowRight;

namespace {


constexpr uint8_t kEsc = 27;
constexpr uint8_t kBel = 7;
constexpr uint8_t kCr = 13;

// Extended key codes: the second byte after the keyboard's 0 prefix.
constexpr uint8_t kAltQ = 16;
constexpr uint8_t kAltI = 23;
constexpr uint8_t kAltA = 30;
constexpr uint8_t kAltS = 31;
constexpr uint8_t kAltF = 33;
constexpr uint8_t kAltG = 34;
constexpr uint8_t kAltH = 35;
constexpr uint8_t kAltL = 38;
constexpr uint8_t kAltX = 45;
constexpr uint8_t kAltC = 46;
constexpr uint8_t kAltV = 47;
constexpr uint8_t kAltM = 50;
constexpr uint8_t kF1 = 59;
constexpr uint8_t kF2 = 60;
constexpr uint8_t kF3 = 61;
constexpr uint8_t kF7 = 65;
constexpr uint8_t kF10 = 68;
constexpr uint8_t kUp = 72;
constexpr uint8_t kPgUp = 73;
constexpr uint8_t kLeft = 75;
constexpr uint8_t kRight = 77;
constexpr uint8_t kDown = 80;
constexpr uint8_t kPgDn = 81;
constexpr uint8_t kShiftF1 = 84;
constexpr uint8_t kCtrlF10 = 103;
constexpr uint8_t kAlt1 = 120;
constexpr uint8_t kAlt0 = 129;

constexpr int32_t kTimeStepSeconds = 300;
constexpr int kStringViewBegin = 73;
constexpr int kStringViewEnd = 74;

constexpr int kScreenColumns = 80;
constexpr int kStatusRows = 2;
constexpr size_t kScreenBytesMax = 10000;
constexpr size_t kCursorXOffset = 10000;
constexpr size_t kCursorYOffset = 10001;
constexpr int kExtraPageBase = 17;
constexpr uint8_t kExtraPagesLast = 5;

// How many screen bytes the block holds; set by SaveScreen, read by RestoreScreen.
size_t saved_screen_bytes = 0;

// Which key reader is acting on the key: the general one or the line chat's.
enum class Reader { kGetKey, kChat };

uint8_t* VideoBuffer() {
  return platform::VideoMemory(Config.MonoScreen ? platform::kMonoSegment : platform::kColourSegment);
}

// 80 columns x rows x 2 bytes for the first screen-mode flag that is set; without one, what the
// current text mode shows.
size_t ScreenBytes() {
  size_t rows = 0;
  if (Config.Lines25) rows = 25;
  else if (Config.Lines30) rows = 30;
  else if (Config.Lines34) rows = 34;
  else if (Config.Lines43) rows = 43;
  else if (Config.Lines50) rows = 50;
  else if (Config.Lines60) rows = 60;
  else rows = static_cast<size_t>(platform::ScreenRows());
  size_t bytes = rows * kScreenColumns * 2;
  return bytes > kScreenBytesMax ? kScreenBytesMax : bytes;
}

int32_t AddSeconds(int32_t value, int32_t delta) {
  int64_t r = static_cast<int64_t>(value) + delta;
  if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (r < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

void ToggleStatusLine() {
  DoorState& state = State();
  const int x = platform::WhereX();
  const int y = platform::WhereY();
  if (DoorRec.StatusLineShown) {
    DoorRec.StatusLineShown = 0;
    state.LineCount = 0;
    ClearStatusLine();
    platform::Window(1, 1, kScreenColumns, state.ScreenRows);
    platform::GotoXY(x, y + kStatusRows);
  } else {
    DoorRec.StatusLineShown = 1;
    state.LineCount = 2;
    platform::Window(1, kStatusRows + 1, kScreenColumns, state.ScreenRows);
    UpdateStatusLine();
    platform::GotoXY(x, y - kStatusRows);
  }
}

void ToggleEmulation() {
  DoorRec.Emulation = UpperCase(DoorRec.Emulation) == PString("ANS") ? "ASC" : "ANS";
}

void ToggleCapture() {
  DoorRec.CaptureOn = DoorRec.CaptureOn ? 0 : 1;
  if (DoorRec.CaptureOn)
    OpenCaptureFile();
  else
    CloseCaptureFile();
}

void NextExtraPage() {
  DoorState& state = State();
  if (state.KeyCounter > kExtraPagesLast) {
    state.KeyCounter = 0;
    state.StatusPage = 1;
  } else {
    state.StatusPage = static_cast<uint8_t>(state.KeyCounter + kExtraPageBase);
  }
  UpdateStatusLine();
  ++state.KeyCounter;
}

void LockOut() {
  if (!State().LockoutAndLogEnabled) return;
  DoorRec.LockedOut = 1;
  WriteBlacklist(Config, DoorRec);
  CloseDoor(0, "User lockout.", true);
}

void ChangeTime(int32_t delta) {
  State().TimeAllowed = AddSeconds(State().TimeAllowed, delta);
  CheckTimeLeft();
  UpdateStatusLine();
}

void Toggle(uint8_t& flag) { flag = flag ? 0 : 1; }

// A chat key in a key wait inside a running chat (a prompt that an event showed): no second
// chat starts, and the wait goes on.
uint8_t ChatKeyInsideAChat(bool& finished) {
  finished = false;
  return 0;
}

// Carries out one extended key. `finished` becomes false for the keys after which the general
// key reader goes on waiting. Returns the key's result.
uint8_t SysopKey(uint8_t code, Reader reader, bool& finished) {
  const bool chat = reader == Reader::kChat;
  finished = true;
  if (code >= kAlt1 && code <= kAlt0) {
    State().StatusPage = static_cast<uint8_t>(code - kAlt1 + 1);
    finished = chat;
    return 0;
  }
  if (code >= kShiftF1 && code <= kCtrlF10) {
    Print(Config.SysopMacros[code - kShiftF1]);
    return 0;
  }
  switch (code) {
    case kF1:
      if (chat) return kEsc;
      if (ChatRunning()) return ChatKeyInsideAChat(finished);
      LineChat(1);
      return kCr;
    case kF2:
      if (chat) return 0;
      if (ChatRunning()) return ChatKeyInsideAChat(finished);
      LineChat(2);
      return kCr;
    case kF3:
      if (chat) return 0;
      if (ChatRunning()) return ChatKeyInsideAChat(finished);
      SplitChat();
      return kCr;
    case kF10:
      ToggleStatusLine();
      finished = chat;
      return 0;
    case kAltA:
      ToggleEmulation();
      finished = chat;
      return 0;
    case kAltC:
      Toggle(DoorRec.FlagC);
      finished = chat;
      return 0;
    case kF7:
      if (chat) return 0;
      Toggle(DoorRec.FlagC);
      finished = false;
      return 0;
    case kAltF:
      Toggle(DoorRec.FlagF);
      finished = chat;
      return 0;
    case kAltS:
      if (chat) Toggle(DoorRec.FlagS);
      return 0;
    case kAltG:
      if (chat) return 0;
      Toggle(State().FileDisplayMode);
      finished = false;
      return 0;
    case kAltH:
      CloseDoor(0, "Sysop hangup.", true);
    case kAltX:
      CloseDoor(100, "Sysop exit.", false);
    case kAltL:
      LockOut();
      return 0;
    case kAltQ:
      ToggleCapture();
      finished = chat;
      return 0;
    case kAltV:
      ViewLocalFile();
      return 0;
    case kAltI:
      if (chat) return 0;
      NextExtraPage();
      finished = false;
      return 0;
    case kAltM:
      if (chat) return 0;
      ToggleScreenLines();
      finished = false;
      return 0;
    case kPgUp:
      ChangeTime(kTimeStepSeconds);
      return 0;
    case kPgDn:
      ChangeTime(-kTimeStepSeconds);
      return 0;
    case kUp:
      if (!chat) ArrowUp = true;
      return 0;
    case kDown:
      if (!chat) ArrowDown = true;
      return 0;
    case kLeft:
      if (!chat) ArrowLeft = true;
      return 0;
    case kRight:
      if (!chat) ArrowRight = true;
      return 0;
    default:
      return 0;
  }
}

void ClearArrows() { ArrowUp = ArrowDown = ArrowLeft = ArrowRight = false; }

}  // namespace

uint8_t GetKey() {
  State().LineCount = 1;
  uint8_t result = 0;
  bool finished = true;
  do {
    finished = true;
    ClearArrows();
    uint8_t key = WaitKey();
    bool from_caller = State().KeySource == KeyFrom::kCaller;
    if (from_caller && key == kEsc) {
      // The caller's escape sequences are consumed: ESC and one byte, or ESC "[" and one more,
      // of which A to D are the cursor keys. A local key that arrives in the middle ends the
      // sequence and is taken as this pass's key, so the sysop's key is not lost.
      key = WaitKey();
      from_caller = State().KeySource == KeyFrom::kCaller;
      if (from_caller && key == '[') {
        key = WaitKey();
        from_caller = State().KeySource == KeyFrom::kCaller;
        if (from_caller) {
          ArrowUp = key == 'A';
          ArrowDown = key == 'B';
          ArrowRight = key == 'C';
          ArrowLeft = key == 'D';
        }
      }
      if (from_caller) {
        result = 0;
        continue;
      }
    }
    if (from_caller || key != 0) {
      result = key;
    } else {
      const uint8_t code = platform::ReadKey();
      result = SysopKey(code, Reader::kGetKey, finished);
      UpdateStatusLine();
    }
    if (result == kEsc || result == kBel) result = 0;
  } while (!finished);
  return result;
}

uint8_t GetChatKey() {
  State().LineCount = 1;
  const uint8_t key = WaitKey();
  if (State().KeySource == KeyFrom::kCaller || key != 0) return key;
  bool finished = true;
  const uint8_t code = platform::ReadKey();
  uint8_t result = SysopKey(code, Reader::kChat, finished);
  UpdateStatusLine();
  return result == kEsc ? kEsc : 0;
}

void SaveScreen(uint8_t*& block) {
  if (block) platform::FreeMem(block, kScreenBlockBytes);
  block = static_cast<uint8_t*>(platform::GetMem(kScreenBlockBytes));
  saved_screen_bytes = ScreenBytes();
  std::memcpy(block, VideoBuffer(), saved_screen_bytes);
  block[kCursorXOffset] = static_cast<uint8_t>(platform::WhereX());
  block[kCursorYOffset] = static_cast<uint8_t>(platform::WhereY());
}

void RestoreScreen(uint8_t*& block) {
  if (!block) return;
  const size_t shown = ScreenBytes();
  std::memcpy(VideoBuffer(), block, saved_screen_bytes < shown ? saved_screen_bytes : shown);
  platform::GotoXY(block[kCursorXOffset], block[kCursorYOffset]);
  platform::FreeMem(block, kScreenBlockBytes);
  block = nullptr;
}

void ViewLocalFile() {
  PrintLn(StringBaseText(kStringViewBegin));
  SaveScreen(ScreenCopy);
  LocalPrint("@X07Enter local filename to view:");
  const PString name = platform::ReadLine(PString::kCapacity);
  RestoreScreen(ScreenCopy);
  PrintLn(StringBaseText(kStringViewEnd));
  State().PauseEnabled = 1;
  ShowTextFile(name);
  PausePrompt();
}

void WriteBlacklist(BbsConfig& config, DoorRecord& door) {
  platform::TextFile file;
  file.Assign(StripTrailingBackslash(config.NodeDir) + "\\BLACKLIS.TXT");
  // Other nodes append to the same list: a missing one is created in the same open.
  platform::CheckIo(file.AppendOrCreate(), file.Name());
  platform::CheckIo(file.WriteLn(door.UserName), file.Name());
  platform::CheckIo(file.Close(), file.Name());
  door.SecurityLevel = 0;
  door.Banned = 1;
}

void ToggleScreenLines() {
  DoorState& state = State();
  UpdateStatusLine();
  const int y = platform::WhereY();
  const int x = platform::WhereX();
  SaveScreen(ScreenCopy);

  if (Config.Lines25) {
    Config.Lines25 = 0;
    Config.Lines50 = 1;
    state.ScreenRows = 50;
  } else {
    Config.Lines25 = 1;
    Config.Lines50 = 0;
    state.ScreenRows = 25;
  }
  SetScreenMode();
  // A terminal that cannot show all 50 rows keeps 25.
  const int rows_shown =
      platform::ScreenRows() < platform::ScreenRowsAvailable() ? platform::ScreenRows() : platform::ScreenRowsAvailable();
  if (state.ScreenRows > rows_shown) {
    Config.Lines25 = 1;
    Config.Lines50 = 0;
    state.ScreenRows = 25;
    SetScreenMode();
  }
  const int top = DoorRec.StatusLineShown ? kStatusRows + 1 : 1;
  platform::Window(1, top, kScreenColumns, state.ScreenRows);
  UpdateStatusLine();

  RestoreScreen(ScreenCopy);

  if (state.ScreenRows == 50) {
    platform::GotoXY(x, y);
  } else {
    const int last_row = DoorRec.StatusLineShown ? 25 - kStatusRows : 25;
    platform::GotoXY(x, y <= last_row ? y : y - 25);
  }
  CursorOn();
}
