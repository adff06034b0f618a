// The upper-casing of a letter, the hexadecimal digit values and the 32-bit sums that stick at their ends, which the
// door's number reading, colour codes, time counts and boardtool's escapes share.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>

#include "text/text.h"

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(HexDigits, ValuesOfEitherCaseOrOfTheUpperCaseOnly) {
  struct Case {
    uint8_t c;
    int any_case;
    int upper_only;
  };
  const Case cases[] = {
      {'0', 0, 0},   {'9', 9, 9},   {'A', 10, 10}, {'F', 15, 15},  {'a', 10, -1},
      {'f', 15, -1}, {'G', -1, -1}, {'g', -1, -1}, {'/', -1, -1},  {':', -1, -1},
      {'@', -1, -1}, {'`', -1, -1}, {' ', -1, -1}, {0x00, -1, -1}, {0xC1, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HexDigitValue(c.c), c.any_case) << "character " << int{c.c};
    EXPECT_EQ(UpperHexDigitValue(c.c), c.upper_only) << "character " << int{c.c};
  }
}

TEST(UpperChar, RaisesOnlyTheAsciiLetters) {
  const uint8_t bytes[] = {'a', 'm', 'z', 'A', 'Z', '`', '{', '@', '[', '1', ' ', 0x00, 0x84, 0xE1, 0xFF};
  const uint8_t upper[] = {'A', 'M', 'Z', 'A', 'Z', '`', '{', '@', '[', '1', ' ', 0x00, 0x84, 0xE1, 0xFF};
  for (size_t i = 0; i < sizeof bytes; ++i) EXPECT_EQ(UpperChar(bytes[i]), upper[i]) << "byte " << int{bytes[i]};
}

TEST(SaturatingSums, StickAtEitherEndInsteadOfWrapping) {
  struct Case {
    int32_t a;
    int32_t b;
    int32_t sum;
    int32_t difference;
  };
  const Case cases[] = {
      {3600, 60, 3660, 3540},
      {0, 0, 0, 0},
      {-5, 7, 2, -12},
      {kMax, 1, kMax, kMax - 1},
      {kMax, kMax, kMax, 0},
      {kMin, -1, kMin, kMin + 1},
      {kMin, kMax, -1, kMin},
      {0, kMin, kMin, kMax},  // minus the lowest value does not fit: it sticks at the top
      {kMax - 10, 20, kMax, kMax - 30},
      {-100, kMax, kMax - 100, kMin},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SaturatingAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
    EXPECT_EQ(SaturatingSub(c.a, c.b), c.difference) << c.a << " - " << c.b;
  }
}

}  // namespace
