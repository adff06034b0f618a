// The split-screen chat: the sysop types in the upper half of the screen and the caller in the
// lower half, each half with its own cursor, word wrap and scrolling. Everything is drawn with
// cursor positioning through the output pipeline, so the sysop's screen and the caller's
// terminal show the same picture.
#include <cstdint>

#include "bbs/door.h"
#include "bbs/node_status.h"
#include "bbs/string_base.h"
#include "chat/chat.h"
#include "chat/chat_common.h"
#include "console/keys.h"
#include "console/status_line.h"
#include "input/prompts.h"
#include "output/pipeline.h"
#include "output/text_display.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/idle.h"
#include "supervision/supervision.h"
#include "text/text.h"

namespace {

using chat::Speaker;

constexpr int kFirstColumn = 2;
constexpr int kLastColumn = 78;
constexpr int kLineCapacity = 80;
constexpr int kHalfWidth = kLastColumn - kFirstColumn + 1;  // 77 columns of text

constexpr int kSysopFirstRow = 2;
constexpr int kSysopLastRow = 10;
constexpr int kCallerFirstRow = 12;
constexpr int kCallerLastRow = 21;
constexpr int kNameColumn = 60;
constexpr int kSysopNameRow = 11;
constexpr int kCallerNameRow = 22;
constexpr int kNameWidth = 13;

struct Half {
  int first_row;
  int last_row;
  int column = kFirstColumn;
  int row;
  PString previous;
  PString current;

  Half(int first, int last) : first_row(first), last_row(last), row(first) {}
};

class SplitChatSession {
 public:
  SplitChatSession()
      : sysop_(kSysopFirstRow, kSysopLastRow),
        caller_(kCallerFirstRow, kCallerLastRow),
        colour_(chat::SpeakerColour(Speaker::kCaller)) {}

  void Key(Speaker speaker, uint8_t key) {
    if (speaker != speaker_) {
      speaker_ = speaker;
      colour_ = chat::SpeakerColour(speaker);
    }
    if (!chat::IsTyped(key)) return;
    Half& half = speaker == Speaker::kSysop ? sysop_ : caller_;
    Half& other = speaker == Speaker::kSysop ? caller_ : sysop_;
    Type(half, key);
    if (half.row > half.last_row) Scroll(half);
    if (key == ascii::kCr) {
      half.previous = half.current;
      half.current.Clear();
      // Both screens show the cursor where the other party types next.
      CursorTo(static_cast<int16_t>(other.column), static_cast<int16_t>(other.row));
    }
  }

 private:
  // The half keeps its last two lines on top and continues below them.
  void Scroll(Half& half) {
    const PString blank = PString::Repeat(ascii::kSpace, kHalfWidth);
    for (int row = half.first_row; row <= half.last_row; ++row) {
      CursorTo(kFirstColumn, static_cast<int16_t>(row));
      Print(blank);
    }
    CursorTo(kFirstColumn, static_cast<int16_t>(half.first_row));
    chat::PrintTyped(colour_, half.previous);
    CursorTo(kFirstColumn, static_cast<int16_t>(half.first_row + 1));
    chat::PrintTyped(colour_, half.current);
    half.column = kFirstColumn;
    half.row = half.first_row + 2;
  }

  static int LastSpace(const PString& line) {
    for (int i = line.Length(); i >= 1; --i)
      if (line.At(i) == ascii::kSpace) return i;
    return 0;
  }

  // A word stands before the line's last space: a line that only begins with spaces holds one
  // word, which breaks where it is instead of moving down.
  static bool WordBefore(const PString& line, int last_space) {
    for (int i = 1; i < last_space; ++i)
      if (line.At(i) != ascii::kSpace) return true;
    return false;
  }

  void Wrap(Half& half, uint8_t c) {
    PString carried;
    const int space = LastSpace(half.current);
    if (space > 0 && WordBefore(half.current, space) && c != ascii::kSpace && half.current.Last() != ascii::kSpace) {
      carried = half.current.Copy(space + 1, half.current.Length() - space);
      CursorTo(static_cast<int16_t>(half.column), static_cast<int16_t>(half.row));
      EraseLeft(static_cast<uint8_t>(carried.Length()));
      half.current.SetLength(space);
    }
    half.column = kFirstColumn;
    ++half.row;
    if (half.row > half.last_row) Scroll(half);
    half.previous = half.current;
    half.current = carried;
    CursorTo(static_cast<int16_t>(half.column), static_cast<int16_t>(half.row));
    chat::PrintTyped(colour_, half.current);
    half.column = half.current.Length() + 2;
  }

  void Type(Half& half, uint8_t c) {
    if (c == ascii::kBs) {
      if (half.column > kFirstColumn) {
        CursorTo(static_cast<int16_t>(half.column), static_cast<int16_t>(half.row));
        EraseLeft(1);
        --half.column;
        half.current.Delete(half.current.Length(), 1);
      }
      return;
    }
    if (c == ascii::kCr) {
      half.column = kFirstColumn;
      ++half.row;
      CursorTo(static_cast<int16_t>(half.column), static_cast<int16_t>(half.row));
      return;
    }
    if (half.column > kLastColumn) Wrap(half, c);
    CursorTo(static_cast<int16_t>(half.column), static_cast<int16_t>(half.row));
    ++half.column;
    if (half.current.Length() < kLineCapacity) half.current.Append(c);
    chat::PrintTyped(colour_, PString::Char(c));
  }

  Half sysop_;
  Half caller_;
  Speaker speaker_ = Speaker::kCaller;
  PString colour_;
};

// The frame with its lines and titles. Paging stays off during the chat: the frame is drawn
// whole, and no page prompt can take the parties' keys later.
void ShowFrame() {
  State().PauseEnabled = 0;
  ShowTextFile(LanguageText("SPLIT"));
  State().PauseEnabled = 0;
}

// One key from the sysop's keyboard, read directly: ESC ends the chat; an extended key does what
// the key table's split-chat column says. Returns false when the chat ends.
bool SysopKey(SplitChatSession& session) {
  const uint8_t key = platform::ReadKey();
  if (key == ascii::kEsc) return false;
  if (key != 0) {
    session.Key(Speaker::kSysop, key);
    return true;
  }
  // The extended key's scan code, read after the keyboard's 0 prefix.
  switch (CarryOutSplitChatKey(platform::ReadKey())) {
    case SplitChatUse::kEndsChat:
      return false;
    case SplitChatUse::kRedrawsFrame:
      ShowFrame();
      break;
    case SplitChatUse::kInactive:
    case SplitChatUse::kActs:
      break;
  }
  session.Key(Speaker::kSysop, 0);
  return true;
}

}  // namespace

void SplitChat() {
  const chat::RunningChat running;
  DoorState& state = State();
  WriteLog("Sysop started splitchat.");
  const PString start_time = TimeNow();
  WriteNodeStatus(kActivityChat, PString());

  state.PauseEnabled = 0;
  DoorRec.ChatRequested = 0;
  UpdateStatusLine();
  chat::FixLanguage();
  ShowFrame();
  CursorTo(kNameColumn, kSysopNameRow);
  chat::PrintTyped(PString(), FitText(Config.SysopName, kNameWidth, true));
  CursorTo(kNameColumn, kCallerNameRow);
  chat::PrintTyped(PString(), FitText(DoorRec.UserName, kNameWidth, true));

  SplitChatSession session;
  bool ending = false;
  while (!ending) {
    bool busy = false;
    if (PollLocalKey()) {
      busy = true;
      ending = !SysopKey(session);
    }
    // The pass that ends the chat still takes the caller's byte.
    if (chat::CallerByteWaiting()) {
      busy = true;
      session.Key(Speaker::kCaller, WaitKey());
    }
    if (!busy) platform::IdleWait();
  }

  PrintLn("@CLS@");
  state.PauseEnabled = 1;
  chat::AddChatTime(start_time);
  WriteLog("Sysop ended splitchat.");
}
