// The page prompt, the press-a-key prompt and the line eraser.
#pragma once

#include <cstdint>

void EraseLeft(uint8_t n);
void PausePrompt();
void MorePrompt();
