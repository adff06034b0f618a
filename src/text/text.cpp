// Text, number and clock helpers. Their widths and formats end up on the caller's screen and in
// the board's files, so every one of them is exact to the byte.
#include "text/text.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/ascii.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

constexpr uint8_t kBackslash = '\\';
constexpr uint8_t kHexPrefix = '$';

// A full day of one-minute steps: the most SecondsBetween ever needs for texts it can match.
constexpr int kMinutesPerDay = 24 * 60;
constexpr int kTimeTextLength = 8;  // hh:mm:ss

int ClampWidth(int width) {
  if (width < 0) return 0;
  return width > PString::kCapacity ? PString::kCapacity : width;
}

// Puts spaces on the left of digits up to width.
PString PadLeft(const PString& digits, int width) {
  width = ClampWidth(width);
  if (digits.Length() >= width) return digits;
  return PString::Repeat(ascii::kSpace, width - digits.Length()) + digits;
}

bool IsValidClockText(const PString& t) {
  auto digit = [&](int pos) { return t.At(pos) >= '0' && t.At(pos) <= '9'; };
  if (t.Length() != kTimeTextLength || t.At(3) != ':' || t.At(6) != ':') return false;
  for (int pos : {1, 2, 4, 5, 7, 8})
    if (!digit(pos)) return false;
  int hour = (t.At(1) - '0') * 10 + (t.At(2) - '0');
  int minute = (t.At(4) - '0') * 10 + (t.At(5) - '0');
  int second = (t.At(7) - '0') * 10 + (t.At(8) - '0');
  return hour <= 23 && minute <= 59 && second <= 59;
}

int MinuteOfDay(const PString& t) {
  return ((t.At(1) - '0') * 10 + (t.At(2) - '0')) * 60 + (t.At(4) - '0') * 10 + (t.At(5) - '0');
}

// Minutes of the day of a clock at hour and minute.
int ClockMinute(int hour, int minute) { return hour * 60 + minute; }

// The characters at pos and pos + 1 of t as a two-digit number; -1 when they are not two digits.
int TwoDigitValue(const PString& t, int pos) {
  auto digit = [&](int p) { return t.At(p) >= '0' && t.At(p) <= '9'; };
  return digit(pos) && digit(pos + 1) ? (t.At(pos) - '0') * 10 + (t.At(pos + 1) - '0') : -1;
}

// SecondsBetween for any two texts of eight characters. It counts what going forward one minute
// at a time would count, until the working time reads exactly like `to` or a day of steps is
// made: the working time starts as the hh:mm of `from` with the seconds of `to`, and each step
// takes its hour (characters 1-2) and minute (4-5) as numbers, adds a minute (23:59 wraps to
// 00:00, a minute above 59 carries into the hour) and writes them back as TwoDigits with the
// separators of `to`. While hour and minute write as two digits each, the steps are plain clock
// arithmetic and are counted in one go; only an hour of 100 or a value that does not write as two
// digits (a negative one) is stepped through as text.
int32_t SecondsBetweenAnyTexts(const PString& from, const PString& to) {
  if (from.Copy(1, 6) == to.Copy(1, 6)) return 0;
  const int to_hour = TwoDigitValue(to, 1);
  const int to_minute = TwoDigitValue(to, 4);
  const bool to_in_day = to_hour >= 0 && to_hour <= 23 && to_minute >= 0 && to_minute <= 59;
  constexpr int kLastHour = 99;  // the largest hour that writes as two digits
  auto result = [](int steps) { return (steps < kMinutesPerDay ? steps : kMinutesPerDay) * kSecondsPerMinute; };

  int hour = StrToInt(from.Copy(1, 2));
  int minute = StrToInt(from.Copy(4, 2)) + 1;
  int count = 1;
  for (;;) {
    if (hour == 23 && minute > 59) {
      hour = 0;
      minute = 0;
    } else if (minute > 59) {
      minute = 0;
      ++hour;
    }
    // The working time after count steps; the minute is 59 or less here.
    const bool two_digits = hour >= 0 && hour <= kLastHour && minute >= 0;
    if (two_digits) {
      if (hour == to_hour && minute == to_minute) return result(count);
      if (count >= kMinutesPerDay) return result(count);
      const int now = ClockMinute(hour, minute);
      if (hour <= 23) {
        // Round the clock for ever: `to` comes round within a day, or never.
        if (!to_in_day) return result(kMinutesPerDay);
        return result(count + (ClockMinute(to_hour, to_minute) - now + kMinutesPerDay) % kMinutesPerDay);
      }
      // Hours 24 to 99 count up to 99:59 and then carry into an hour of 100.
      const int target = ClockMinute(to_hour, to_minute);
      if (to_hour > 23 && to_minute >= 0 && to_minute <= 59 && target > now) return result(count + target - now);
      count += ClockMinute(kLastHour, 59) - now + 1;
      if (count > kMinutesPerDay) return result(kMinutesPerDay);
      hour = kLastHour + 1;
      minute = 0;
      continue;
    }
    // A value that does not write as two digits moves the later characters: one step as text.
    const PString working = TwoDigits(static_cast<uint16_t>(hour)) + PString::Char(to.At(3)) +
                            TwoDigits(static_cast<uint16_t>(minute)) + to.Copy(6, 3);
    if (working == to || count >= kMinutesPerDay) return result(count);
    hour = StrToInt(working.Copy(1, 2));
    minute = StrToInt(working.Copy(4, 2)) + 1;
    ++count;
  }
}

// A 64-bit result brought back into 32 bits: past either end it sticks at that end.
int32_t Saturated(int64_t r) {
  if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (r < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

}  // namespace

int32_t SaturatingAdd(int32_t a, int32_t b) { return Saturated(static_cast<int64_t>(a) + b); }
int32_t SaturatingSub(int32_t a, int32_t b) { return Saturated(static_cast<int64_t>(a) - b); }

PString UpperCase(const PString& text) {
  PString r = text;
  for (int i = 1; i <= r.Length(); ++i) r.Set(i, UpperChar(r.At(i)));
  return r;
}

PString StripTrailingBackslash(const PString& text) {
  if (text.Last() != kBackslash) return text;
  return text.Copy(1, text.Length() - 1);
}

PString FitText(const PString& text, int width, bool pad) {
  width = ClampWidth(width);
  if (text.Length() > width) return text.Copy(1, width);
  if (pad && text.Length() < width) return text + PString::Repeat(ascii::kSpace, width - text.Length());
  return text;
}

PString WordAt(const PString& text, int n) {
  int pos = 1;
  const int length = text.Length();
  for (int word = 1; pos <= length; ++word) {
    while (pos <= length && text.At(pos) == ascii::kSpace) ++pos;
    if (pos > length) break;
    int start = pos;
    while (pos <= length && text.At(pos) != ascii::kSpace) ++pos;
    if (word == n) return text.Copy(start, pos - start);
  }
  return PString();
}

bool StrToLong(const PString& text, int32_t& value) {
  value = 0;
  int pos = 1;
  const int length = text.Length();
  while (pos <= length && text.At(pos) == ascii::kSpace) ++pos;
  bool negative = false;
  if (text.At(pos) == '+' || text.At(pos) == '-') {
    negative = text.At(pos) == '-';
    ++pos;
  }
  // The magnitude is gathered in 64 bits, so an overflow of 32 bits is seen and refused.
  int64_t magnitude = 0;
  if (text.At(pos) == kHexPrefix) {
    ++pos;
    if (pos > length) return false;
    for (; pos <= length; ++pos) {
      int digit = HexDigitValue(text.At(pos));
      if (digit < 0) return false;
      magnitude = magnitude * 16 + digit;
      if (magnitude > 0xFFFFFFFFLL) return false;
    }
    // A hexadecimal text names the 32 bits themselves ($FFFFFFFF is -1); a minus sign then
    // negates that 32-bit value.
    uint32_t bits = static_cast<uint32_t>(magnitude);
    if (negative) bits = 0u - bits;
    value = static_cast<int32_t>(bits);
    return true;
  }
  if (pos > length) return false;
  for (; pos <= length; ++pos) {
    uint8_t c = text.At(pos);
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > 0x80000000LL) return false;
  }
  if (!negative && magnitude > 0x7FFFFFFFLL) return false;
  value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

int16_t StrToInt(const PString& text) {
  int32_t value = 0;
  if (!StrToLong(text, value)) return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

PString LongToStr(int32_t value, int width) {
  // Digits from the right; the magnitude in 64 bits so that the lowest value has one too.
  char digits[12];
  int at = sizeof digits;
  int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  do {
    digits[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[--at] = '-';
  return PadLeft(PString(digits + at, sizeof digits - static_cast<size_t>(at)), width);
}

PString IntToStr(int16_t value, int width) { return LongToStr(value, width); }

PString RealToStr(double value, int width) {
  // Whole numbers only; "%.0f" writes every digit of a large value without an exponent, and the
  // result is cut at the text's capacity like every other text.
  char digits[400];
  std::snprintf(digits, sizeof digits, "%.0f", value);
  PString r(digits);
  if (r == PString("-0")) r = PString("0");
  return PadLeft(r, width);
}

PString ByteCountText(double bytes) { return std::isfinite(bytes) ? RealToStr(bytes, 0) : PString("0"); }

PString TwoDigits(uint16_t value) {
  PString r = LongToStr(value, 0);
  if (r.Length() == 1) r.Insert(PString("0"), 1);
  return r;
}

namespace {

// "hh:mm:ss" or "hh:mm" written straight into one text: the polling loops ask for the time on
// every pass. The clock's fields are always below 100, so each takes two digits.
PString ClockText(const platform::TimeOfDay& t, bool with_seconds) {
  const int fields[3] = {t.hour, t.minute, t.second};
  char text[8];
  const int count = with_seconds ? 3 : 2;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text[3 * i - 1] = ':';
    text[3 * i] = static_cast<char>('0' + fields[i] / 10 % 10);
    text[3 * i + 1] = static_cast<char>('0' + fields[i] % 10);
  }
  return PString(text, static_cast<size_t>(3 * count - 1));
}

}  // namespace

PString TimeNow() { return ClockText(platform::GetTime(), true); }

PString TimeNowShort() { return ClockText(platform::GetTime(), false); }

PString DateNow() {
  platform::CalendarDate d = platform::GetDate();
  int year = d.year < 2000 ? d.year - 1900 : d.year - 2000;
  return TwoDigits(static_cast<uint16_t>(d.month)) + "-" + TwoDigits(static_cast<uint16_t>(d.day)) + "-" +
         TwoDigits(static_cast<uint16_t>(year));
}

int32_t SecondsBetween(const PString& from, const PString& to) {
  if (from.Length() != kTimeTextLength || to.Length() != kTimeTextLength) return 2147483647;
  // Two plain times of day: the forward distance of their hh:mm, wrapping at midnight. This is
  // what the minute-by-minute stepping arrives at, without the steps.
  if (IsValidClockText(from) && IsValidClockText(to)) {
    int minutes = (MinuteOfDay(to) - MinuteOfDay(from) + kMinutesPerDay) % kMinutesPerDay;
    return minutes * kSecondsPerMinute;
  }
  return SecondsBetweenAnyTexts(from, to);
}

bool FileExists(const PString& name) {
  // Wildcards would make the directory search match other names; a DOS open refuses them.
  if (name.Empty() || name.Pos(PString("*")) || name.Pos(PString("?"))) return false;
  // The directory search keeps directories out; the open proves that the file can be read.
  constexpr uint8_t kAnyFile = platform::kAttrArchive | platform::kAttrReadOnly | platform::kAttrHidden |
                               platform::kAttrSystem;
  if (!platform::FindFirst(name, kAnyFile)) return false;
  platform::TextFile file;
  file.Assign(name);
  if (file.Reset() != 0) return false;
  file.Close();
  return true;
}
