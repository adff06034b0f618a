// FIXME: placeholder until the helpers land.
#include "text/text.h"
// UpperCase, StripTrailingBackslash and FitText give back their argument as it came, the other
// text functions an empty PString, the numeric ones 0 and the checks false; StrToLong also sets
// its output to 0 before returning false.
PString UpperCase(const PString& t) { return t; }
PString StripTrailingBackslash(const PString& t) { return t; }
PString FitText(const PString& t, int, bool) { return t; }
PString WordAt(const PString&, int) { return {}; }
int16_t StrToInt(const PString&) { return 0; }
bool StrToLong(const PString&, int32_t& v) { v = 0; return false; }
PString IntToStr(int16_t, int) { return {}; }
PString LongToStr(int32_t, int) { return {}; }
PString RealToStr(double, int) { return {}; }
PString TwoDigits(uint16_t) { return {}; }
PString TimeNow() { return {}; }
PString TimeNowShort() { return {}; }
PString DateNow() { return {}; }
int32_t SecondsBetween(const PString&, const PString&) { return 0; }
bool FileExists(const PString&) { return false; }
