// The line chat: sysop and caller type onto one shared line, each in a colour of their own; the
// line wraps like a terminal's and the replacement table expands abbreviations as they are
// typed.
#include <cstdint>

#include "bbs/door.h"
#include "bbs/node_status.h"
#include "bbs/string_base.h"
#include "chat/chat.h"
#include "chat/chat_common.h"
#include "chat/word_wrap_table.h"
#include "console/keys.h"
#include "console/status_line.h"
#include "input/prompts.h"
#include "output/pipeline.h"
#include "output/text_display.h"
#include "platform/ascii.h"
#include "platform/idle.h"
#include "supervision/supervision.h"
#include "text/text.h"

namespace {

using chat::Speaker;

// The last column that a typed character may take before the line wraps.
constexpr int kLastColumn = 78;
constexpr uint8_t kModeAlternateBanner = 2;

class LineChatSession {
 public:
  explicit LineChatSession(ReplacementTable table) : table_(table), colour_(chat::SpeakerColour(Speaker::kSysop)) {}

  // One key of either party: the speaker's colour follows whoever pressed a key; a key that
  // types nothing still makes its party the speaker.
  void Key(Speaker speaker, uint8_t key) {
    if (speaker != previous_) {
      colour_ = chat::SpeakerColour(speaker);
      previous_ = speaker;
    }
    if (chat::IsTyped(key)) Type(key);
  }

 private:
  void NewLine() {
    PrintLn(PString());
    line_.Clear();
    column_ = 1;
  }

  // The position of the last space in the line, 0 when there is none.
  int LastSpace() const {
    for (int i = line_.Length(); i >= 1; --i)
      if (line_.At(i) == ascii::kSpace) return i;
    return 0;
  }

  // Past the last column the unfinished word moves down to the next line with the cursor; a
  // line of a single word, or one that ends in a space, simply breaks.
  void Wrap() {
    const int space = LastSpace();
    if (space > 0 && line_.Last() != ascii::kSpace) {
      const PString word = line_.Copy(space + 1, line_.Length() - space);
      EraseLeft(static_cast<uint8_t>(word.Length()));
      NewLine();
      line_ = word;
      chat::PrintTyped(PString(), line_);
      column_ = line_.Length() + 1;
    } else {
      NewLine();
    }
  }

  void Replace() {
    for (int i = 0; i < table_.count; ++i) {
      const PString key = ReplacementKey(table_.entries[i]);
      if (key.Empty() || key.Length() > line_.Length()) continue;
      const int from = line_.Length() - key.Length() + 1;
      if (UpperCase(line_.Copy(from, key.Length())) != key) continue;
      const PString replacement = ReplacementText(table_.entries[i]);
      EraseLeft(static_cast<uint8_t>(key.Length()));
      line_.Delete(from, key.Length());
      column_ -= key.Length();
      if (column_ + replacement.Length() > kLastColumn) {
        PrintLn(PString());
        Print(colour_ + replacement);
        line_ = replacement;
        column_ = replacement.Length() + 1;
      } else {
        Print(colour_ + replacement);
        line_.Append(replacement);
        column_ += replacement.Length();
      }
    }
  }

  void Type(uint8_t c) {
    if (column_ > kLastColumn && c != ascii::kCr && c != ascii::kBs && c != ascii::kSpace) Wrap();
    if (c == ascii::kBs) {
      if (column_ > 1) {
        EraseLeft(1);
        line_.Delete(line_.Length(), 1);
        --column_;
      }
      return;
    }
    if (c == ascii::kCr) {
      NewLine();
      return;
    }
    // Spaces past the last column do not wrap; a line that has reached the text's capacity
    // goes on below rather than losing what is typed.
    if (line_.Length() >= PString::kCapacity) NewLine();
    chat::PrintTyped(colour_, PString::Char(c));
    line_.Append(c);
    ++column_;
    Replace();
  }

  ReplacementTable table_;
  PString line_;
  int column_ = 1;
  Speaker previous_ = Speaker::kSysop;
  PString colour_;
};

// The drop record's flags, the status line, the chat's banner; paging off for the chat.
void ShowChatStart(DoorState& state, uint8_t mode) {
  DoorRec.ChattedFlag = 1;
  DoorRec.ChatRequested = 0;
  UpdateStatusLine();
  chat::FixLanguage();
  ShowTextFile(LanguageText(mode == kModeAlternateBanner ? "CHATSTA1" : "CHATSTAR"));
  state.PauseEnabled = 0;
}

// A key from the key wait: the caller's when the caller's byte came first in it (the caller's
// ESC does not end the chat), else the sysop's. True for the sysop's ESC, which ends the chat.
bool LocalKeyEnds(const DoorState& state, LineChatSession& session, uint8_t key) {
  if (state.KeySource == KeyFrom::kCaller) {
    session.Key(Speaker::kCaller, key);
    return false;
  }
  if (key == ascii::kEsc) return true;
  session.Key(Speaker::kSysop, key);
  return false;
}

// One pass of the chat: a key from the key wait, then a byte of the caller's, else the idle
// wait. False when the sysop ended the chat.
bool ChatPass(DoorState& state, LineChatSession& session) {
  bool busy = false;
  bool ending = false;
  const bool local_key = PollLocalKey();
  const uint8_t key = local_key ? GetChatKey() : 0;
  // What ran in the key wait may have turned paging on: an event that showed a text, a
  // sysop key such as the local file view. A page prompt in the middle of the chat would
  // take the parties' keys as its answer, so paging stays off for the chat's whole length.
  state.PauseEnabled = 0;
  if (local_key) {
    busy = true;
    ending = LocalKeyEnds(state, session, key);
  }
  // The pass that ends the chat still takes the caller's byte.
  if (chat::CallerByteWaiting()) {
    busy = true;
    session.Key(Speaker::kCaller, WaitKey());
  }
  if (!busy) platform::IdleWait();
  return !ending;
}

}  // namespace

void LineChat(uint8_t mode) {
  const chat::RunningChat running;
  DoorState& state = State();
  WriteLog("Sysop started linechat.");
  const PString start_time = TimeNow();
  WriteNodeStatus(kActivityChat, PString());
  LineChatSession session(LoadReplacementTable());
  ShowChatStart(state, mode);
  for (bool going = true; going;) going = ChatPass(state, session);
  ShowTextFile(LanguageText("CHATEND"));
  state.PauseEnabled = 1;
  chat::AddChatTime(start_time);
  WriteLog("Sysop ended linechat.");
}
