// The colour and information code engine. One text in, up to three parts out: colour codes
// become ANSI colour sequences (or nothing for a plain-text caller), information codes become
// their values with optional width modifiers, and the control codes act while the text is
// expanded. Every index is checked against the text and the parts, so no input can make the
// engine read or write outside them.
#include "output/code_engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bbs/conference.h"
#include "bbs/door.h"
#include "comm/port.h"
#include "input/prompts.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/process.h"
#include "text/text.h"

namespace {

constexpr uint8_t kSoh = 1;
// A part takes a plain character or code text up to this length (and a colour sequence up to
// kColourLimit, code_engine.h).
constexpr int kPlainLimit = 254;
constexpr int kParts = 3;
constexpr int kMaxModifierChars = 5;
constexpr int kDelayMs = 100;
constexpr int kNoMarker = -1;  // the code's marker is the length of its text

bool IsAnsiCaller() {
  // The record's field as Get() would give it (its length clamped to 3), read in place.
  const auto& emulation = DoorRec.Emulation;
  return emulation.length == 3 && UpperChar(emulation.chars[0]) == 'A' && UpperChar(emulation.chars[1]) == 'N' &&
         UpperChar(emulation.chars[2]) == 'S';
}

// Does the text continue at pos (1-based) with name, compared upper-cased?
bool ContinuesWith(const PString& text, int pos, std::string_view name) {
  for (int i = 0; i < static_cast<int>(name.size()); ++i) {
    if (pos + i > text.Length()) return false;
    if (UpperChar(text.At(pos + i)) != static_cast<uint8_t>(name[static_cast<size_t>(i)])) return false;
  }
  return true;
}

constexpr const char* kBackgroundText[16] = {";40",   ";44",   ";42",   ";46",   ";41",   ";45",   ";43",   ";47",
                                             ";40;5", ";44;5", ";42;5", ";46;5", ";41;5", ";45;5", ";43;5", ";47;5"};
constexpr const char* kForegroundText[16] = {"[0;30", "[0;34", "[0;32", "[0;36", "[0;31", "[0;35", "[0;33", "[0;37",
                                             "[1;30", "[1;34", "[1;32", "[1;36", "[1;31", "[1;35", "[1;33", "[1;37"};
constexpr const char* kBackgroundDefault = ";47";
constexpr const char* kForegroundDefault = "[1;30";

// A colour sequence: at most ESC, "[1;37", ";47;5" and "m". Its 16 bytes, the length last, are
// copied as one block, the bytes past the length overwritten by what follows.
struct alignas(16) ColourSequence {
  std::array<uint8_t, 15> bytes{};
  uint8_t length = 0;
};
static_assert(sizeof(ColourSequence) == 16);

constexpr ColourSequence MakeColourSequence(int b, int f) {
  ColourSequence sequence;
  auto put = [&sequence](const char* text) {
    for (; *text != 0; ++text) sequence.bytes[sequence.length++] = static_cast<uint8_t>(*text);
  };
  sequence.bytes[sequence.length++] = ascii::kEsc;
  put(f < 0 ? kForegroundDefault : kForegroundText[f]);
  put(b < 0 ? kBackgroundDefault : kBackgroundText[b]);
  put("m");
  return sequence;
}

// A pair of digit values (-1 to 15) as an index of the colour sequences.
constexpr size_t kDigitValues = 17;
constexpr size_t ColourIndex(int b, int f) {
  return static_cast<size_t>(b + 1) * kDigitValues + static_cast<size_t>(f + 1);
}

// The colour sequence of every pair of digit values, made by the compiler: 5 KB of read-only
// data that costs the door's start-up nothing.
constexpr auto kColourSequences = [] {
  std::array<ColourSequence, kDigitValues * kDigitValues> sequences{};
  for (int b = -1; b < 16; ++b)
    for (int f = -1; f < 16; ++f) sequences[ColourIndex(b, f)] = MakeColourSequence(b, f);
  return sequences;
}();

// Each character's part of ColourIndex as a background digit (looked up upper-cased) and as a
// foreground digit (as it stands): a table look-up instead of the digit tests' branches.
constexpr auto kBackgroundIndex = [] {
  std::array<uint16_t, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[static_cast<size_t>(c)] =
        static_cast<uint16_t>(ColourIndex(UpperHexDigitValue(UpperChar(static_cast<uint8_t>(c))), -1));
  return table;
}();
constexpr auto kForegroundIndex = [] {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[static_cast<size_t>(c)] = static_cast<uint8_t>(ColourIndex(-1, UpperHexDigitValue(static_cast<uint8_t>(c))));
  return table;
}();

// The colour sequence of a colour code's two digits (-1: not a digit, the default colour).
const ColourSequence& ColourText(uint8_t background, uint8_t foreground) {
  return kColourSequences[kBackgroundIndex[background] + kForegroundIndex[foreground]];
}

constexpr int kRatioDisabled = 4;
constexpr int32_t kLargestLong = 2147483647;

// The nearest whole number, a half to the even one (the FPU's own rounding), for 0 < x < 2^31:
// adding and taking away 2^52 leaves no bits below the units. The door's one use of the maths
// library would otherwise load it at every start.
double NearestWhole(double x) { return (x + 0x1p52) - 0x1p52; }

PString BytesAvailable() {
  if (DoorRec.RatioType == kRatioDisabled) {
    // Wrapping 32-bit subtraction, as the board's own arithmetic does.
    uint32_t diff = static_cast<uint32_t>(DoorRec.ByteLimit) - static_cast<uint32_t>(DoorRec.BytesUsed);
    return LongToStr(static_cast<int32_t>(diff), 0);
  }
  double x = static_cast<double>(DoorRec.RatioValue) * DoorRec.UploadBytes - DoorRec.DownloadBytes;
  if (std::isnan(x)) return PString("0");  // damaged byte counts: nothing to offer
  if (x > static_cast<double>(DoorRec.ByteLimit)) return LongToStr(DoorRec.ByteLimit, 0);
  if (x <= 0) return PString("0");
  if (x >= static_cast<double>(kLargestLong)) return LongToStr(kLargestLong, 0);
  return LongToStr(static_cast<int32_t>(NearestWhole(x)), 0);
}

PString RatioTypeText(uint8_t type) {
  switch (type) {
    case 0:
      return PString("NONE");
    case 1:
      return PString("FILES&BYTES");
    case 2:
      return PString("FILES");
    case 3:
      return PString("BYTES");
    case 4:
      return PString("DISABLED");
    default:
      return PString();
  }
}

PString McText(int index) {
  if (index < 1 || DoorBlockPtr == nullptr) return PString();
  const McTextNode* node = DoorBlockPtr->McTextList;
  for (int i = 1; node != nullptr && i < index; ++i) node = node->Next;
  return node != nullptr ? node->Text.Get() : PString();
}

// The working record of one expansion, counted against the door's heap for the length of the call.
// Every field has its starting value here, so that making one fills no more than that (the
// texts start empty).
struct Work {
  int position = 1;
  int current = 0;  // 0-based index of the part that receives output
  int marker = 1;
  bool modifier_allowed = false;
  PString colour_text;  // room for a colour text, part of the size the heap counts for the record
  PString code_text;
  PString last_code_text;
  PString modifier_digits;
  int width = 0;
  int digit_count = 0;
  uint8_t mci_index = 0;
  PString* parts[kParts] = {};
  // Where the last code text lies: its part and the part's length before and after it. A width
  // modifier may only cut or replace that text while it still ends its part.
  int last_code_part = 0;
  int last_code_start = 0;
  int last_code_end = 0;
};

PString& Current(Work& w) { return *w.parts[w.current]; }

// The placement rule: a piece is never split; when it does not fit, output moves on to the next
// part first. The third part takes everything that comes, up to its capacity.
void PlaceBytes(Work& w, const uint8_t* bytes, int n, int limit) {
  if (n == 0) return;
  if (w.current < kParts - 1 && Current(w).Length() + n > limit) ++w.current;
  Current(w).AppendBytes(bytes, static_cast<size_t>(n));
}
void Place(Work& w, const PString& piece, int limit) { PlaceBytes(w, piece.Data(), piece.Length(), limit); }

void PlaceChar(Work& w, uint8_t c) {
  if (w.current < kParts - 1 && Current(w).Length() + 1 > kPlainLimit) ++w.current;
  Current(w).Append(c);
}

// PlaceChar for each of n characters, as much of a part at a time as the part takes.
void PlaceRun(Work& w, const uint8_t* chars, int n) {
  while (n > 0) {
    PString& part = Current(w);
    if (w.current < kParts - 1 && part.Length() + 1 > kPlainLimit) {
      ++w.current;
      continue;
    }
    const int limit = w.current < kParts - 1 ? kPlainLimit : PString::kCapacity;
    const int take = std::min(n, limit - part.Length());
    if (take <= 0) return;  // the last part is full: the rest finds no room, as with PlaceChar
    part.AppendBytes(chars, static_cast<size_t>(take));
    chars += take;
    n -= take;
  }
}

// MayStartCode as a table.
constexpr auto kMayStartCode = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<size_t>(c)] = MayStartCode(static_cast<uint8_t>(c));
  return table;
}();

// The end (1-based, exclusive) of the plain characters that start at pos: printed as they
// stand, up to a code, a width modifier or a pause.
int PlainRunEnd(const PString& text, int pos) {
  const uint8_t* chars = text.Data();
  const int length = text.Length();
  int end = pos;
  while (end <= length) {
    const uint8_t c = chars[end - 1];
    if (kMayStartCode[c]) {
      if (c != ':') break;
      const uint8_t next = UpperChar(text.At(end + 1));
      if (next == 'A' || next == 'B') break;
    }
    ++end;
  }
  return end;
}

// Takes up to n characters off the end of the current part (never more than it holds).
void TakeOff(Work& w, int n) {
  PString& part = Current(w);
  if (n > part.Length()) n = part.Length();
  if (n > 0) part.SetLength(part.Length() - n);
}

bool AllPartsFull(const Work& w) {
  return w.current == kParts - 1 && w.parts[w.current]->Length() >= PString::kCapacity;
}

void PlaceSpaces(Work& w, int n) {
  for (int i = 0; i < n && !AllPartsFull(w); ++i) PlaceChar(w, ' ');
}

// ":A" or ":B" at position: its width, read into w.width. Up to five characters before the
// closing "@", which must follow them and must make a whole number of 0 or more. Gives the
// position of the character after those read (the closing "@" when the modifier is complete).
int ReadWidth(Work& w, const PString& text, int p, bool& complete) {
  w.modifier_digits.Clear();
  int q = p + 2;
  for (w.digit_count = 0; w.digit_count < kMaxModifierChars && q <= text.Length() && text.At(q) != '@';
       ++w.digit_count, ++q) {
    w.modifier_digits.Append(text.At(q));
  }
  int32_t value = 0;
  complete = q <= text.Length() && text.At(q) == '@' && StrToLong(w.modifier_digits, value);
  if (complete) {
    w.width = StrToInt(w.modifier_digits);
    // A negative width cannot be laid out; such a modifier is shown as written.
    if (w.width < 0) complete = false;
  }
  return q;
}

// Does the last code text still end its part? Output placed after it (a colour sequence, say)
// must not be cut into.
bool LastCodeEndsItsPart(Work& w) { return w.current == w.last_code_part && Current(w).Length() == w.last_code_end; }

// The last code text fitted to w.width: ":A" cuts its end or pads it on the right, ":B" sets it
// again cut or padded on the left.
void FitLastCode(Work& w, uint8_t letter) {
  const PString& t = w.last_code_text;
  const int length = t.Length();
  const int placed = w.last_code_end - w.last_code_start;  // less than length when the third part was full
  if (letter == 'A') {
    if (length > w.width)
      TakeOff(w, std::min(length - w.width, placed));
    else
      PlaceSpaces(w, w.width - length);
  } else {
    TakeOff(w, std::min(length, placed));
    PlaceSpaces(w, w.width - length);
    Place(w, FitText(t, w.width, false), kPlainLimit);
  }
}

// The characters from..to of the text as plain text.
void PlaceAsText(Work& w, const PString& text, int from, int to) {
  for (int i = from; i <= to; ++i) PlaceChar(w, text.At(i));
}

// ":A" or ":B" at position: a width for the code just handled, or plain text.
void HandleModifier(Work& w, const PString& text) {
  const int p = w.position;
  if (!w.modifier_allowed) {
    w.marker = 0;
    PlaceChar(w, text.At(p));
    w.position = p + 1;
    return;
  }
  bool complete = false;
  const int q = ReadWidth(w, text, p, complete);
  w.modifier_allowed = false;
  w.marker = 0;
  if (!complete) {
    // Not a modifier after all: its characters are plain text; scanning goes on after them.
    PlaceAsText(w, text, p, q - 1);
    w.position = q;
    return;
  }
  if (LastCodeEndsItsPart(w))
    FitLastCode(w, UpperChar(text.At(p + 1)));
  else
    PlaceAsText(w, text, p, q);  // the modifier stays text
  w.position = q + 1;
}

// An information code being read: the text, the position of its "@" and of the character after
// its name. A code with arguments moves `after` past them.
struct CodeCall {
  Work& w;
  const PString& text;
  int start;
  int after;
  uint8_t live;
};

// The GOTOXY code's arguments: up to two characters of column, a ",", up to two of row, the
// closing "@". The cursor sequence to that cell.
PString GotoXY(CodeCall& c) {
  const PString& text = c.text;
  PString column, row;
  for (c.w.digit_count = 0; c.w.digit_count < 2 && c.after <= text.Length() && text.At(c.after) != ',';
       ++c.w.digit_count, ++c.after) {
    column.Append(text.At(c.after));
  }
  ++c.after;  // the "," between the two numbers
  for (c.w.digit_count = 0; c.w.digit_count < 2 && c.after <= text.Length() && text.At(c.after) != '@';
       ++c.w.digit_count, ++c.after) {
    row.Append(text.At(c.after));
  }
  ++c.after;  // the closing "@"
  return PString::Char(ascii::kEsc) + "[" + IntToStr(StrToInt(row), 0) + ";" + IntToStr(StrToInt(column), 0) + "H";
}

// The MCI code's one-digit argument: the board's text of that number.
PString Mci(CodeCall& c) {
  c.w.mci_index = static_cast<uint8_t>(StrToInt(c.text.Copy(c.after, 1)));
  ++c.after;
  return McText(c.w.mci_index);
}

PString ConfNum(CodeCall&) {
  if (Config.MapConfNumbers != 0)
    return IntToStr(ConferenceOrdinal(static_cast<uint8_t>(DoorRec.Conference & 0xFF)), 0);
  return IntToStr(static_cast<int16_t>(DoorRec.Conference & 0xFFFF), 0);
}

// A text from the caller's record, shown as the characters it holds (Showable: every control
// byte and DEL as "?", one column each), so that a field cannot move the cursor, clear the
// screen or end a line on the caller's terminal or the sysop's screen.
template <auto Field>
PString Shown(CodeCall&) {
  return platform::Showable((DoorRec.*Field).Get());
}

template <const char* Text>
PString Fixed(CodeCall&) {
  return PString(Text);
}

constexpr char kCursorLeft[] = "\x1b[1D";
constexpr char kCursorRight[] = "\x1b[1C";
constexpr char kCursorUp[] = "\x1b[1A";
constexpr char kCursorDown[] = "\x1b[1B";
constexpr char kLineEnd[] = "\r\n";

// Its name, how its closing "@" is read, and its value: what it puts out (and what it does).
struct InfoCode {
  std::string_view name;
  // How the character after the code is read: with a marker (not 0) it is taken as the closing
  // "@" only if it is one; with none (0) it is consumed whatever it is. kNoMarker: the marker is
  // the length of the code's text, so a code whose text is empty consumes the next character.
  int marker;
  PString (*value)(CodeCall&);
  bool live_only = false;    // the capture pass keeps the code as written
  bool colon_stays = false;  // with an empty text, a ":" after it is left for a width modifier
};

constexpr int kWaitMarker = 5;   // ENTER, DELAY and PAUSE
constexpr int kClockMarker = 8;  // TIME and DATE

// Tried in this order; a longer name comes before a shorter one that begins it.
constexpr InfoCode kInfoCodes[] = {
    {"BAUDSTR", kNoMarker, Shown<&DoorRecord::BaudString>},
    {"BOARDNAME", kNoMarker, [](CodeCall&) { return Config.BoardName.Get(); }},
    {"BYTESAVAIL", kNoMarker, [](CodeCall&) { return BytesAvailable(); }},
    {"CALLS", kNoMarker, [](CodeCall&) { return LongToStr(DoorRec.Calls, 0); }},
    {"COMPUTER", kNoMarker, Shown<&DoorRecord::Computer>},
    {"CONFNUM", kNoMarker, ConfNum},
    {"CONFNAME", kNoMarker, [](CodeCall&) { return ConferenceName(static_cast<uint8_t>(DoorRec.Conference & 0xFF)); }},
    {"CPSDOWN", kNoMarker, [](CodeCall&) { return LongToStr(DoorRec.CpsDown, 0); }},
    {"CPSUP", kNoMarker, [](CodeCall&) { return LongToStr(DoorRec.CpsUp, 0); }},
    {"LEFT", kNoMarker, Fixed<kCursorLeft>},
    {"RIGHT", kNoMarker, Fixed<kCursorRight>},
    {"REALNAME", kNoMarker, Shown<&DoorRecord::RealName>},
    {"LOCATION", kNoMarker, Shown<&DoorRecord::Location>},
    {"PHONE", kNoMarker, Shown<&DoorRecord::Phone>},
    {"WHO1", kNoMarker, [](CodeCall&) { return PString(DoorRec.ShowInWho != 0 ? "YES" : "NO "); }},
    {"LASTDIR", kNoMarker,
     [](CodeCall&) { return IntToStr(ConferenceLastDir(static_cast<uint8_t>(DoorRec.Conference & 0xFF)), 0); }},
    {"SYSOP", kNoMarker, [](CodeCall&) { return Config.SysopName.Get(); }},
    {"HANGUP", kNoMarker,
     [](CodeCall&) {
       if (Config.BaudRate != 0) PortHangUp();
       return PString();
     },
     true},
    {"LOCATED", kNoMarker, [](CodeCall&) { return Config.BoardLocation.Get(); }},
    {"USERNAME", kNoMarker, Shown<&DoorRecord::UserName>},
    {"SENTBY", kNoMarker, Shown<&DoorRecord::SentBy>},
    {"NAME", kNoMarker, Shown<&DoorRecord::UserName>},
    {"ONLINEBAUD", kNoMarker, Shown<&DoorRecord::OnlineBaud>},
    {"NODE", kNoMarker, [](CodeCall&) { return IntToStr(DoorRec.NodeNumber, 0); }},
    {"NETNAME", kNoMarker, Shown<&DoorRecord::NetName>},
    {"ENTER", kWaitMarker, Fixed<kLineEnd>},
    {"TIMELEFT", kNoMarker, [](CodeCall&) { return LongToStr(DoorRec.TimeLeft / kSecondsPerMinute, 0); }},
    {"TIME", kClockMarker, [](CodeCall&) { return TimeNow(); }},
    {"DATE", kClockMarker, [](CodeCall&) { return DateNow(); }},
    {"DELAY", kWaitMarker,
     [](CodeCall& c) {
       if (c.live != 0) platform::Delay(kDelayMs);
       return PString();
     }},
    {"PROTOCOL", kNoMarker,
     [](CodeCall&) { return DoorRec.Protocol != 0 ? Config.ProtocolName(DoorRec.Protocol) : PString("None"); }},
    {"PAUSEOFF", kNoMarker,
     [](CodeCall&) {
       State().PauseEnabled = 0;
       State().LineCount = 0;
       return PString();
     }},
    {"PAUSEON", kNoMarker,
     [](CodeCall&) {
       State().PauseEnabled = 1;
       State().LineCount = 0;
       return PString();
     }},
    // The capture pass keeps the code's seven characters.
    {"PAUSE", kWaitMarker,
     [](CodeCall& c) {
       if (c.live == 0) return c.text.Copy(c.start, 7);
       PausePrompt();
       return PString();
     }},
    {"DLBYTES", kNoMarker, [](CodeCall&) { return ByteCountText(DoorRec.DownloadBytes); }},
    {"RATIOTYPE", kNoMarker, [](CodeCall&) { return RatioTypeText(DoorRec.RatioType); }},
    {"RATIO", kNoMarker,
     [](CodeCall&) {
       return DoorRec.RatioType >= kRatioDisabled ? PString("DISABLED") : IntToStr(DoorRec.RatioValue, 0);
     }},
    {"MSGLEFT", kNoMarker, [](CodeCall&) { return LongToStr(DoorRec.MessagesLeft, 0); }},
    {"MSGREAD", kNoMarker, [](CodeCall&) { return LongToStr(DoorRec.MessagesRead, 0); }},
    {"LASTDATEON", kNoMarker, Shown<&DoorRecord::LastDateOn>},
    {"SECURITY", kNoMarker, [](CodeCall&) { return IntToStr(DoorRec.SecurityLevel, 0); }},
    {"UPBYTES", kNoMarker, [](CodeCall&) { return ByteCountText(DoorRec.UploadBytes); }},
    {"DLFILES", kNoMarker, [](CodeCall&) { return RealToStr(static_cast<double>(DoorRec.DownloadFiles), 0); }},
    {"UPFILES", kNoMarker, [](CodeCall&) { return RealToStr(static_cast<double>(DoorRec.UploadFiles), 0); }},
    {"UP", kNoMarker, Fixed<kCursorUp>},
    {"DOWN", kNoMarker, Fixed<kCursorDown>},
    {"GOTOXY:", kNoMarker, GotoXY},
    {"MCI", kNoMarker, Mci, false, true},
};

// The code whose name the text continues with at pos, or none.
const InfoCode* FindCode(const PString& text, int pos, uint8_t live) {
  for (const InfoCode& code : kInfoCodes) {
    if (code.live_only && live == 0) continue;
    if (ContinuesWith(text, pos, code.name)) return &code;
  }
  return nullptr;
}

// After the code and its arguments: its closing "@", as the code's marker says.
void ReadClosing(Work& w, const PString& text, const InfoCode& code) {
  w.marker = code.marker == kNoMarker ? w.code_text.Length() : code.marker;
  const bool keep_for_modifier = code.colon_stays && w.code_text.Empty() && text.At(w.position) == ':';
  if (w.marker != 0) {
    if (w.position <= text.Length() && text.At(w.position) == '@') ++w.position;
  } else if (!keep_for_modifier) {
    ++w.position;
  }
}

// The code's text put out, and where it lies kept for a width modifier. A text of one "@" keeps
// the earlier code text for the modifier to fit.
void PutCodeText(Work& w) {
  const PString& out = w.code_text;
  if (!(out.Length() == 1 && out[0] == '@')) w.last_code_text = out;
  const int part_before = w.current;
  const int length_before = Current(w).Length();
  Place(w, out, kPlainLimit);
  w.last_code_part = w.current;
  w.last_code_start = w.current == part_before ? length_before : 0;
  w.last_code_end = Current(w).Length();
}

// An information code at position p ("@" then the name). False when no name matches.
bool HandleInformation(Work& w, const PString& text, uint8_t live) {
  const int p = w.position;
  const InfoCode* code = FindCode(text, p + 1, live);
  if (code == nullptr) return false;
  CodeCall call{w, text, p, p + 1 + static_cast<int>(code->name.size()), live};
  w.code_text = code->value(call);
  w.position = call.after;
  ReadClosing(w, text, *code);
  PutCodeText(w);
  return true;
}

void HandleCode(Work& w, const PString& text, uint8_t live) {
  const int p = w.position;
  if (ContinuesWith(text, p + 1, "CLS@")) {
    w.code_text = IsAnsiCaller() ? PString("\x1b[2J") : PString::Char(ascii::kFf);
    Place(w, w.code_text, kPlainLimit);
    State().LineCount = 1;
    w.position = p + 5;
    return;
  }
  if (UpperChar(text.At(p + 1)) == 'X' && p < text.Length()) {
    // A colour code cut short by the end of the text is dropped, as the capture pass drops it.
    if (p + 3 <= text.Length()) {
      if (IsAnsiCaller()) {
        const ColourSequence& colour = ColourText(text.At(p + 2), text.At(p + 3));
        PlaceBytes(w, colour.bytes.data(), colour.length, kColourLimit);
      }
    }
    w.position = p + 4;
    return;
  }
  w.modifier_allowed = true;
  if (HandleInformation(w, text, live)) return;
  w.code_text = PString("@");
  Place(w, w.code_text, kPlainLimit);
  w.position = p + 1;
}

}  // namespace

size_t ExpansionHeapBytes() { return sizeof(Work); }

bool ExpandsToItself(const PString& text) {
  if (text.Empty() || text.Length() > kPlainLimit) return false;
  const uint8_t* chars = text.Data();
  for (int i = 0; i < text.Length(); ++i)
    if (kMayStartCode[chars[i]]) return false;
  return true;
}

namespace {

// Copies the characters chars[from, length) up to the first "@" or pause to out + n (n moves on
// past them) and gives that character's position, or length. `readable` characters (length or
// more) may be read at chars, and 16 bytes past the copy written at out: where 16 can be read,
// they are copied and searched in one step, and the bytes past the stop are overwritten later.
int CopyToCodeStart(const uint8_t* chars, int from, int length, int readable, uint8_t* out, int& n) {
#if defined(__SSE2__)
  const __m128i at = _mm_set1_epi8('@');
  const __m128i soh = _mm_set1_epi8(static_cast<char>(kSoh));
  while (readable - from >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), v);
    unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, at), _mm_cmpeq_epi8(v, soh))));
    if (length - from < 16) mask |= 1u << (length - from);  // the end of the text stops the copy too
    if (mask != 0) {
      const int k = __builtin_ctz(mask);
      n += k;
      return from + k;
    }
    n += 16;
    from += 16;
  }
#endif
  int end = from;
  while (end < length && chars[end] != '@' && chars[end] != kSoh) ++end;
  std::memcpy(out + n, chars + from, static_cast<size_t>(end - from));
  n += end - from;
  return end;
}

}  // namespace

int ExpandColourText(const uint8_t* chars, size_t length, size_t readable, uint8_t* out) {
  const int count = static_cast<int>(length);
  const int can_read = static_cast<int>(std::min(readable, length + 16));  // no more than a copy uses
  const bool ansi = IsAnsiCaller();
  int n = 0;
  // The characters in the order ExpandCodes takes them: a colour code's two characters are its
  // own, whatever they are, and a code cut short by the end of the text is dropped.
  for (int i = 0; i < count;) {
    // The characters up to the next "@" or pause as they stand.
    i = CopyToCodeStart(chars, i, count, can_read, out, n);
    if (i == count) break;
    if (chars[i] == kSoh || i + 1 >= count || UpperChar(chars[i + 1]) != 'X') return -1;
    if (ansi && i + 3 < count) {
      const ColourSequence& colour = ColourText(chars[i + 2], chars[i + 3]);
      std::memcpy(out + n, &colour, sizeof colour);  // the room past the expansion takes the rest
      n += colour.length;
    }
    i += 4;
  }
  return n;
}

int ExpandColourCodes(const PString& text, uint8_t* out) {
  const size_t length = static_cast<size_t>(text.Length());
  int n = ExpandColourText(text.Data(), length, length, out);
  // What fits the first part is the whole expansion; a longer one is spread over the parts as
  // ExpandCodes spreads it (the last part may cut it short).
  if (n <= kColourLimit) return n;
  PString part1, part2, part3;
  ExpandCodes(text, part1, part2, part3, 1);
  n = 0;
  for (const PString* part : {&part1, &part2, &part3}) {
    std::copy_n(part->Data(), part->Length(), out + n);
    n += part->Length();
  }
  return n;
}

void ExpandCodes(const PString& text, PString& part1, PString& part2, PString& part3, uint8_t live) {
  // The text may be one of the parts (of an earlier call): then the work is on a copy.
  const bool is_a_part = &text == &part1 || &text == &part2 || &text == &part3;
  PString copy;  // only its length is set until it is needed
  if (is_a_part) copy = text;
  const PString& input = is_a_part ? copy : text;
  part1.Clear();
  part2.Clear();
  part3.Clear();
  // The working record counts against the door's heap for the length of the call, as the heap
  // figure and running out show; it lives on the stack.
  platform::HeapTake(sizeof(Work));
  if (ExpandsToItself(input)) {
    // Plain characters only, fewer than a part holds: the whole text is the first part.
    part1.Append(input);
    platform::HeapGiveBack(sizeof(Work));
    return;
  }
  Work w;
  w.parts[0] = &part1;
  w.parts[1] = &part2;
  w.parts[2] = &part3;

  while (w.position <= input.Length()) {
    const uint8_t c = input.At(w.position);
    const uint8_t next = UpperChar(input.At(w.position + 1));
    if (c == '@') {
      HandleCode(w, input, live);
    } else if (c == ':' && (next == 'A' || next == 'B')) {
      HandleModifier(w, input);
    } else if (c == kSoh) {
      w.modifier_allowed = false;
      ++w.position;
      if (live != 0) PausePrompt();
    } else {
      // The plain characters up to the next one that may start a code go in as one run.
      const int end = PlainRunEnd(input, w.position + 1);
      w.modifier_allowed = false;
      w.marker = 0;
      PlaceRun(w, input.Data() + (w.position - 1), end - w.position);
      w.position = end;
    }
  }
  platform::HeapGiveBack(sizeof(Work));
}
