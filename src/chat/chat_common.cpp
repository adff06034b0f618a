// Pieces that both chats use.
#include "chat/chat_common.h"

#include <cstdint>

#include "bbs/door.h"
#include "bbs/string_base.h"
#include "chat/chat.h"
#include "comm/port.h"
#include "output/pipeline.h"
#include "platform/ascii.h"
#include "text/text.h"

namespace chat {

namespace {

constexpr int kStringSysopColour = 10;
constexpr int kStringCallerColour = 11;
constexpr uint8_t kFirstLanguage = 1;
constexpr uint8_t kLastLanguage = 5;

// What the chats keep between calls: how many are running (a chat's prompt can start no other).
struct ChatState {
  int running_chats = 0;
};
ChatState chat_state;

}  // namespace

RunningChat::RunningChat() { ++chat_state.running_chats; }
RunningChat::~RunningChat() { --chat_state.running_chats; }

PString SpeakerColour(Speaker speaker) {
  return WordAt(StringBaseText(speaker == Speaker::kSysop ? kStringSysopColour : kStringCallerColour), 1);
}

bool IsTyped(uint8_t key) { return key >= ascii::kSpace || key == ascii::kCr || key == ascii::kBs; }

void PrintTyped(const PString& colour, const PString& text) {
  if (!colour.Empty()) Print(colour);
  // One character at a time: every code of the board is longer than one character, so none can
  // form, and the caller's terminal still gets exactly the typed bytes.
  for (int i = 1; i <= text.Length(); ++i) Print(PString::Char(text.At(i)));
}

void FixLanguage() {
  if (DoorRec.Language < kFirstLanguage || DoorRec.Language > kLastLanguage) DoorRec.Language = kFirstLanguage;
}

bool CallerByteWaiting() { return DoorRec.LocalMode == 0 && PortCharReady() && PortCarrier(); }

void AddChatTime(const PString& start_time) {
  const int32_t seconds = SecondsBetween(start_time, TimeNow());
  // The total stays at the largest value instead of wrapping round to a negative one.
  DoorRec.ChatTotal = SaturatingAdd(DoorRec.ChatTotal, seconds);
  if (seconds > DoorRec.ChatRecord) DoorRec.ChatRecord = seconds;
}

}  // namespace chat

bool ChatRunning() { return chat::chat_state.running_chats > 0; }

void ResetChat() { chat::chat_state = chat::ChatState{}; }
