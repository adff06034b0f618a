// Code page 437 glyphs as Unicode: the table the presenter and the screen dump draw with.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace platform::cp437;

// Holds the byte-to-glyph table to known Unicode values at chosen bytes, then runs bytes 1 to 255
// there and back, and last checks the UTF-8 strings made from such bytes. The tests share no state
// and can run in any order.
TEST(Cp437, SpotChecksAcrossTheTable) {
  struct Case {
    uint8_t byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0D, U'\u266A'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'},
      {0x20, U' '},      {'A', U'A'},       {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x81, U'\u00FC'},
      {0x9E, U'\u20A7'}, {0xA8, U'\u00BF'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xBA, U'\u2551'}, {0xC4, U'\u2500'},
      {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xDA, U'\u250C'}, {0xDB, U'\u2588'}, {0xDF, U'\u2580'}, {0xE1, U'\u00DF'},
      {0xE6, U'\u00B5'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) EXPECT_EQ(ToUnicode(c.byte), c.glyph) << std::hex << int(c.byte);
}

TEST(Cp437, EveryByteHasItsOwnGlyphAndMapsBack) {
  std::set<char32_t> seen;
  // Starts at 1 because 0x00 and 0x20 both give a space: with 0 included, the insert for 32 would
  // fail.
  for (int b = 1; b < 256; ++b) {
    char32_t u = ToUnicode(static_cast<uint8_t>(b));
    EXPECT_TRUE(seen.insert(u).second) << "glyph of " << b << " used twice";
    EXPECT_EQ(FromUnicode(u), b);
  }
  EXPECT_EQ(FromUnicode(U'\u20AC'), -1);  // the euro sign came after code page 437
  // Byte 13 draws as U+266A, so U+000D is no glyph of the table, yet it comes back as 13, not -1.
  EXPECT_EQ(FromUnicode(U'\r'), '\r');
}

TEST(Cp437, Utf8Text) {
  EXPECT_EQ(ToUtf8("a\xC4\xFE"), "a\u2500\u25A0");
  EXPECT_EQ(GlyphUtf8(0x01), "\u263A");
  EXPECT_EQ(GlyphUtf8('z'), "z");
}

}  // namespace
