// Memory the door reads and writes directly: text video memory and the BIOS data area.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

constexpr uint16_t kColourSegment = 0xB800;
constexpr uint16_t kMonoSegment = 0xB000;
constexpr size_t kVideoMemoryBytes = 0x8000;  // one 32 KB text buffer per segment

// Text video memory at B800h (colour) or B000h (mono): character, attribute pairs, row by row,
// 80 columns. The buffer of the current mode is what the presenter shows.
uint8_t* VideoMemory(uint16_t segment);

// The BIOS keyboard flag byte at 0040:0017 (Caps 40h, Num 20h, Scroll 10h) and the byte after.
uint8_t& KeyboardFlags();
uint8_t& KeyboardFlags2();

}  // namespace platform
