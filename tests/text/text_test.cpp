#include "text/text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/pstring.h"

namespace {

std::string S(const PString& p) { return p.Str(); }

TEST(PString, AppendsUpToItsCapacity) {
  PString s = PString::Repeat('a', 250);
  s += PString("0123456789");
  EXPECT_EQ(s.Length(), 255);
  EXPECT_EQ(s.At(255), '4');
}

TEST(UpperCase, ChangesOnlyAsciiLetters) {
  EXPECT_EQ(S(UpperCase("abc xyz 09 {}")), "ABC XYZ 09 {}");
  // Code page 437 letters with accents stay as they are.
  EXPECT_EQ(S(UpperCase("\x81\x82\xA4z")), "\x81\x82\xA4Z");
  EXPECT_EQ(S(UpperCase("")), "");
  // The byte just before 'a' and just after 'z' are untouched.
  EXPECT_EQ(S(UpperCase("`{")), "`{");
}

TEST(StripTrailingBackslash, RemovesOneBackslashOnly) {
  EXPECT_EQ(S(StripTrailingBackslash("C:\\BBS\\")), "C:\\BBS");
  EXPECT_EQ(S(StripTrailingBackslash("C:\\BBS\\\\")), "C:\\BBS\\");
  EXPECT_EQ(S(StripTrailingBackslash("C:\\BBS")), "C:\\BBS");
  EXPECT_EQ(S(StripTrailingBackslash("\\")), "");
  EXPECT_EQ(S(StripTrailingBackslash("")), "");
}

TEST(FitText, CutsAndPads) {
  struct Case {
    const char* text;
    int width;
    bool pad;
    const char* want;
  } cases[] = {
      {"abc", 5, true, "abc  "}, {"abcdef", 5, true, "abcde"}, {"abc", 5, false, "abc"}, {"abcdef", 5, false, "abcde"},
      {"", 3, true, "   "},      {"abc", 0, true, ""},         {"abc", 3, true, "abc"},  {"abc", -4, true, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(S(FitText(c.text, c.width, c.pad)), c.want) << c.text << " " << c.width << " " << c.pad;
  EXPECT_EQ(FitText("x", 300, true).Length(), 255);
}

TEST(WordAt, PicksSpaceSeparatedWords) {
  struct Case {
    const char* text;
    int n;
    const char* want;
  } cases[] = {
      {"  alpha   beta ", 2, "beta"},
      {"  alpha   beta ", 1, "alpha"},
      {"alpha ", 2, ""},
      {"   ", 1, ""},
      {"", 1, ""},
      {"one two three", 3, "three"},
      {"one two three", 4, ""},
      {"a\tb c", 1, "a\tb"},
      {"one", 0, ""},
      {"one", -1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(S(WordAt(c.text, c.n)), c.want) << c.text << " " << c.n;
}

TEST(StrToInt, ReadsDecimalAndHexOrGivesZero) {
  struct Case {
    const char* text;
    int16_t want;
  } cases[] = {
      {" 12", 12},   {"12 ", 0},        {"x", 0},          {"$1F", 31},       {"$1f", 31},
      {"-5", -5},    {"+7", 7},         {"70000", 4464},   {"", 0},           {"   ", 0},
      {"-", 0},      {"$", 0},          {"1x", 0},         {"32768", -32768}, {"-$10", -16},
      {"$FFFF", -1}, {"4294967296", 0}, {"2147483648", 0}, {"$100000000", 0}, {"1 2", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToInt(c.text), c.want) << "'" << c.text << "'";
}

TEST(StrToLong, KeepsThirtyTwoBitsAndSaysWhenTheTextIsNoNumber) {
  int32_t v = 99;
  EXPECT_TRUE(StrToLong("70000", v));
  EXPECT_EQ(v, 70000);
  EXPECT_TRUE(StrToLong("-2147483648", v));
  EXPECT_EQ(v, INT32_MIN);
  EXPECT_TRUE(StrToLong("2147483647", v));
  EXPECT_EQ(v, INT32_MAX);
  EXPECT_TRUE(StrToLong("$FFFFFFFF", v));
  EXPECT_EQ(v, -1);
  EXPECT_FALSE(StrToLong("2147483648", v));
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(StrToLong("abc", v));
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(StrToLong("", v));
}

TEST(NumberTexts, PadOnTheLeft) {
  EXPECT_EQ(S(IntToStr(7, 3)), "  7");
  EXPECT_EQ(S(IntToStr(-7, 3)), " -7");
  EXPECT_EQ(S(IntToStr(1234, 3)), "1234");
  EXPECT_EQ(S(IntToStr(0, 0)), "0");
  EXPECT_EQ(S(IntToStr(-32768, 0)), "-32768");
  EXPECT_EQ(S(LongToStr(-42, 0)), "-42");
  EXPECT_EQ(S(LongToStr(123456, 10)), "    123456");
  EXPECT_EQ(S(LongToStr(INT32_MIN, 0)), "-2147483648");
  EXPECT_EQ(S(RealToStr(1536.0, 0)), "1536");
  EXPECT_EQ(S(RealToStr(2.6, 0)), "3");
  EXPECT_EQ(S(RealToStr(1e12, 0)), "1000000000000");
  EXPECT_EQ(S(RealToStr(5.0, 4)), "   5");
  EXPECT_EQ(S(RealToStr(-0.2, 0)), "0");
  EXPECT_EQ(S(RealToStr(-3.7, 0)), "-4");
  // A value with more digits than a text holds is cut, never overrun.
  EXPECT_EQ(RealToStr(1e300, 0).Length(), 255);
}

TEST(TwoDigits, AddsOneLeadingZeroToSingleDigits) {
  EXPECT_EQ(S(TwoDigits(0)), "00");
  EXPECT_EQ(S(TwoDigits(9)), "09");
  EXPECT_EQ(S(TwoDigits(10)), "10");
  EXPECT_EQ(S(TwoDigits(123)), "123");
  EXPECT_EQ(S(TwoDigits(65535)), "65535");
}

TEST(SecondsBetween, CountsWholeMinutesForward) {
  struct Case {
    const char* from;
    const char* to;
    int32_t want;
  } cases[] = {
      {"12:00:30", "12:01:10", 60},
      {"23:59:59", "00:00:00", 60},
      {"10:00:00", "09:59:00", 86340},
      {"12:00", "12:01:00", 2147483647},
      {"12:00:00", "12:01", 2147483647},
      {"12:00:59", "12:00:00", 0},
      {"00:00:00", "23:59:59", 86340},
      {"08:15:00", "10:45:00", 9000},
      {"23:00:00", "01:30:00", 9000},
      // Not times of day: the stepping never meets them and stops after one day.
      {"12:00:00", "25:00:00", 86400},
      {"12:00:00", "ab:cd:ef", 86400},
      // A separator other than ':' in from is replaced by to's on the first step, so equal
      // hh:mm meets again only after a whole day.
      {"12.00.00", "12:00:00", 86400},
      {"12.00.00", "12:05:00", 300},
      // From an hour beyond 23 the minutes roll into hours that never wrap.
      {"24:00:00", "00:00:00", 86400},
  };
  for (const Case& c : cases) EXPECT_EQ(SecondsBetween(c.from, c.to), c.want) << c.from << " -> " << c.to;
}

// Going forward one minute at a time, as the count is defined: the yardstick for the counting.
int32_t SecondsByStepping(const PString& from, const PString& to) {
  if (from.Length() != 8 || to.Length() != 8) return 2147483647;
  PString working = from.Copy(1, 6) + to.Copy(7, 2);
  int32_t count = 0;
  while (working != to && count < 1440) {
    int hour = StrToInt(working.Copy(1, 2));
    int minute = StrToInt(working.Copy(4, 2)) + 1;
    ++count;
    if (hour == 23 && minute > 59) {
      hour = 0;
      minute = 0;
    } else if (minute > 59) {
      minute = 0;
      ++hour;
    }
    working = TwoDigits(static_cast<uint16_t>(hour)) + PString::Char(to.At(3)) +
              TwoDigits(static_cast<uint16_t>(minute)) + to.Copy(6, 3);
  }
  return count * 60;
}

TEST(SecondsBetween, CountsWhatTheMinuteStepsCountForAnyTexts) {
  // Hours and minutes that are times of day, that pass them, that are not two digits, signed,
  // hexadecimal, blank or not numbers; separators other than ':'.
  const char* const hours[] = {"00", "07", "22", "23", "24", "58", "98", "99", " 5", "5 ",
                               "-5", "+5", "-0", "$F", "$f", "ab", "  ", "0:", "9x"};
  const char* const minutes[] = {"00", "01", "30", "58", "59", "60", "99", " 9", "-1", "-9", "+3", "$A", "xx", "  "};
  const char* const separators[] = {":", ".", "0", " "};
  std::vector<std::string> texts;
  for (const char* h : hours)
    for (const char* m : minutes) texts.push_back(std::string(h) + ":" + m + ":17");
  for (const char* sep : separators) {
    texts.push_back(std::string("12") + sep + "30" + sep + "00");
    texts.push_back(std::string("99") + sep + "59" + sep + "00");
  }
  // Every pair of a part of these texts, and every text against a sample of the others.
  int compared = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    for (size_t j = i % 17; j < texts.size(); j += 17) {
      const PString from(texts[i]);
      const PString to(texts[j]);
      ASSERT_EQ(SecondsBetween(from, to), SecondsByStepping(from, to)) << texts[i] << " -> " << texts[j];
      ++compared;
    }
  }
  EXPECT_GT(compared, 4000);
}

TEST(SecondsBetween, MeasuresTheMachineClockAcrossMonthYearAndLeapDayEnds) {
  // A time stamp taken, then one taken later on the machine's clock: the count is the minute
  // boundaries passed, across midnight into another day, month or year.
  struct Start {
    int year, month, day, hour, minute, second;
  } starts[] = {
      {1999, 12, 31, 23, 58, 30}, {2000, 2, 28, 23, 59, 59}, {2000, 2, 29, 23, 30, 0}, {2023, 2, 28, 23, 59, 0},
      {2024, 2, 29, 23, 59, 1},   {2026, 1, 31, 23, 45, 10}, {2026, 6, 30, 0, 0, 0},   {2026, 12, 22, 12, 0, 45},
  };
  for (const Start& s : starts) {
    for (int64_t later_s : {0, 1, 29, 59, 60, 61, 90, 3599, 3600, 86399}) {
      platform::SetVirtualClock(s.year, s.month, s.day, s.hour, s.minute, s.second, 0);
      const PString from = TimeNow();
      platform::AdvanceClockMs(later_s * 1000);
      const PString to = TimeNow();
      const int64_t minute_boundaries = (s.second + later_s) / 60;
      EXPECT_EQ(SecondsBetween(from, to), SecondsByStepping(from, to)) << S(from) << " -> " << S(to);
      EXPECT_EQ(SecondsBetween(from, to), minute_boundaries % 1440 * 60) << S(from) << " -> " << S(to);
    }
  }
  platform::UseHostClock();
}

TEST(ClockTexts, FollowTheMachineClock) {
  platform::SetVirtualClock(1999, 3, 5, 7, 8, 9, 0);
  EXPECT_EQ(S(TimeNow()), "07:08:09");
  EXPECT_EQ(S(TimeNowShort()), "07:08");
  EXPECT_EQ(S(DateNow()), "03-05-99");
  platform::SetVirtualClock(2001, 3, 5, 23, 59, 0, 0);
  EXPECT_EQ(S(DateNow()), "03-05-01");
  EXPECT_EQ(S(TimeNow()), "23:59:00");
  platform::SetVirtualClock(2026, 12, 22, 0, 0, 0, 0);
  EXPECT_EQ(S(DateNow()), "12-22-26");
  EXPECT_EQ(S(TimeNowShort()), "00:00");
}

class FileExistsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/yak-text-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string dir_;
};

TEST_F(FileExistsTest, TrueOnlyForAReadableFile) {
  std::ofstream(dir_ + "/present.txt") << "x";
  std::ofstream(dir_ + "/locked.txt") << "x";
  ASSERT_EQ(chmod((dir_ + "/locked.txt").c_str(), 0), 0);
  ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0755), 0);
  EXPECT_TRUE(FileExists(dir_ + "/present.txt"));
  EXPECT_FALSE(FileExists(dir_ + "/missing.txt"));
  EXPECT_FALSE(FileExists(dir_ + "/sub"));
  EXPECT_FALSE(FileExists(dir_ + "/p*.txt"));
  EXPECT_FALSE(FileExists(""));
  // Root reads every file whatever its mode; elsewhere the unreadable file does not count.
  if (geteuid() != 0) {
    EXPECT_FALSE(FileExists(dir_ + "/locked.txt"));
  }
}

}  // namespace
