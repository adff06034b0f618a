// Text, number and clock helpers on PString values. Pure functions; widths and formats reach the
// caller's screen and the board's files, so they are fixed.
#pragma once

#include <cstdint>

#include "platform/pstring.h"

constexpr int32_t kSecondsPerMinute = 60;

// An ASCII letter in upper case; every other byte as it is.
constexpr uint8_t UpperChar(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c; }
// The value of an upper-case hexadecimal digit (0-9, A-F), or -1.
constexpr int UpperHexDigitValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// The same for any hexadecimal digit (0-9, A-F, a-f).
constexpr int HexDigitValue(uint8_t c) { return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : UpperHexDigitValue(c); }
// Sums and differences of 32-bit values (time counts) that stick at either end instead of
// wrapping round to the other sign, which would turn "no time left" into "years left".
int32_t SaturatingAdd(int32_t a, int32_t b);
int32_t SaturatingSub(int32_t a, int32_t b);
PString UpperCase(const PString& text);
PString StripTrailingBackslash(const PString& text);
PString FitText(const PString& text, int width, bool pad);
PString WordAt(const PString& text, int n);
int16_t StrToInt(const PString& text);
// The same reading without the cut to 16 bits; false when the text is not a number.
bool StrToLong(const PString& text, int32_t& value);
PString IntToStr(int16_t value, int width);
PString LongToStr(int32_t value, int width);
PString RealToStr(double value, int width);
// A byte count of the caller's record as shown: a damaged real (NaN or infinite) counts as nothing.
PString ByteCountText(double bytes);
PString TwoDigits(uint16_t value);
PString TimeNow();       // hh:mm:ss
PString TimeNowShort();  // hh:mm
PString DateNow();       // mm-dd-yy
int32_t SecondsBetween(const PString& from, const PString& to);
bool FileExists(const PString& name);
