// Key input for the door: every key comes from the supervised wait, from the caller or from the
// sysop's keyboard. The sysop's extended keys are commands and are carried out here; the caller
// can never send one, since only keys from the local keyboard are looked up in the table.
#include "console/keys.h"

#include <cstdint>
#include <cstring>

#include "bbs/door.h"
#include "bbs/records.h"
#include "bbs/string_base.h"
#include "chat/chat.h"
#include "console/status_line.h"
#include "door/startup.h"
#include "input/prompts.h"
#include "output/ansi_local.h"
#include "output/pipeline.h"
#include "output/text_display.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "supervision/supervision.h"
#include "text/text.h"

namespace {

// The direction flags: set by a pass of GetKey whose key was a cursor key.
struct Arrows {
  bool up = false;
  bool down = false;
  bool left = false;
  bool right = false;
};

// The key readers' own values; ResetKeys gives them their start values.
struct KeysState {
  Arrows arrows;
  // How many screen bytes the save block holds; set by SaveScreen, read by RestoreScreen.
  size_t saved_screen_bytes = 0;
};

KeysState keys;

using platform::keyboard::kScanAlt1;
using platform::keyboard::kScanCtrlF1;
using platform::keyboard::kScanDown;
using platform::keyboard::kScanF1;
using platform::keyboard::kScanLeft;
using platform::keyboard::kScanPgDn;
using platform::keyboard::kScanPgUp;
using platform::keyboard::kScanRight;
using platform::keyboard::kScanShiftF1;
using platform::keyboard::kScanUp;

constexpr int32_t kTimeStepSeconds = 300;
constexpr int kStringViewBegin = 73;
constexpr int kStringViewEnd = 74;

// The block holds the screen bytes, then the cursor's column and row.
constexpr size_t kScreenBytesMax = kScreenBlockBytes - 2;
constexpr size_t kCursorXOffset = kScreenBytesMax;
constexpr size_t kCursorYOffset = kScreenBytesMax + 1;
constexpr int kExtraPageBase = 17;
constexpr uint8_t kExtraPagesLast = 5;

// Which key reader is acting on the key: the general one, the line chat's or the split chat's.
enum class Reader { kGetKey, kChat, kSplitChat };

uint8_t* VideoBuffer() {
  return platform::VideoMemory(Config.MonoScreen ? platform::kMonoSegment : platform::kColourSegment);
}

// 80 columns x rows x 2 bytes for the first screen-mode flag that is set; without one, what the
// current text mode shows.
size_t ScreenBytes() {
  size_t rows = 0;
  if (Config.Lines25)
    rows = 25;
  else if (Config.Lines30)
    rows = 30;
  else if (Config.Lines34)
    rows = 34;
  else if (Config.Lines43)
    rows = 43;
  else if (Config.Lines50)
    rows = 50;
  else if (Config.Lines60)
    rows = 60;
  else
    rows = static_cast<size_t>(platform::ScreenRows());
  size_t bytes = rows * kScreenColumns * 2;
  return bytes > kScreenBytesMax ? kScreenBytesMax : bytes;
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
    platform::GotoXY(x, y + kStatusLineRows);
  } else {
    DoorRec.StatusLineShown = 1;
    state.LineCount = 2;
    platform::Window(1, kStatusLineRows + 1, kScreenColumns, state.ScreenRows);
    UpdateStatusLine();
    platform::GotoXY(x, y - kStatusLineRows);
  }
}

void ToggleEmulation() { DoorRec.Emulation = UpperCase(DoorRec.Emulation) == PString("ANS") ? "ASC" : "ANS"; }

// The split chat shows the new flag on the status line before the file opens; a key wait shows
// it after, with the status line it redraws after every key.
void ToggleCapture(Reader reader) {
  DoorRec.CaptureOn = DoorRec.CaptureOn ? 0 : 1;
  if (reader == Reader::kSplitChat) UpdateStatusLine();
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
  State().TimeAllowed = SaturatingAdd(State().TimeAllowed, delta);
  CheckTimeLeft();
  UpdateStatusLine();
}

void Toggle(uint8_t& flag) { flag = flag ? 0 : 1; }

// What a key wait does with a sysop key.
enum class Use : uint8_t {
  kEnds,        // carries the key out; the wait ends with 0
  kWaitsOn,     // carries the key out; GetKey goes on waiting
  kIgnores,     // does nothing; the wait ends with 0
  kStartsChat,  // runs the chat, then the wait ends with CR; inside a running chat, waits on
  kEndsChat,    // no effect; the result ESC ends the line chat
};

using Split = SplitChatUse;

// The extended codes of one key, or of a run of keys with one meaning.
struct Codes {
  uint8_t first;
  uint8_t last;
};

constexpr Codes Key(uint8_t code) { return {code, code}; }
constexpr Codes Keys(uint8_t first, uint8_t last) { return {first, last}; }

constexpr uint8_t F(int n) { return static_cast<uint8_t>(kScanF1 + n - 1); }
constexpr uint8_t ShiftF(int n) { return static_cast<uint8_t>(kScanShiftF1 + n - 1); }
constexpr uint8_t CtrlF(int n) { return static_cast<uint8_t>(kScanCtrlF1 + n - 1); }
uint8_t Alt(char c) { return platform::keyboard::AltScanCode(static_cast<uint8_t>(c)); }

// One sysop key: its codes, what GetKey, GetChatKey and the split chat do with it, and its
// effect, which is given the code and the reader that carries it out.
struct SysopKey {
  Codes codes;
  Use get_key;
  Use chat_key;
  Split split_chat;
  void (*effect)(uint8_t code, Reader reader);
};

// The sysop key table. An extended key that is not in it has no effect, ends the wait of either
// key reader and is not active in the split chat; in a key wait every extended key is followed
// by a redraw of the status line.
const SysopKey* FindSysopKey(uint8_t extended) {
  static const SysopKey kSysopKeys[] = {
      // codes, GetKey, GetChatKey, the split chat, effect
      {Key(F(1)), Use::kStartsChat, Use::kEndsChat, Split::kEndsChat, [](uint8_t, Reader) { LineChat(1); }},
      {Key(F(2)), Use::kStartsChat, Use::kIgnores, Split::kInactive, [](uint8_t, Reader) { LineChat(2); }},
      {Key(F(3)), Use::kStartsChat, Use::kIgnores, Split::kInactive, [](uint8_t, Reader) { SplitChat(); }},
      {Key(F(10)), Use::kWaitsOn, Use::kEnds, Split::kInactive, [](uint8_t, Reader) { ToggleStatusLine(); }},
      {Key(Alt('A')), Use::kWaitsOn, Use::kEnds, Split::kInactive, [](uint8_t, Reader) { ToggleEmulation(); }},
      {Key(Alt('C')), Use::kWaitsOn, Use::kEnds, Split::kInactive, [](uint8_t, Reader) { Toggle(DoorRec.FlagC); }},
      {Key(F(7)), Use::kWaitsOn, Use::kIgnores, Split::kInactive, [](uint8_t, Reader) { Toggle(DoorRec.FlagC); }},
      {Key(Alt('F')), Use::kWaitsOn, Use::kEnds, Split::kInactive, [](uint8_t, Reader) { Toggle(DoorRec.FlagF); }},
      {Key(Alt('S')), Use::kIgnores, Use::kEnds, Split::kInactive, [](uint8_t, Reader) { Toggle(DoorRec.FlagS); }},
      {Key(Alt('G')), Use::kWaitsOn, Use::kIgnores, Split::kInactive,
       [](uint8_t, Reader) { Toggle(State().FileDisplayMode); }},
      {Key(Alt('H')), Use::kEnds, Use::kEnds, Split::kInactive,
       [](uint8_t, Reader) { CloseDoor(0, "Sysop hangup.", true); }},
      {Key(Alt('X')), Use::kEnds, Use::kEnds, Split::kInactive,
       [](uint8_t, Reader) { CloseDoor(100, "Sysop exit.", false); }},
      {Key(Alt('L')), Use::kEnds, Use::kEnds, Split::kInactive, [](uint8_t, Reader) { LockOut(); }},
      {Key(Alt('Q')), Use::kWaitsOn, Use::kEnds, Split::kActs, [](uint8_t, Reader reader) { ToggleCapture(reader); }},
      {Key(Alt('V')), Use::kEnds, Use::kEnds, Split::kRedrawsFrame, [](uint8_t, Reader) { ViewLocalFile(); }},
      {Key(Alt('R')), Use::kIgnores, Use::kIgnores, Split::kRedrawsFrame, [](uint8_t, Reader) {}},
      {Key(Alt('I')), Use::kWaitsOn, Use::kIgnores, Split::kInactive, [](uint8_t, Reader) { NextExtraPage(); }},
      {Key(Alt('M')), Use::kWaitsOn, Use::kIgnores, Split::kInactive, [](uint8_t, Reader) { ToggleScreenLines(); }},
      {Key(kScanPgUp), Use::kEnds, Use::kEnds, Split::kInactive, [](uint8_t, Reader) { ChangeTime(kTimeStepSeconds); }},
      {Key(kScanPgDn), Use::kEnds, Use::kEnds, Split::kInactive,
       [](uint8_t, Reader) { ChangeTime(-kTimeStepSeconds); }},
      {Keys(Alt('1'), Alt('0')), Use::kWaitsOn, Use::kEnds, Split::kInactive,
       [](uint8_t code, Reader) { State().StatusPage = static_cast<uint8_t>(code - kScanAlt1 + 1); }},
      {Keys(ShiftF(1), ShiftF(10)), Use::kEnds, Use::kEnds, Split::kInactive,
       [](uint8_t code, Reader) { Print(Config.SysopMacros[code - ShiftF(1)]); }},
      {Keys(CtrlF(1), CtrlF(10)), Use::kEnds, Use::kEnds, Split::kInactive,
       [](uint8_t code, Reader) { Print(Config.SysopMacros[code - ShiftF(1)]); }},
      {Key(kScanUp), Use::kEnds, Use::kIgnores, Split::kInactive, [](uint8_t, Reader) { keys.arrows.up = true; }},
      {Key(kScanDown), Use::kEnds, Use::kIgnores, Split::kInactive, [](uint8_t, Reader) { keys.arrows.down = true; }},
      {Key(kScanLeft), Use::kEnds, Use::kIgnores, Split::kInactive, [](uint8_t, Reader) { keys.arrows.left = true; }},
      {Key(kScanRight), Use::kEnds, Use::kIgnores, Split::kInactive, [](uint8_t, Reader) { keys.arrows.right = true; }},
  };
  for (const SysopKey& key : kSysopKeys)
    if (extended >= key.codes.first && extended <= key.codes.last) return &key;
  return nullptr;
}

// Carries out one extended key as the reader's column of the table says. `finished` becomes
// false when GetKey is to go on waiting. Returns the key's result.
uint8_t CarryOutSysopKey(uint8_t code, Reader reader, bool& finished) {
  finished = true;
  const SysopKey* key = FindSysopKey(code);
  if (key == nullptr) return 0;
  switch (reader == Reader::kGetKey ? key->get_key : key->chat_key) {
    case Use::kEnds:
      key->effect(code, reader);
      return 0;
    case Use::kWaitsOn:
      key->effect(code, reader);
      finished = false;
      return 0;
    case Use::kIgnores:
      return 0;
    case Use::kStartsChat:
      // A chat key in a key wait inside a running chat (a prompt that an event showed): no
      // second chat starts, and the wait goes on.
      if (ChatRunning()) {
        finished = false;
        return 0;
      }
      key->effect(code, reader);
      return ascii::kCr;
    case Use::kEndsChat:
      return ascii::kEsc;
  }
  return 0;
}

}  // namespace

bool ArrowUp() { return keys.arrows.up; }
bool ArrowDown() { return keys.arrows.down; }
bool ArrowLeft() { return keys.arrows.left; }
bool ArrowRight() { return keys.arrows.right; }

void ResetKeys() { keys = KeysState{}; }

SplitChatUse CarryOutSplitChatKey(uint8_t code) {
  const SysopKey* key = FindSysopKey(code);
  if (key == nullptr) return Split::kInactive;
  if (key->split_chat == Split::kActs || key->split_chat == Split::kRedrawsFrame) key->effect(code, Reader::kSplitChat);
  return key->split_chat;
}

uint8_t GetKey() {
  State().LineCount = 1;
  uint8_t result = 0;
  bool finished = true;
  do {
    finished = true;
    keys.arrows = Arrows{};
    uint8_t key = WaitKey();
    bool from_caller = State().KeySource == KeyFrom::kCaller;
    if (from_caller && key == ascii::kEsc) {
      // The caller's escape sequences are consumed: ESC and one byte, or ESC "[" and one more,
      // of which A to D are the cursor keys. A local key that arrives in the middle ends the
      // sequence and is taken as this pass's key, so the sysop's key is not lost.
      key = WaitKey();
      from_caller = State().KeySource == KeyFrom::kCaller;
      if (from_caller && key == '[') {
        key = WaitKey();
        from_caller = State().KeySource == KeyFrom::kCaller;
        if (from_caller) keys.arrows = {.up = key == 'A', .down = key == 'B', .left = key == 'D', .right = key == 'C'};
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
      result = CarryOutSysopKey(code, Reader::kGetKey, finished);
      UpdateStatusLine();
    }
    if (result == ascii::kEsc || result == ascii::kBel) result = 0;
  } while (!finished);
  return result;
}

uint8_t GetChatKey() {
  State().LineCount = 1;
  const uint8_t key = WaitKey();
  if (State().KeySource == KeyFrom::kCaller || key != 0) return key;
  bool finished = true;
  const uint8_t code = platform::ReadKey();
  uint8_t result = CarryOutSysopKey(code, Reader::kChat, finished);
  UpdateStatusLine();
  return result == ascii::kEsc ? ascii::kEsc : 0;
}

void SaveScreen(uint8_t*& block) {
  if (block) platform::FreeMem(block, kScreenBlockBytes);
  block = static_cast<uint8_t*>(platform::GetMem(kScreenBlockBytes));
  keys.saved_screen_bytes = ScreenBytes();
  std::memcpy(block, VideoBuffer(), keys.saved_screen_bytes);
  block[kCursorXOffset] = static_cast<uint8_t>(platform::WhereX());
  block[kCursorYOffset] = static_cast<uint8_t>(platform::WhereY());
}

void RestoreScreen(uint8_t*& block) {
  if (!block) return;
  const size_t shown = ScreenBytes();
  std::memcpy(VideoBuffer(), block, keys.saved_screen_bytes < shown ? keys.saved_screen_bytes : shown);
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

  SetScreenRows(Config.Lines25 ? kScreenRowsTall : kScreenRowsNormal);
  SetScreenMode();
  // A terminal that cannot show all 50 rows keeps 25.
  const int rows_shown = platform::ScreenRows() < platform::ScreenRowsAvailable() ? platform::ScreenRows()
                                                                                  : platform::ScreenRowsAvailable();
  if (state.ScreenRows > rows_shown) {
    SetScreenRows(kScreenRowsNormal);
    SetScreenMode();
  }
  const int top = DoorRec.StatusLineShown ? kStatusLineRows + 1 : 1;
  platform::Window(1, top, kScreenColumns, state.ScreenRows);
  UpdateStatusLine();

  RestoreScreen(ScreenCopy);

  if (state.ScreenRows == kScreenRowsTall) {
    platform::GotoXY(x, y);
  } else {
    const int last_row = DoorRec.StatusLineShown ? kScreenRowsNormal - kStatusLineRows : kScreenRowsNormal;
    platform::GotoXY(x, y <= last_row ? y : y - kScreenRowsNormal);
  }
  CursorOn();
}
