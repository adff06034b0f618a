// Whole rows of the current mode's text buffer, for the local ANSI emulator's fast paths: the
// buffer itself, and the scroll of a band of full-width rows as the console's line feed at the
// bottom of a full-width window does it.
#pragma once

#include <cstdint>

namespace platform {

constexpr int kVideoRowBytes = 160;  // 80 cells of character, attribute

// The text buffer of the current mode (B000h in a mono mode, else B800h): what the console
// writes and the presenter shows, for the rows the mode shows (the rest of the buffer is reached
// through VideoMemory).
uint8_t* ActiveVideoMemory();

// Moves screen rows first+1 .. last (1-based, full width) up by one and blanks row last in attr.
// Rows outside the current mode's screen are not touched.
void ScrollRowsUp(int first, int last, uint8_t attr);

}  // namespace platform
