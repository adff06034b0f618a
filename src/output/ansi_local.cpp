// The local ANSI screen emulator: the caller's byte stream, escape sequences included, carried
// out on the local text console, so the sysop sees what the caller sees. Whatever it does not
// interpret is shown literally, ESC as its glyph.
#include "output/ansi_local.h"

#include <algorithm>
#include <array>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "bbs/door.h"
#include "console/status_line.h"
#include "platform/ascii.h"
#include "platform/colour_step.h"
#include "platform/console.h"
#include "platform/video_rows.h"
#include "text/text.h"

namespace {

using ascii::kBel;
using ascii::kBs;
using ascii::kCr;
using ascii::kEsc;
using ascii::kLf;
using ascii::kTab;
constexpr uint8_t kHome = 0x0B;  // the vertical tab, which puts the cursor at the window's top left
constexpr int kTabStop = 8;
constexpr int kMaxPending = 50;
constexpr int kMaxParamDigits = 3;
constexpr int kBoldBit = 8;
constexpr int kBlinkBit = 16;
constexpr int kNormalForeground = 7;

// ANSI colour numbers 0-7 (black, red, green, yellow, blue, magenta, cyan, white) as PC colours.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// What a byte is to the parser. Plain bytes are shown as they are, in runs; control bytes have
// their own handling in LocalPutChar; the rest matter only inside an escape sequence.
enum ByteClass : uint8_t { kPlain, kControl, kEscape, kOpenBracket, kDigit, kSemicolon, kFinal };

constexpr std::array<uint8_t, 256> MakeByteClasses() {
  std::array<uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    uint8_t k = kPlain;
    if (c >= kBel && c <= kCr) k = kControl;
    classes[static_cast<size_t>(c)] = k;
  }
  classes[kEsc] = kEscape;
  classes['['] = kOpenBracket;
  for (int c = '0'; c <= '9'; ++c) classes[static_cast<size_t>(c)] = kDigit;
  classes[';'] = kSemicolon;
  for (char c : {'A', 'B', 'C', 'D', 'H', 'J', 'K', 'f', 'm', 's', 'u'}) classes[static_cast<uint8_t>(c)] = kFinal;
  return classes;
}

constexpr std::array<uint8_t, 256> kByteClass = MakeByteClasses();

// Where the parser stands: outside a sequence, after ESC, or after ESC "[" with the
// parameters collected so far.
enum class Phase : uint8_t { kText, kEscape, kParameters };

// The first parameter byte of a sequence: pending holds ESC "[" and then the parameters.
constexpr int kParamStart = 2;

// The emulator's colours in one word: the foreground in bits 0-7, the background in bits 8-15
// (PC colours; bold and blink add 8 and 16 to the foreground, reverse swaps the two), then
// bold, blink, reverse and "a colour parameter came since the last character".
constexpr uint32_t kBoldFlag = 1u << 16;
constexpr uint32_t kBlinkFlag = 1u << 17;
constexpr uint32_t kReverseFlag = 1u << 18;
constexpr uint32_t kChangedFlag = 1u << 19;

struct EmulatorState {
  Phase phase = Phase::kText;
  // The sequence collected so far. The parameters are taken from param_pos on, in place; the
  // sequence as it still stands is ESC "[" followed by pending[param_pos .. pending_length).
  uint8_t pending[kMaxPending + 1] = {};
  int pending_length = 0;
  int param_pos = kParamStart;
  int last_digit = -1;                   // index of the last digit collected, -1 when none
  uint32_t colours = kNormalForeground;  // on black, no flags
  int saved_row = -1;
  int saved_column = -1;
  uint8_t final_letter = 0;  // the command being carried out
  // LocalPrint's own colours, from its last "@X" code.
  int print_foreground = kNormalForeground;
  int print_background = 0;
};

EmulatorState ansi;

// Rows of the current window (the door's window below the status line, or the whole screen).
int WindowRows() { return platform::WindMaxY() - platform::WindMinY() + 1; }

// The cursor on the bottom row of a window of whole screen rows, where a line feed scrolls them.
bool AtBottomOfFullWidthWindow() {
  const int top = platform::WindMinY();
  const int bottom = platform::WindMaxY();
  return platform::WhereY() + top - 1 == bottom && platform::WindMinX() == 1 &&
         platform::WindMaxX() == kScreenColumns && top >= 1 && bottom <= platform::ScreenRows();
}

// A line feed as the console's: at the bottom of a full-width window on the screen the window's
// rows scroll in one move, the new row blank in the console attribute.
void LineFeed() {
  if (AtBottomOfFullWidthWindow()) {
    platform::ScrollRowsUp(platform::WindMinY(), platform::WindMaxY(), platform::TextAttr());
  } else {
    platform::WriteChar(kLf);
  }
}

// The scrolls of one write, held: line feeds at the bottom of a full-width window only count,
// the rows they bring in are written here, and the window's rows move once, when the write ends
// or before anything other than text, CR, LF, colours and moves along the row reaches the
// screen. While scrolls are held the cursor stays on the window's bottom row, whose cells are
// held row `scrolls`.
constexpr int kHeldRows = 64;  // a power of two, no fewer than the rows of the largest window
struct HeldScrolls {
  int scrolls = 0;  // 0: nothing held
  uint8_t rows[kHeldRows][platform::kVideoRowBytes]{};
  uint8_t slack[32]{};  // the 16 cells PutGlyphs may rewrite as they were past the last row's end
};
constinit HeldScrolls held;         // all zero: nothing written at start-up
constexpr int kMostHeld = 1 << 30;  // a write of a billion line feeds moves its rows now and then

uint8_t* HeldRow(int scroll) { return held.rows[scroll & (kHeldRows - 1)]; }

void BlankRow(uint8_t* row, uint8_t attr) {
  // Four cells to a 64-bit store, in memory order.
  const uint8_t blank[8] = {' ', attr, ' ', attr, ' ', attr, ' ', attr};
  for (int x = 0; x < kScreenColumns; x += 4) std::memcpy(row + 2 * x, blank, sizeof blank);
}

// Blanks count cells from cell on in attr.
void BlankCells(uint8_t* cell, int count, uint8_t attr) {
  for (int x = 0; x < count; ++x) {
    cell[2 * x] = ' ';
    cell[2 * x + 1] = attr;
  }
}

// Moves the window's rows by the scrolls held and puts the held rows below them.
void ReleaseScrolls() {
  const int k = held.scrolls;
  if (k == 0) return;
  held.scrolls = 0;
  const int top = platform::WindMinY();
  const int rows = WindowRows();
  constexpr size_t kRow = platform::kVideoRowBytes;
  uint8_t* first = platform::ActiveVideoMemory() + static_cast<size_t>(top - 1) * kRow;
  // The rows still on the screen move up by k; under them come the last held rows.
  const int kept = std::max(rows - k, 0);
  if (kept > 0) std::memmove(first, first + static_cast<size_t>(k) * kRow, static_cast<size_t>(kept) * kRow);
  for (int r = kept; r < rows; ++r)
    std::memcpy(first + static_cast<size_t>(r) * kRow, HeldRow(k - (rows - 1 - r)), kRow);
}

// A line feed of the emulator's text: held when it scrolls a full-width window.
void TextLineFeed() {
  if (held.scrolls > 0 || AtBottomOfFullWidthWindow()) {
    if (held.scrolls == kMostHeld) ReleaseScrolls();
    ++held.scrolls;
    BlankRow(HeldRow(held.scrolls), platform::TextAttr());
  } else {
    platform::WriteChar(kLf);
  }
}

void ClearPending() {
  ansi.phase = Phase::kText;
  ansi.pending_length = 0;
  ansi.param_pos = kParamStart;
  ansi.last_digit = -1;
}

// Shows the sequence as it still stands, then c, as glyphs and control bytes, and starts afresh.
void FlushPendingWith(uint8_t c) {
  uint8_t text[kMaxPending + 2];
  int n = 0;
  if (ansi.pending_length > 0) text[n++] = ansi.pending[0];
  if (ansi.pending_length > 1) text[n++] = ansi.pending[1];
  for (int i = ansi.param_pos; i < ansi.pending_length; ++i) text[n++] = ansi.pending[i];
  text[n++] = c;
  ClearPending();
  for (int i = 0; i < n; ++i) LocalPutChar(text[i]);
}

void FlushPending() {
  // The sequence itself without a further byte: the last pending byte stands in for it.
  const uint8_t last = ansi.pending[--ansi.pending_length];
  FlushPendingWith(last);
}

// What applying the flags does to the colours, by the four flags (bits 16-19 of the word): the
// bits bold and blink add to the foreground, and the bits of the foreground and background that
// reverse swaps; nothing unless a colour parameter came.
struct FlagEffect {
  uint32_t add;
  uint32_t swap;
};
constexpr std::array<FlagEffect, 16> kFlagEffects = [] {
  std::array<FlagEffect, 16> effects{};
  for (uint32_t f = 0; f < 16; ++f) {
    const uint32_t flags = f << 16;
    if ((flags & kChangedFlag) == 0) continue;
    effects[f].add = ((flags & kBoldFlag) != 0 ? kBoldBit : 0) | ((flags & kBlinkFlag) != 0 ? kBlinkBit : 0);
    effects[f].swap = (flags & kReverseFlag) != 0 ? 0xFF : 0;
  }
  return effects;
}();

// Applies bold, blink and reverse to the colours when a colour parameter came since the last
// character, and returns the console attribute they give.
// Without branches: which of them apply changes from one colour sequence to the next.
inline __attribute__((always_inline)) uint8_t ApplyColoursTo(uint32_t& colours) {
  const FlagEffect& effect = kFlagEffects[(colours >> 16) & 0x0F];
  uint32_t c = colours | effect.add;
  const uint32_t swap = (c ^ (c >> 8)) & effect.swap;
  c = (c ^ (swap | (swap << 8))) & ~kChangedFlag;
  colours = c;
  // What TextColor(foreground) and then TextBackground(background) leave. Both are below 32
  // (colours 0-7, bold and blink add 8 and 16, reverse swaps them), so a foreground above 15 is
  // one with bit 4 set: the blink bit.
  return static_cast<uint8_t>((c & 0x0F) | ((c >> 4) & 0x70) | ((c << 3) & 0x80));
}

// Sets the console colours from the emulator's.
inline __attribute__((always_inline)) void ApplyColours() { platform::SetTextAttr(ApplyColoursTo(ansi.colours)); }

// What colour parameters do to that word: the bits kept, then the bits set. One parameter is
// such a step, and so is a whole sequence of them.
using platform::ColourStep;

// Each parameter of one or two digits as SelectGraphicRendition takes it.
constexpr std::array<ColourStep, 100> kColourSteps = [] {
  std::array<ColourStep, 100> steps{};
  steps[0] = {kChangedFlag, kNormalForeground};  // ResetRendition; the change flag stays
  steps[1] = {~0u, kBoldFlag | kChangedFlag};
  steps[5] = {~0u, kBlinkFlag | kChangedFlag};
  steps[7] = {~0u, kReverseFlag | kChangedFlag};
  for (int n = 30; n <= 37; ++n)
    steps[static_cast<size_t>(n)] = {~0xFFu, static_cast<uint32_t>(kAnsiToPc[n - 30]) | kChangedFlag};
  // 38 and 39 select nothing but still count as a colour change.
  steps[38] = steps[39] = {~0u, kChangedFlag};
  for (int n = 40; n <= 47; ++n)
    steps[static_cast<size_t>(n)] = {~0xFF00u, (static_cast<uint32_t>(kAnsiToPc[n - 40]) << 8) | kChangedFlag};
  return steps;
}();

// The commands take their parameters from next(), which gives -1 when there are no more: either
// AnsiNextParam on the collected sequence, or a list parsed in one pass from a whole sequence.
// no_parameters: the sequence had no parameter byte at all.
template <class Next>
void SelectGraphicRendition(bool no_parameters, Next& next) {
  if (no_parameters) ansi.colours = kColourSteps[0].Apply(ansi.colours);
  // A parameter has at most two digits (longer ones are shown literally).
  for (int n = next(); n != -1; n = next())
    if (n >= 0 && n < static_cast<int>(kColourSteps.size()))
      ansi.colours = kColourSteps[static_cast<size_t>(n)].Apply(ansi.colours);
}

// ESC [0J and ESC [1J: clear from the cursor to the end of the window, or from its start to the
// cursor; the cursor stays where it was.
void PartialClear(int n) {
  const int column = platform::WhereX();
  const int row = platform::WhereY();
  const int rows = WindowRows();
  platform::TextBackground(0);
  if (n == 0) {
    platform::ClrEol();
    for (int r = row + 1; r <= rows; ++r) {
      platform::GotoXY(1, r);
      platform::ClrEol();
    }
  } else {
    for (int r = 1; r < row; ++r) {
      platform::GotoXY(1, r);
      platform::ClrEol();
    }
    platform::GotoXY(1, row);
    if (column >= kScreenColumns) {
      platform::ClrEol();
    } else {
      for (int x = 1; x <= column; ++x) platform::WriteChar(' ');
    }
  }
  platform::GotoXY(column, row);
}

// ESC [n A, B, C, D: n rows up or down, n columns right or left (no parameter: 1; 0 moves
// nothing), stopping at the edge the cursor moves toward. The bottom is that of the local screen,
// and never below the door's window.
template <class Next>
void MoveCursor(uint8_t final_letter, Next& next) {
  int n = next();
  if (n == -1) n = 1;
  int column = platform::WhereX();
  int row = platform::WhereY();
  const int bottom = std::min<int>(State().ScreenRows, WindowRows());
  switch (final_letter) {
    case 'A':
      row = std::max(row - n, 1);
      break;
    case 'B':
      row = std::min(row + n, bottom);
      break;
    case 'C':
      column = std::min(column + n, kScreenColumns);
      break;
    default:  // 'D'
      column = std::max(column - n, 1);
      break;
  }
  platform::GotoXY(column, row);
}

template <class Next>
void Execute(uint8_t final_letter, bool no_parameters, Next& next) {
  ansi.final_letter = final_letter;
  // The position is read after the parameters are taken: a parameter that is shown literally
  // moves the cursor first.
  switch (final_letter) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
      MoveCursor(final_letter, next);
      break;
    case 'H':
    case 'f': {
      int new_row = next();
      int new_column = next();
      if (new_row < 1) new_row = 1;
      if (new_column < 1) new_column = 1;
      if (new_column <= kScreenColumns && new_row <= DoorRec.ScreenLines) platform::GotoXY(new_column, new_row);
      break;
    }
    case 'J': {
      int n = next();
      if (n == 2) {
        platform::TextBackground(0);
        LocalClearScreen();
      } else if (n == 0 || n == 1) {
        PartialClear(n);
      }
      break;
    }
    case 'K':
      platform::TextBackground(0);
      platform::ClrEol();
      break;
    case 'm':
      SelectGraphicRendition(no_parameters, next);
      break;
    case 's':
      ansi.saved_row = platform::WhereY();
      ansi.saved_column = platform::WhereX();
      break;
    case 'u':
      if (ansi.saved_row > -1) platform::GotoXY(ansi.saved_column, ansi.saved_row);
      ansi.saved_row = -1;
      ansi.saved_column = -1;
      break;
    default:
      break;
  }
}

// Carries out the collected sequence.
void CarryOut(uint8_t final_letter) {
  auto next = [] { return AnsiNextParam(); };
  Execute(final_letter, ansi.pending_length == ansi.param_pos, next);
  ClearPending();
}

// The parameters of a whole sequence, parsed in one pass as AnsiNextParam would give them: the
// fields between ";" (an empty one is 0), up to the last field that has a digit.
struct ParsedParameters {
  int values[kMaxPending];
  int count = 0;
  int taken = 0;
  int operator()() { return taken < count ? values[taken++] : -1; }
};

// text[at] is the byte after an ESC. When a whole sequence follows (ESC "[", parameters that
// fit the collection, a command letter) and none of its fields has three or more digits (those
// are shown literally, which the collected path does), parses its parameters, sets end to its
// command letter and returns true.
bool ParseWhole(const uint8_t* text, size_t n, size_t at, ParsedParameters& parsed, size_t& end) {
  if (at >= n || text[at] != '[') return false;
  const size_t params = at + 1;
  end = params;
  int value = 0;
  int digits = 0;
  int fields = 0;
  while (end < n && end - params < kMaxPending - kParamStart) {
    const uint8_t c = text[end];
    if (static_cast<unsigned>(c - '0') < 10) {
      if (++digits == kMaxParamDigits) return false;
      value = value * 10 + (c - '0');
    } else if (c == ';') {
      parsed.values[fields++] = value;
      if (digits > 0) parsed.count = fields;
      value = 0;
      digits = 0;
    } else {
      break;
    }
    ++end;
  }
  if (end >= n || kByteClass[text[end]] != kFinal) return false;
  parsed.values[fields++] = value;
  if (digits > 0) parsed.count = fields;
  return true;
}

// text[at] is the byte after ESC "[". When a colour sequence follows there whole as ParseWhole
// would parse it (parameters that fit, "m"; no field of three or more digits), sets step to what
// SelectGraphicRendition would do with it and end to the index of its "m", and returns true.
// An empty field is a 0, taken only when a field with digits follows.
bool ColourSequenceStep(const uint8_t* text, size_t n, size_t at, ColourStep& step, size_t& end) {
  const size_t limit = std::min(n, at + (kMaxPending - kParamStart));
  ColourStep whole;
  size_t p = at;
  bool empty_before = false;  // an empty field since the last field with digits
  for (;;) {
    unsigned value = 0;
    int digits = 0;
    while (p < limit && static_cast<unsigned>(text[p] - '0') < 10) {
      if (++digits == kMaxParamDigits) return false;  // shown literally by the general path
      value = value * 10 + static_cast<unsigned>(text[p] - '0');
      ++p;
    }
    if (p >= n) return false;
    const uint8_t stop = text[p];
    if (digits > 0) {
      if (empty_before) whole = whole.Then(kColourSteps[0]);
      empty_before = false;
      whole = whole.Then(kColourSteps[value]);
    } else if (stop == ';') {
      empty_before = true;
    }
    if (stop == ';' && p < limit) {
      ++p;
      continue;
    }
    if (stop != 'm') return false;
    if (p == at) whole = kColourSteps[0];  // no parameter byte at all
    step = whole;
    end = p;
    return true;
  }
}

// The steps of the colour sequences met lately, by their bytes: art uses few distinct ones. The
// key is the parameters and the "m" (at most 16 bytes) as two words, the bytes after the "m"
// zero; as every key holds an "m", an empty place (all zero, so the cache costs no start-up
// until it is used) matches none. A thousand places hold the sequences of any art the display
// meets; more would spread the few sequences of a start over more pages, each a page fault.
struct CachedColours {
  uint64_t low = 0;
  uint64_t high = 0;
  ColourStep step{0, 0};
};
constexpr int kCachedColourBits = 10;
constinit CachedColours colour_cache[size_t{1} << kCachedColourBits];

uint64_t LoadWord(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The parameters and the "m" of a colour sequence, length bytes from key on (at most 16; 16
// more may be read), and the cache's place for them.
struct ColourKey {
  uint64_t low, high;
  ColourKey(const uint8_t* key, size_t length) {
    // Bytes 16 - length on: length bytes kept, then none.
    static constexpr uint8_t kKeep[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    low = LoadWord(key) & LoadWord(kKeep + 16 - length);
    high = LoadWord(key + 8) & LoadWord(kKeep + 24 - length);
  }
  CachedColours& Place() const {
    const uint64_t hash = (low + high) * 0xFF51AFD7ED558CCDu;
    return colour_cache[hash >> (64 - kCachedColourBits)];
  }
  bool In(const CachedColours& cached) const { return ((cached.low ^ low) | (cached.high ^ high)) == 0; }
};

// Carries out a whole sequence from text[at] (the byte after its ESC) on, as ParseWhole finds
// one, and returns the index after it; else returns 0 and nothing is done.
size_t CarryOutWhole(const uint8_t* text, size_t n, size_t at) {
  ParsedParameters parsed;
  size_t end = 0;
  if (!ParseWhole(text, n, at, parsed, end)) return 0;
  // Colours and moves along the row do not touch the screen's rows.
  if (text[end] != 'm' && text[end] != 'C' && text[end] != 'D') ReleaseScrolls();
  Execute(text[end], end == at + 1, parsed);
  return end + 1;
}

void Collect(uint8_t c) {
  if (kByteClass[c] == kDigit) ansi.last_digit = ansi.pending_length;
  ansi.pending[ansi.pending_length++] = c;
}

// One byte while a sequence is being collected.
void SequenceByte(uint8_t c) {
  const uint8_t k = kByteClass[c];
  if (k == kEscape) {
    FlushPendingWith(c);  // the new ESC does not start a sequence
    return;
  }
  if (ansi.phase == Phase::kEscape) {
    if (k == kOpenBracket) {
      Collect(c);
      ansi.phase = Phase::kParameters;
    } else {
      FlushPendingWith(c);
    }
    return;
  }
  switch (k) {
    case kFinal:
      CarryOut(c);
      break;
    case kDigit:
    case kSemicolon:
      Collect(c);
      if (ansi.pending_length > kMaxPending) FlushPending();
      break;
    default:  // "[" again, or a byte outside the sequence set
      FlushPendingWith(c);
      break;
  }
}

// Cells of 16 bytes at a time: which of them are plain, and their cells with attr.
constexpr size_t kBlock = 16;

#ifdef __SSE2__

// Writes the first count (at most 16) of 16 glyphs as cells in attr; the other bytes of the 16
// cells are written back as they were (one masked store instead of a loop that ends at count).
void PutBlock(uint8_t* cell, const uint8_t* text, size_t count, __m128i attrs) {
  alignas(16) static constexpr uint8_t kMask[64] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const __m128i glyphs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  const __m128i low_mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMask + 32 - 2 * count));
  const __m128i high_mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMask + 48 - 2 * count));
  auto* low = reinterpret_cast<__m128i*>(cell);
  auto* high = reinterpret_cast<__m128i*>(cell + kBlock);
  const __m128i low_cells = _mm_unpacklo_epi8(glyphs, attrs);
  const __m128i high_cells = _mm_unpackhi_epi8(glyphs, attrs);
  _mm_storeu_si128(low,
                   _mm_or_si128(_mm_and_si128(low_mask, low_cells), _mm_andnot_si128(low_mask, _mm_loadu_si128(low))));
  _mm_storeu_si128(
      high, _mm_or_si128(_mm_and_si128(high_mask, high_cells), _mm_andnot_si128(high_mask, _mm_loadu_si128(high))));
}
#endif

// A run of plain bytes from text[i] on while the cursor is outside the window (set through the
// BIOS) or the window is not on the screen, which the text loop below does not take: the
// console's own way. Returns the index after the run.
size_t PutPlainRun(const uint8_t* text, size_t i, size_t n) {
  ApplyColours();
  ReleaseScrolls();
  size_t end = i;
  while (end < n && kByteClass[text[end]] == kPlain) ++end;
  platform::WriteGlyphs(text + i, end - i);
  return end;
}

// Writes count glyphs as cells in attr from cell on. Up to 16 glyphs past them may be read, and
// up to 16 cells past them are written back as they were (the video buffers and the held rows
// have room for them after their last row).
inline void PutGlyphs(uint8_t* cell, const uint8_t* glyphs, size_t count, uint8_t attr) {
#ifdef __SSE2__
  const __m128i attrs = _mm_set1_epi32(static_cast<int>(attr * 0x01010101u));
  size_t k = 0;
  for (; count - k >= kBlock; k += kBlock) {
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyphs + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + 2 * k), _mm_unpacklo_epi8(g, attrs));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + 2 * k + kBlock), _mm_unpackhi_epi8(g, attrs));
  }
  if (k < count) PutBlock(cell + 2 * k, glyphs + k, count - k, attrs);
#else
  for (size_t k = 0; k < count; ++k) {
    cell[2 * k] = glyphs[k];
    cell[2 * k + 1] = attr;
  }
#endif
}

// 63 bytes of the text at once as two bit masks, so that the loop below finds the end of a run
// or of a sequence's parameters with a shift and a count of trailing zeros. Each step's start
// is where the last one ended, so that chain is the loop's speed; a load and a compare of the
// bytes for each step would lengthen it.
struct TextWindow {
  static constexpr size_t kBytes = 63;     // bit 63 of both masks is set: a stop at the end
  static constexpr size_t kReadable = 80;  // bytes read from bytes: the window and 16 more
  const uint8_t* bytes = nullptr;          // the window's bytes: the text's own, or tail
  size_t base = 0;                         // the index in the text of bytes[0]
  uint64_t stops = 0;                      // bit j: bytes[j] is not plain (a control byte or ESC), or past the text
  uint64_t others = 0;                     // bit j: bytes[j] is neither a digit nor ";", or past the text
  uint8_t tail[kReadable];                 // the text's last bytes, zeros after them

  // The window from text[at] on (at < n).
  void Fill(const uint8_t* text, size_t n, size_t at) {
    base = at;
    const size_t have = n - at;
    if (have >= kReadable) {
      bytes = text + at;
    } else {
      std::memset(tail, 0, sizeof tail);
      std::memcpy(tail, text + at, have);
      bytes = tail;
    }
#ifdef __SSE2__
    uint64_t s = 0;
    uint64_t o = 0;
    for (size_t b = 0; b < 64; b += kBlock) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + b));
      // A byte in [low, low + count) is one that, moved so that low becomes -128, is below
      // -128 + count (one add and one signed compare).
      const auto in_range = [v](int low, int count) {
        return _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(-128 - low))),
                              _mm_set1_epi8(static_cast<char>(-128 + count)));
      };
      const __m128i control = in_range(kBel, kCr - kBel + 1);
      const __m128i stop = _mm_or_si128(control, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kEsc))));
      const __m128i parameter = _mm_or_si128(in_range('0', 10), _mm_cmpeq_epi8(v, _mm_set1_epi8(';')));
      s |= static_cast<uint64_t>(_mm_movemask_epi8(stop)) << b;
      o |= static_cast<uint64_t>(~_mm_movemask_epi8(parameter) & 0xFFFF) << b;
    }
#else
    uint64_t s = 0;
    uint64_t o = 0;
    for (size_t b = 0; b < kBytes; ++b) {
      const uint8_t k = kByteClass[bytes[b]];
      s |= static_cast<uint64_t>(k != kPlain) << b;
      o |= static_cast<uint64_t>(k != kDigit && k != kSemicolon) << b;
    }
#endif
    uint64_t past = uint64_t{1} << kBytes;
    if (have < kBytes) past |= ~uint64_t{0} << have;
    stops = s | past;
    others = o | past;
  }
};

// The window and the cursor (screen coordinates) as the loop below keeps them at hand, and the
// row the cursor writes to.
struct TextPlace {
  int left, right, top, bottom, x, y;
  bool full_width;  // line feeds on the bottom row scroll the window's rows as one
  uint8_t* memory;
  uint8_t* row;
  // Reads them from the console; false when the cursor is outside the window (set through the
  // BIOS) or the window is not on the screen.
  bool Load() {
    left = platform::WindMinX();
    right = platform::WindMaxX();
    top = platform::WindMinY();
    bottom = platform::WindMaxY();
    x = platform::WhereX() + left - 1;
    y = platform::WhereY() + top - 1;
    memory = platform::ActiveVideoMemory();
    full_width = left == 1 && right == kScreenColumns && top >= 1;
    SetRow();
    return x >= left && x <= right && y >= top && y <= bottom && right <= kScreenColumns &&
           bottom <= platform::ScreenRows();
  }
  void SetRow() {
    row = held.scrolls > 0 ? HeldRow(held.scrolls) : memory + static_cast<size_t>(y - 1) * platform::kVideoRowBytes;
  }
  uint8_t* Cell() const { return row + static_cast<size_t>(x - 1) * 2; }
  void Store() const { platform::GotoXY(x - left + 1, y - top + 1); }

  // TextLineFeed, with the console's attribute attr.
  void LineFeed(uint8_t attr) {
    if (held.scrolls > 0 || (full_width && y == bottom)) {
      if (held.scrolls == kMostHeld) ReleaseScrolls();
      ++held.scrolls;
      row = HeldRow(held.scrolls);
      BlankRow(row, attr);
    } else {
      Store();
      platform::WriteChar(kLf);
      y = platform::WhereY() + top - 1;
      SetRow();
    }
  }
};

// Plain runs, CR, LF and whole sequences from text[i] on, carried out as AnsiLocalWrite's own
// steps would, in one loop that keeps the window, the cursor and the colours at hand: the
// console's cursor is set when a line feed or a command needs it and when the loop meets
// anything else. Returns the index of that byte (i itself when the cursor is outside the window).
size_t TextAndSequences(const uint8_t* text, size_t i, size_t n) {
  TextPlace at{};
  if (!at.Load()) return i;
  uint32_t colours = ansi.colours;
  TextWindow w;
  w.Fill(text, n, i);
  while (i < n) {
    if (i - w.base >= TextWindow::kBytes) [[unlikely]]
      w.Fill(text, n, i);
    size_t off = i - w.base;
    if (((w.stops >> off) & 1) == 0) {
      // A run of plain bytes up to the next stop, window by window and row by row.
      const uint8_t attr = ApplyColoursTo(colours);
      platform::SetTextAttr(attr);
      for (;;) {
        size_t run = static_cast<size_t>(__builtin_ctzll(w.stops >> off));
        while (run > 0) {
          const size_t k = std::min(run, static_cast<size_t>(at.right - at.x + 1));
          PutGlyphs(at.Cell(), w.bytes + off, k, attr);
          off += k;
          i += k;
          run -= k;
          at.x += static_cast<int>(k);
          if (at.x > at.right) {
            at.x = at.left;
            at.LineFeed(attr);
          }
        }
        if (off < TextWindow::kBytes || i >= n) break;  // at a stop, or the text's end
        w.Fill(text, n, i);
        off = 0;
      }
      continue;
    }
    const uint8_t c = w.bytes[off];
    if (c == kCr || c == kLf) {
      // As LocalPutChar shows a CR, and AnsiLocalWrite an LF: in the console's colours on black.
      const auto attr = static_cast<uint8_t>(ApplyColoursTo(colours) & 0x8F);
      platform::SetTextAttr(attr);
      if (c == kCr) {
        at.x = at.left;
      } else {
        at.LineFeed(attr);
      }
      ++i;
      continue;
    }
    if (c != kEsc) break;
    // A colour sequence: its parameters end within 16 bytes of the window, and its step is
    // taken from the cache when it was met before.
    constexpr size_t kLastSequenceStart = TextWindow::kBytes - 2 - kBlock;
    if (off > kLastSequenceStart) [[unlikely]] {
      w.Fill(text, n, i);
      off = 0;
    }
    const size_t params = off + 2;
    const auto m = static_cast<size_t>(__builtin_ctzll(w.others >> params));  // the bytes before the "m"
    size_t after = 0;
    if (m >= kBlock) [[unlikely]] {
      // Longer parameters: parsed each time.
      if (ColourStep step; i + 1 < n && text[i + 1] == '[' && ColourSequenceStep(text, n, i + 2, step, after)) {
        colours = step.Apply(colours);
        ++after;
      }
    } else if (w.bytes[off + 1] == '[' && w.bytes[params + m] == 'm') {
      const ColourKey key(w.bytes + params, m + 1);
      CachedColours& cached = key.Place();
      if (key.In(cached)) [[likely]] {
        colours = cached.step.Apply(colours);
        after = i + 2 + m + 1;
      } else if (ColourStep step; ColourSequenceStep(text, n, i + 2, step, after)) {
        cached = {key.low, key.high, step};
        colours = step.Apply(colours);
        ++after;
      }
    }
    if (after != 0) {
      ansi.final_letter = 'm';
      i = after;
      continue;
    }
    ansi.colours = colours;
    ParsedParameters parsed;
    size_t end = 0;
    if (!ParseWhole(text, n, i + 1, parsed, end)) break;
    const uint8_t final_letter = text[end];
    const bool no_parameters = end == i + 2;  // ESC "[" and the letter
    i = end + 1;
    if (final_letter == 'm') {
      ansi.final_letter = final_letter;
      SelectGraphicRendition(no_parameters, parsed);
      colours = ansi.colours;
      continue;
    }
    if (final_letter == 'H' || final_letter == 'f' || final_letter == 'K') {
      // A position, or a clear to the row's end: what Execute does, on the place at hand.
      ansi.final_letter = final_letter;
      ReleaseScrolls();
      at.SetRow();
      if (final_letter == 'K') {
        const auto attr = static_cast<uint8_t>(platform::TextAttr() & 0x8F);
        platform::SetTextAttr(attr);
        BlankCells(at.Cell(), at.right - at.x + 1, attr);
        continue;
      }
      const int row = std::max(parsed(), 1);
      const int column = std::max(parsed(), 1);
      // GotoXY takes places inside the window only.
      if (column <= kScreenColumns && row <= DoorRec.ScreenLines && column <= at.right - at.left + 1 &&
          row <= at.bottom - at.top + 1) {
        at.x = at.left + column - 1;
        at.y = at.top + row - 1;
        at.SetRow();
      }
      continue;
    }
    // Any other command reads and may change the cursor, the window or the mode.
    at.Store();
    if (final_letter != 'C' && final_letter != 'D') ReleaseScrolls();
    Execute(final_letter, no_parameters, parsed);
    if (!at.Load()) return i;
    colours = ansi.colours;
  }
  ansi.colours = colours;
  at.Store();
  return i;
}

}  // namespace

void ResetAnsiLocal() { ansi = EmulatorState{}; }

void AnsiLocalChar(uint8_t c) { AnsiLocalWrite(&c, 1); }

void AnsiLocalWrite(const uint8_t* text, size_t n) {
  size_t i = 0;
  while (i < n) {
    if (ansi.phase != Phase::kText) ReleaseScrolls();
    if (ansi.phase == Phase::kParameters) {
      // Digits and ";" are collected in one go, up to the length limit.
      while (i < n && ansi.pending_length < kMaxPending) {
        const uint8_t k = kByteClass[text[i]];
        if (k != kDigit && k != kSemicolon) break;
        Collect(text[i++]);
      }
      if (i < n) SequenceByte(text[i++]);
      continue;
    }
    if (ansi.phase != Phase::kText) {
      SequenceByte(text[i++]);
      continue;
    }
    if (const uint8_t c = text[i]; kByteClass[c] == kPlain || c == kEsc || c == kCr || c == kLf) {
      const size_t stop = TextAndSequences(text, i, n);
      if (stop != i) {
        i = stop;
        continue;
      }
      if (kByteClass[text[i]] == kPlain) {  // the cursor outside the window
        i = PutPlainRun(text, i, n);
        continue;
      }
    }
    const uint8_t c = text[i++];
    if (c == kLf) {
      ApplyColours();
      platform::TextBackground(0);
      TextLineFeed();
    } else if (c == kCr) {
      LocalPutChar(c);  // moves the cursor to the window's left edge only
    } else if (c == kEsc) {
      const size_t after = CarryOutWhole(text, n, i);
      if (after != 0) {
        i = after;
        continue;
      }
      ReleaseScrolls();
      // A whole sequence ahead (ESC "[", parameters that fit, a command letter) is collected
      // in one step, as the byte-by-byte collection below would collect it, and carried out.
      const size_t params = i + 1;
      if (params < n && text[i] == '[') {
        size_t end = params;
        int last_digit = -1;
        while (end < n && end - params < kMaxPending - kParamStart) {
          const uint8_t k = kByteClass[text[end]];
          if (k == kDigit) {
            last_digit = static_cast<int>(end - params) + kParamStart;
          } else if (k != kSemicolon) {
            break;
          }
          ++end;
        }
        if (end < n && kByteClass[text[end]] == kFinal) {
          ansi.pending[0] = kEsc;
          ansi.pending[1] = '[';
          std::copy(text + params, text + end, ansi.pending + kParamStart);
          ansi.pending_length = static_cast<int>(end - params) + kParamStart;
          ansi.last_digit = last_digit;
          ansi.phase = Phase::kParameters;
          CarryOut(text[end]);
          i = end + 1;
          continue;
        }
      }
      ansi.phase = Phase::kEscape;
      Collect(c);
    } else {
      ReleaseScrolls();
      LocalPutChar(c);
    }
  }
  ReleaseScrolls();
}

int AnsiNextParam() {
  const int pos = ansi.param_pos;
  const int end = ansi.pending_length;
  if (ansi.last_digit < pos) return -1;  // no digit left: no parameter
  if (ansi.pending[pos] == ';') {
    ansi.param_pos = pos + 1;
    return 0;
  }
  int digits = 0;
  int value = 0;
  while (digits < kMaxParamDigits && pos + digits < end && kByteClass[ansi.pending[pos + digits]] == kDigit) {
    value = value * 10 + (ansi.pending[pos + digits] - '0');
    ++digits;
  }
  if (digits == kMaxParamDigits) {
    // A parameter of three or more digits: the whole sequence is shown and the command runs
    // with its defaults.
    FlushPendingWith(ansi.final_letter);
    return -1;
  }
  int next = pos + digits;
  if (next < end && ansi.pending[next] == ';') ++next;
  ansi.param_pos = next;
  return value;
}

void LocalPutChar(uint8_t c) {
  ApplyColours();
  switch (c) {
    case kBel:
      break;
    case kBs:
      LocalBackspace();
      break;
    case kTab:
      LocalTab();
      break;
    case kLf:
      platform::TextBackground(0);
      LineFeed();
      break;
    case kCr:
      platform::TextBackground(0);
      platform::WriteChar(c);
      break;
    case kHome:
      platform::GotoXY(1, 1);
      break;
    case ascii::kFf:
      platform::TextBackground(0);
      LocalClearScreen();
      break;
    default:
      platform::WriteChar(c);
      break;
  }
}

void LocalPutText(const PString& text) {
  for (int i = 1; i <= text.Length(); ++i) LocalPutChar(text.At(i));
}

void LocalBackspace() {
  const int column = platform::WhereX();
  const int row = platform::WhereY();
  if (column > 1) {
    platform::WriteChar(kBs);
    platform::WriteChar(' ');
    platform::WriteChar(kBs);
  } else if (row > 1) {
    platform::GotoXY(kScreenColumns, row - 1);
    platform::WriteChar(' ');
    platform::GotoXY(kScreenColumns, row - 1);
  }
}

void LocalTab() {
  int x = platform::WhereX();
  if (x < kScreenColumns) {
    do {
      ++x;
    } while (x % kTabStop != 0);
  }
  if (x >= kScreenColumns) x = 1;
  platform::GotoXY(x, platform::WhereY());
  if (x == 1) platform::WriteLn();
}

namespace {

// The line flags may set a mode with fewer rows than the screen had (Lines43 and no Lines25 on
// a screen of 50): the door's rows follow the mode, so the status line keeps rows 1 and 2.
void FitRowsToMode() {
  if (State().ScreenRows > platform::ScreenRows()) State().ScreenRows = static_cast<uint8_t>(platform::ScreenRows());
}

}  // namespace

void LocalClearScreen() {
  if (DoorRec.StatusLineShown != 0) {
    SetScreenMode();
    FitRowsToMode();
    const int rows = State().ScreenRows;
    platform::Window(1, 1 + kStatusLineRows, kScreenColumns, rows);
    UpdateStatusLine();
  } else {
    platform::Window(1, 1, kScreenColumns, State().ScreenRows);
    SetScreenMode();
    FitRowsToMode();
  }
  platform::GotoXY(1, 1);
}

void SetScreenMode() {
  const int mode = Config.MonoScreen != 0 ? platform::kModeMono : platform::kModeColour;
  const uint8_t flags[] = {Config.Lines25, Config.Lines30, Config.Lines34,
                           Config.Lines43, Config.Lines50, Config.Lines60};
  bool any = false;
  for (int i = 0; i < 6; ++i) {
    if (flags[i] == 0) continue;
    any = true;
    platform::TextMode(i == 4 ? mode + platform::kModeFont8x8 : mode);
  }
  // A configuration without any line flag keeps the rows it has, but the screen is still
  // cleared, as every caller of this expects.
  if (!any) platform::TextMode(platform::ScreenRows() == 50 ? mode + platform::kModeFont8x8 : mode);
}

namespace {

// An "@X" colour digit for LocalPrint: upper-case hexadecimal only.
int LocalColourDigit(uint8_t c, int fallback) {
  const int digit = UpperHexDigitValue(c);
  return digit < 0 ? fallback : digit;
}

constexpr int kFallbackBackground = 7;
constexpr int kFallbackForeground = 3;

}  // namespace

void LocalPrint(PString text) {
  int i = 1;
  while (i <= text.Length() && i < PString::kCapacity) {
    const uint8_t c = text.At(i);
    if (c != '@') {
      platform::TextColor(ansi.print_foreground);
      platform::TextBackground(ansi.print_background);
      platform::WriteChar(c);
      ++i;
    } else if (text.Copy(i + 1, 4) == PString("CLS@")) {
      LocalClearScreen();
      i += 5;
    } else if (text.At(i + 1) == 'X') {
      ansi.print_background = LocalColourDigit(text.At(i + 2), kFallbackBackground);
      ansi.print_foreground = LocalColourDigit(text.At(i + 3), kFallbackForeground);
      i += 4;
    } else {
      ++i;
    }
  }
}
