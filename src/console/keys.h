// Key input from the caller and the sysop, and the sysop's command keys.
#pragma once

#include <cstdint>

#include "bbs/records.h"

extern bool ArrowUp, ArrowDown, ArrowLeft, ArrowRight;

uint8_t GetKey();
uint8_t GetChatKey();
void SaveScreen(uint8_t*& block);
void RestoreScreen(uint8_t*& block);
void ViewLocalFile();
void WriteBlacklist(BbsConfig& config, DoorRecord& door);
void ToggleScreenLines();
