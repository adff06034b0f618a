// Key input from the caller and the sysop, and the sysop's command keys.
#pragma once

#include <cstdint>

#include "bbs/records.h"

// The direction flags: which cursor key the last pass of GetKey saw (its result is then 0).
extern bool& ArrowUp;
extern bool& ArrowDown;
extern bool& ArrowLeft;
extern bool& ArrowRight;

void ResetKeys();  // start values: no direction flag set, no screen saved
uint8_t GetKey();
uint8_t GetChatKey();
void SaveScreen(uint8_t*& block);
void RestoreScreen(uint8_t*& block);
void ViewLocalFile();
void WriteBlacklist(BbsConfig& config, DoorRecord& door);
void ToggleScreenLines();
