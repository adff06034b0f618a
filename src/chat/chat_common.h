// What the line chat and the split-screen chat share: the speakers' colours, the printing of
// typed text, the language fix and the chat time.
#pragma once

#include <cstdint>

#include "platform/pstring.h"

namespace chat {

enum class Speaker { kCaller = 0, kSysop = 1 };

// The colour code put in front of what the speaker types: the first word of the node's text 10
// (the sysop) or 11 (the caller).
PString SpeakerColour(Speaker speaker);

// A key that types something in a chat: a printable character, CR or BS.
bool IsTyped(uint8_t key);

// Text that a party typed, shown as typed: the board's codes in it are not carried out, so a
// caller cannot hang up the line or clear the screen by typing them. The colour goes first.
void PrintTyped(const PString& colour, const PString& text);

// Marks a chat as running for the length of its scope, also when the call ends inside it.
class RunningChat {
 public:
  RunningChat();
  ~RunningChat();
  RunningChat(const RunningChat&) = delete;
  RunningChat& operator=(const RunningChat&) = delete;
};

// A language outside 1..5 becomes 1, so that the chat's texts come from a real directory.
void FixLanguage();

// True when the caller's byte can be taken at once: the caller side of a chat pass.
bool CallerByteWaiting();

// Adds the chat's length since start_time (hh:mm:ss; whole minutes times 60) to ChatTotal and
// makes it ChatRecord when it is longer.
void AddChatTime(const PString& start_time);

}  // namespace chat
