// Code page 437, the PC's character set, and Unicode: the glyph every byte shows on the text
// screen (0x00-0x1F and 0x7F are graphic glyphs there, not control characters).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::cp437 {

// The Unicode code point of the glyph of byte b; byte 0 shows as a blank (U+0020).
char32_t ToUnicode(uint8_t b);
// UTF-8 text of one byte's glyph.
std::string GlyphUtf8(uint8_t b);
// UTF-8 text of a run of code page 437 bytes, glyph for glyph.
std::string ToUtf8(std::string_view cp437_text);
// The byte whose glyph is code point u, or -1 when code page 437 has no such glyph. Control
// code points U+0000-U+001F and U+007F map to themselves.
int FromUnicode(char32_t u);

}  // namespace platform::cp437
