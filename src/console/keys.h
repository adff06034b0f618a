// Key input from the caller and the sysop, and the sysop's command keys.
#pragma once

#include <cstdint>

#include "bbs/records.h"

// The direction flags: which cursor key the last pass of GetKey saw (its result is then 0).
bool ArrowUp();
bool ArrowDown();
bool ArrowLeft();
bool ArrowRight();

void ResetKeys();  // start values: no direction flag set, no screen saved
uint8_t GetKey();
uint8_t GetChatKey();

// What the split chat does with a sysop key, which it reads itself: the key table's split-chat
// column.
enum class SplitChatUse : uint8_t {
  kInactive,      // no effect; the chat goes on
  kActs,          // carries the key out; the chat goes on
  kRedrawsFrame,  // carries the key out, then the chat draws its frame again
  kEndsChat,      // no effect; the chat ends
};
// Carries out an extended key that the split chat read, as the table's split-chat column says,
// and returns that column's entry for the chat's next step.
SplitChatUse CarryOutSplitChatKey(uint8_t code);

void SaveScreen(uint8_t*& block);
void RestoreScreen(uint8_t*& block);
void ViewLocalFile();
void WriteBlacklist(BbsConfig& config, DoorRecord& door);
void ToggleScreenLines();
