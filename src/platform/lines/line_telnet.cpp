// The telnet side of a line: libtelnet does the protocol; here is what the door wants of it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <libtelnet.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/ascii.h"
#include "platform/colour_step.h"
#include "platform/cp437.h"
#include "platform/lines/line_backend.h"
#include "platform/lines/telnet_codec.h"
#include "platform/machine.h"

namespace platform::internal {

namespace {

constexpr uint8_t kUnknownGlyph = '?';
constexpr uint8_t kHome = 0x0B;
constexpr int kColumns = 80;
constexpr int kTabStop = 8;
// Longer than this, the local screen shows an escape sequence as text.
constexpr size_t kMaxSequence = 52;
const char kCursorHome[] = "\x1B[H";
const char kClearToRowEnd[] = "\x1B[K";
const char kResetColours[] = "\x1B[0m";
const char kNextRow[] = "\r\n";

// We echo and suppress go-ahead ourselves, and speak binary both ways; the client's echo stays
// off; the client may tell its terminal type.
const telnet_telopt_t kTelnetOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

std::string OptionName(unsigned char option) {
  switch (option) {
    case TELNET_TELOPT_ECHO:
      return "ECHO";
    case TELNET_TELOPT_SGA:
      return "SGA";
    case TELNET_TELOPT_BINARY:
      return "BINARY";
    case TELNET_TELOPT_TTYPE:
      return "TTYPE";
    default:
      return std::to_string(option);
  }
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool IsSequenceFinal(uint8_t c) {
  switch (c) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'J':
    case 'K':
    case 'f':
    case 'm':
    case 's':
    case 'u':
      return true;
    default:
      return false;
  }
}

constexpr int kParameterLimit = 9999;

bool IsParameterByte(uint8_t c) { return (c >= '0' && c <= '9') || c == ';'; }

// The most of one subnegotiation that is handed to libtelnet (a terminal type is a short name;
// a longer one is cut here, and still names its kind by its start).
constexpr size_t kMaxSubnegotiationBytes = 1024;

// The length of the escape sequence at the start of bytes (ESC "[", parameters, a final byte),
// when it is there whole and short enough to be carried out; else 0.
inline size_t WholeSequence(const char* bytes, size_t n) {
  if (n < 3 || bytes[0] != ascii::kEsc || bytes[1] != '[') return 0;
  size_t end = 2;
#if defined(__SSE2__)
  if (n >= 2 + 16) {
    // The first byte after ESC "[" that is no parameter byte ("0" to "9", ";"), 16 at a time.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 2));
    const __m128i at_least_0 = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8('0')), v);
    const __m128i at_most_semicolon = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(';')), v);
    const __m128i colon = _mm_cmpeq_epi8(v, _mm_set1_epi8(':'));
    const __m128i parameter = _mm_andnot_si128(colon, _mm_and_si128(at_least_0, at_most_semicolon));
    const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(parameter)) & 0xFFFFu;
    if (others != 0) {
      end = 2 + static_cast<size_t>(__builtin_ctz(others));
      return IsSequenceFinal(static_cast<uint8_t>(bytes[end])) ? end + 1 : 0;
    }
  }
#endif
  while (end < n && end < kMaxSequence && IsParameterByte(static_cast<uint8_t>(bytes[end]))) ++end;
  return end < n && IsSequenceFinal(static_cast<uint8_t>(bytes[end])) ? end + 1 : 0;
}

// The numeric parameters of a pending "ESC [ ..." sequence; absent ones are -1.
int Parameter(std::string_view sequence, int index) {
  int current = 0;
  int value = -1;
  for (size_t i = 2; i < sequence.size(); ++i) {
    const char c = sequence[i];
    if (c == ';') {
      if (current == index) return value;
      ++current;
      value = -1;
    } else if (c >= '0' && c <= '9' && current == index) {
      // Saturates: any count this large puts the cursor at the screen's edge alike, and a
      // caller's run of digits must not overflow.
      value = value < 0 ? c - '0' : std::min(value * 10 + (c - '0'), kParameterLimit);
    }
  }
  return current == index ? value : -1;
}

// Each code page 437 byte's glyph in UTF-8, and which bytes the local screen only shows (the
// control bytes Text carries out and ESC are not among them).
constexpr size_t kMaxGlyphBytes = 4;
struct GlyphTable {
  struct Glyph {
    char bytes[kMaxGlyphBytes];
    uint8_t size;
  };
  Glyph glyph[256];
  bool plain[256];
  // The same in one word a byte, for the run of plain characters: the glyph's bytes in the low
  // four (in order in memory), its size above them, and kPlainGlyph when the byte is plain.
  uint64_t packed[256];
};
constexpr int kPackedSizeShift = 32;
constexpr uint64_t kPlainGlyph = uint64_t{1} << 40;

const GlyphTable& Glyphs() {
  static const GlyphTable table = [] {
    GlyphTable t{};
    for (int b = 0; b < 256; ++b) {
      const std::string g = cp437::GlyphUtf8(static_cast<uint8_t>(b));
      t.glyph[b].size = static_cast<uint8_t>(std::min(g.size(), kMaxGlyphBytes));
      std::memcpy(t.glyph[b].bytes, g.data(), t.glyph[b].size);
      t.plain[b] = true;
    }
    for (const uint8_t c :
         {ascii::kCr, ascii::kLf, ascii::kBel, ascii::kBs, ascii::kTab, kHome, ascii::kFf, ascii::kEsc})
      t.plain[c] = false;
    for (int b = 0; b < 256; ++b) {
      uint32_t bytes = 0;
      std::memcpy(&bytes, t.glyph[b].bytes, kMaxGlyphBytes);
      t.packed[b] = bytes | (uint64_t{t.glyph[b].size} << kPackedSizeShift) | (t.plain[b] ? kPlainGlyph : 0);
    }
    return t;
  }();
  return table;
}

// The caller's colours in one word (OrdinaryTerminal::pen_): the foreground plus one in bits
// 0-7 and the background plus one in bits 8-15 (0: the terminal's default colour), then bold,
// blink and reverse.
constexpr uint32_t kForegroundBits = 0xFFu;
constexpr uint32_t kBackgroundShift = 8;
constexpr uint32_t kBackgroundBits = 0xFFu << kBackgroundShift;
constexpr uint32_t kBoldFlag = 1u << 16;
constexpr uint32_t kBlinkFlag = 1u << 17;
constexpr uint32_t kReverseFlag = 1u << 18;

// What colour parameters do to that word: the bits kept, then the bits set. One parameter is
// such a step, and so is a whole sequence of them.
using ::platform::ColourStep;

// Each parameter below 100 as the caller's terminal takes it; the others change nothing.
constexpr size_t kColourStepCount = 100;
constexpr std::array<ColourStep, kColourStepCount> kColourSteps = [] {
  std::array<ColourStep, kColourStepCount> steps{};
  steps[0] = {0, 0};
  steps[1] = {~0u, kBoldFlag};
  steps[5] = {~0u, kBlinkFlag};
  steps[7] = {~0u, kReverseFlag};
  steps[22] = {~kBoldFlag, 0};
  steps[25] = {~kBlinkFlag, 0};
  steps[27] = {~kReverseFlag, 0};
  for (uint32_t c = 0; c < 8; ++c) {
    steps[30 + c] = {~kForegroundBits, c + 1};
    steps[40 + c] = {~kBackgroundBits, (c + 1) << kBackgroundShift};
  }
  steps[39] = {~kForegroundBits, 0};
  steps[49] = {~kBackgroundBits, 0};
  return steps;
}();

// Bytes written at to (no terminating zero); returns how many.
inline size_t Put(std::string_view bytes, char* to) {
  std::copy(bytes.begin(), bytes.end(), to);
  return bytes.size();
}

// Whether the colours show on the local screen's black: a background colour other than black,
// or reverse; a clear or a line feed then resets them around itself (OnBlack).
inline bool ColoursOffBlack(uint32_t pen) {
  return (pen & kBackgroundBits) > (1u << kBackgroundShift) || (pen & kReverseFlag) != 0;
}

// The colour sequence that sets pen again after a reset, written at to; returns its length.
constexpr size_t kMaxColoursAgain = 32;
size_t ColoursAgain(uint32_t pen, char* to) {
  to[0] = ascii::kEsc;
  to[1] = '[';
  size_t at = 2;
  auto add = [to, &at](int code) {
    if (at > 2) to[at++] = ';';
    if (code >= 10) to[at++] = static_cast<char>('0' + code / 10);
    to[at++] = static_cast<char>('0' + code % 10);
  };
  const auto foreground = static_cast<int>(pen & kForegroundBits);
  const auto background = static_cast<int>((pen & kBackgroundBits) >> kBackgroundShift);
  if ((pen & kBoldFlag) != 0) add(1);
  if ((pen & kBlinkFlag) != 0) add(5);
  if ((pen & kReverseFlag) != 0) add(7);
  if (foreground != 0) add(30 + foreground - 1);
  if (background != 0) add(40 + background - 1);
  to[at++] = 'm';
  return at;
}

// The step of a colour sequence's parameters (the n bytes between ESC "[" and "m", digits and
// ";"): field by field, an empty one a 0.
ColourStep ParametersStep(const char* parameters, size_t n) {
  ColourStep whole;
  size_t at = 0;
  do {
    unsigned value = 0;
    while (at < n && parameters[at] != ';') {
      value = std::min(value * 10 + static_cast<unsigned>(parameters[at++] - '0'), unsigned{kParameterLimit});
    }
    ++at;
    if (value < kColourStepCount) whole = whole.Then(kColourSteps[value]);
  } while (at <= n);
  return whole;
}

#if defined(__SSE2__)
// The steps of the colour sequences met lately, by their bytes: art uses few distinct ones, and
// a step looked up costs less than the parameters read again.
struct CachedStep {
  __m128i key{};        // the parameters and the "m", the bytes after it zero
  uint32_t length = 0;  // of the parameters and the "m"; 0: empty
  ColourStep step{};
};
constexpr size_t kCachedSteps = 2048;
constexpr int kCacheIndexShift = 64 - 11;  // the hash's top 11 bits pick the entry
constinit CachedStep step_cache[kCachedSteps];

// The step of the colour sequence whose parameters start at parameters, given the 16 bytes
// there and the index of its "m" among them.
inline ColourStep CachedColourStep(const char* parameters, __m128i bytes, size_t m) {
  alignas(16) static constexpr uint8_t kKeep[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const __m128i key = _mm_and_si128(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeep + 15 - m)));
  uint64_t halves[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), key);
  const uint64_t hash = (halves[0] ^ (halves[1] * 0x9E3779B97F4A7C15u)) * 0xFF51AFD7ED558CCDu;
  CachedStep& cached = step_cache[hash >> kCacheIndexShift];
  const auto length = static_cast<uint32_t>(m + 1);
  if (cached.length != length || _mm_movemask_epi8(_mm_cmpeq_epi8(cached.key, key)) != 0xFFFF) {
    cached.key = key;
    cached.length = length;
    cached.step = ParametersStep(parameters, m);
  }
  return cached.step;
}

// The bytes the local screen carries out rather than shows: BEL to CR (07h-0Dh) and ESC.
inline unsigned CarriedOutMask(__m128i v) {
  const __m128i from_bel = _mm_sub_epi8(v, _mm_set1_epi8(ascii::kBel));
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(from_bel, _mm_set1_epi8(ascii::kCr - ascii::kBel)), from_bel);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, _mm_cmpeq_epi8(v, _mm_set1_epi8(ascii::kEsc)))));
}

// The bytes that are not their own glyph in UTF-8 (all but 20h to 7Eh).
inline unsigned NotAsciiMask(__m128i v) {
  const __m128i printable =
      _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(ascii::kDel)), _mm_cmpgt_epi8(v, _mm_set1_epi8(' ' - 1)));
  return ~static_cast<unsigned>(_mm_movemask_epi8(printable)) & 0xFFFFu;
}

// Which of 16 bytes are parameter bytes ("0" to "9", ";").
inline unsigned ParameterMask(__m128i v) {
  const __m128i from_0 = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(from_0, _mm_set1_epi8(9)), from_0);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(digit, _mm_cmpeq_epi8(v, _mm_set1_epi8(';')))));
}
#endif

}  // namespace

void Utf8Decoder::Input(const uint8_t* bytes, size_t n, std::string& out) {
  auto put = [&out](uint32_t code) {
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
      return;
    }
    const int b = cp437::FromUnicode(static_cast<char32_t>(code));
    out.push_back(static_cast<char>(b < 0 ? kUnknownGlyph : b));
  };
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    if (needed_ > 0) {
      if ((b & 0xC0) == 0x80) {
        code_ = (code_ << 6) | (b & 0x3F);
        if (--needed_ == 0) put(code_);
        continue;
      }
      needed_ = 0;  // a broken sequence: what came so far is one unknown character
      put(0xFFFD);
    }
    if (b < 0x80) {
      put(b);
    } else if ((b & 0xE0) == 0xC0) {
      code_ = b & 0x1F;
      needed_ = 1;
    } else if ((b & 0xF0) == 0xE0) {
      code_ = b & 0x0F;
      needed_ = 2;
    } else if ((b & 0xF8) == 0xF0) {
      code_ = b & 0x07;
      needed_ = 3;
    } else {
      put(0xFFFD);
    }
  }
}

TerminalProfile ProfileForTerminalType(const std::string& type) {
  static const char* const kOrdinary[] = {"xterm", "vt",        "linux", "screen", "tmux", "putty",   "rxvt", "konsole",
                                          "gnome", "alacritty", "kitty", "foot",   "st-",  "wezterm", "iterm"};
  const std::string name = Lower(type);
  for (const char* prefix : kOrdinary) {
    if (name.rfind(prefix, 0) == 0) return TerminalProfile::kOrdinary;
  }
  return TerminalProfile::kCp437;
}

const char* ProfileName(TerminalProfile profile) {
  switch (profile) {
    case TerminalProfile::kOrdinary:
      return "ordinary terminal (UTF-8)";
    case TerminalProfile::kAuto:
      return "not yet known";
    case TerminalProfile::kCp437:
    default:
      return "ANSI-BBS (code page 437 as it is)";
  }
}

std::string OrdinaryTerminal::Encode(const std::string& cp437) {
  std::string out;
  EncodeTo(cp437.data(), cp437.size(), out);
  return out;
}

void OrdinaryTerminal::EncodeTo(const char* cp437, size_t n, std::string& out) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = static_cast<uint8_t>(cp437[i]);
    switch (state_) {
      case State::kText:
        if (const size_t taken = TextRun(cp437 + i, n - i, out)) {
          i += taken - 1;
        } else if (const size_t length = WholeSequence(cp437 + i, n - i)) {
          // A whole sequence ahead: carried out as the byte-by-byte states below carry it out.
          Sequence(std::string_view(cp437 + i, length), out);
          i += length - 1;
        } else {
          Restart(b, out);
        }
        break;
      case State::kEscape:
        if (b == '[') {
          state_ = State::kSequence;
          pending_.push_back('[');
        } else {
          // ESC without "[": the local screen shows both as text.
          Literal(out);
          Restart(b, out);
        }
        break;
      case State::kSequence:
        if (IsSequenceFinal(b)) {
          pending_.push_back(static_cast<char>(b));
          Sequence(pending_, out);
          pending_.clear();
          state_ = State::kText;
        } else if (IsParameterByte(b)) {
          // The parameters up to the sequence's end, or up to the byte that makes it too long.
          size_t end = i + 1;
          const size_t most = i + (kMaxSequence + 1 - pending_.size());
          while (end < n && end < most && IsParameterByte(static_cast<uint8_t>(cp437[end]))) ++end;
          pending_.append(cp437 + i, end - i);
          i = end - 1;
          if (pending_.size() > kMaxSequence) Literal(out);
        } else {
          Literal(out);
          Restart(b, out);
        }
        break;
    }
  }
}

size_t OrdinaryTerminal::TextRun(const char* cp437, size_t n, std::string& out) {
  const GlyphTable& glyphs = Glyphs();
  const auto* text = reinterpret_cast<const uint8_t*>(cp437);
  // Gathered on the stack and appended a chunk at a time. Past the chunk there is room for what
  // one step adds: the glyphs of 16 bytes (four bytes each, some stored past the run's end and
  // overwritten later) and a row break, or a colour sequence copied as 32 bytes.
  constexpr size_t kChunkBytes = 4096;
  constexpr size_t kShortSequence = 16;  // copied as 16 bytes, whatever its length
  constexpr size_t kStepRoom = 96;
  char chunk[kChunkBytes + kMaxSequence + kStepRoom];
  size_t used = 0;
  size_t i = 0;
  // Kept in locals: the stores into the chunk could otherwise alias the members.
  int column = column_;
  uint32_t pen = pen_;
  while (i < n) {
#if defined(__SSE2__)
    // With an ESC "[" and 16 bytes more ahead: 16 bytes looked at at once.
    constexpr size_t kLookAhead = 2 + 16;
    if (n - i >= kLookAhead) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      const auto shown = static_cast<size_t>(__builtin_ctz(CarriedOutMask(v) | 0x10000u));
      if (shown != 0) {
        // Up to 16 characters that are only shown, up to the end of the row.
        const size_t row_room = column < kColumns ? static_cast<size_t>(kColumns + 1 - column) : 1;
        const size_t run = std::min(shown, row_room);
        if (run == 16 && NotAsciiMask(v) == 0) {
          // A whole 16 of their own glyphs (text rather than art): copied at once.
          _mm_storeu_si128(reinterpret_cast<__m128i*>(chunk + used), v);
          used += run;
        } else {
          // Four glyphs at a time, each stored whatever the run's length and only those in the
          // run counted: no branch on each byte (in art, runs of a few bytes of varying length).
          for (size_t done = 0; done < run; done += 4) {
            for (size_t k = done; k < done + 4; ++k) {
              const uint64_t g = glyphs.packed[text[i + k]];
              const auto bytes = static_cast<uint32_t>(g);
              std::memcpy(chunk + used, &bytes, kMaxGlyphBytes);
              used += k < run ? (g >> kPackedSizeShift) & 0xFF : 0;
            }
          }
        }
        i += run;
        column += static_cast<int>(run);
        if (column > kColumns) {
          // The local screen has already moved on to the next row; so does the caller's.
          chunk[used++] = '\r';
          chunk[used++] = '\n';
          column = 1;
        }
      } else if (text[i] == ascii::kEsc) {
        // A colour sequence goes as it is; its effect on the colours is looked up by its bytes.
        if (text[i + 1] != '[') break;
        const __m128i parameters = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 2));
        const unsigned others = ~ParameterMask(parameters) & 0xFFFFu;
        if (others == 0) break;  // 16 parameter bytes or more: taken below, if at all
        const auto m = static_cast<size_t>(__builtin_ctz(others));
        const uint8_t final_byte = text[i + 2 + m];
        if (final_byte == 'H' || final_byte == 'f' || final_byte == 'K') {
          // The cursor placed on a row and the row cleared (art that places its rows), as
          // Sequence carries them out.
          if (final_byte == 'K') {
            if (ColoursOffBlack(pen)) {
              used += Put(kResetColours, chunk + used);
            }
            used += Put(kClearToRowEnd, chunk + used);
            if (ColoursOffBlack(pen)) used += ColoursAgain(pen, chunk + used);
          } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(chunk + used), v);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(chunk + used + 2), parameters);
            used += m + 3;
            const int x = Parameter(std::string_view(cp437 + i, m + 3), 1);
            column = x < 1 ? 1 : (x > kColumns ? kColumns : x);
          }
          i += m + 3;
        } else if (final_byte != 'm') {
          if (!IsSequenceFinal(final_byte)) break;
          // Another whole sequence (a cursor move, a clear): carried out by Sequence, as the
          // text state would carry it out, here without leaving the run.
          out.append(chunk, used);
          used = 0;
          column_ = column;
          pen_ = pen;
          Sequence(std::string_view(cp437 + i, m + 3), out);
          column = column_;
          i += m + 3;
          continue;
        } else {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(chunk + used), v);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(chunk + used + 2), parameters);
          used += m + 3;
          pen = CachedColourStep(cp437 + i + 2, parameters, m).Apply(pen);
          i += m + 3;
        }
      } else if (text[i] == ascii::kLf) {
        // As Text carries out a line feed and a carriage return, here without leaving the run.
        if (ColoursOffBlack(pen)) {
          used += Put(kResetColours, chunk + used);
          chunk[used++] = '\n';
          used += ColoursAgain(pen, chunk + used);
        } else {
          chunk[used++] = '\n';
        }
        ++i;
      } else if (text[i] == ascii::kCr) {
        chunk[used++] = '\r';
        column = 1;
        ++i;
      } else {
        break;
      }
      if (used >= kChunkBytes) {
        out.append(chunk, used);
        used = 0;
      }
      continue;
    }
#endif
    const uint8_t b = text[i];
    if (glyphs.plain[b]) {
      // Characters that are only shown: their glyphs, up to the end of the row or of the
      // chunk's room, the column followed along.
      const size_t row_room = column < kColumns ? static_cast<size_t>(kColumns + 1 - column) : 1;
      const size_t end = i + std::min({n - i, row_room, (kChunkBytes - used) / kMaxGlyphBytes + 1});
      const size_t start = i;
      for (; i < end; ++i) {
        const uint64_t g = glyphs.packed[text[i]];
        if ((g & kPlainGlyph) == 0) break;
        const auto bytes = static_cast<uint32_t>(g);
        std::memcpy(chunk + used, &bytes, kMaxGlyphBytes);
        used += (g >> kPackedSizeShift) & 0xFF;
      }
      column += static_cast<int>(i - start);
      if (column > kColumns) {
        chunk[used++] = '\r';
        chunk[used++] = '\n';
        column = 1;
      }
    } else {
      // A colour sequence goes as it is, as Sequence sends it.
      const size_t length = WholeSequence(cp437 + i, n - i);
      if (length == 0 || cp437[i + length - 1] != 'm') break;
      if (length <= kShortSequence && n - i >= kShortSequence) {
        std::memcpy(chunk + used, cp437 + i, kShortSequence);
      } else {
        std::memcpy(chunk + used, cp437 + i, length);
      }
      used += length;
      pen = ParametersStep(cp437 + i + 2, length - 3).Apply(pen);
      i += length;
    }
    if (used >= kChunkBytes) {
      out.append(chunk, used);
      used = 0;
    }
  }
  out.append(chunk, used);
  column_ = column;
  pen_ = pen;
  return i;
}

// A byte in the text state: the start of an escape sequence, or a character.
void OrdinaryTerminal::Restart(uint8_t b, std::string& out) {
  if (b == ascii::kEsc) {
    state_ = State::kEscape;
    pending_.assign(1, static_cast<char>(b));
  } else {
    Text(b, out);
  }
}

// A character as the local screen treats it, the caller's column followed along.
void OrdinaryTerminal::Text(uint8_t b, std::string& out) {
  switch (b) {
    case ascii::kCr:
      column_ = 1;
      out.push_back(static_cast<char>(b));
      return;
    case ascii::kLf:
      OnBlack("\n", out);  // a scrolled-in row is black
      return;
    case ascii::kBel:
      out.push_back(static_cast<char>(b));
      return;
    case ascii::kBs:
      if (column_ > 1) {
        // The local screen's backspace rubs out the character it moves back onto.
        --column_;
        out += "\b \b";
      } else {
        out.push_back(static_cast<char>(b));
      }
      return;
    case ascii::kTab: {
      // The local screen's tab stops are at the multiples of eight; past the last one the
      // cursor goes to the start of the next row.
      int x = column_;
      if (x < kColumns) {
        do {
          ++x;
        } while (x % kTabStop != 0);
      }
      if (x >= kColumns) {
        out += kNextRow;
        column_ = 1;
      } else {
        out += "\x1B[" + std::to_string(x - column_) + "C";
        column_ = x;
      }
      return;
    }
    case kHome:
      out += kCursorHome;
      column_ = 1;
      return;
    case ascii::kFf:
      OnBlack(std::string("\x1B[2J") + kCursorHome, out);
      column_ = 1;
      return;
    default:
      break;
  }
  const GlyphTable::Glyph& g = Glyphs().glyph[b];
  out.append(g.bytes, g.size);
  if (++column_ > kColumns) {
    // The local screen has already moved on to the next row; so does the caller's.
    out += kNextRow;
    column_ = 1;
  }
}

void OrdinaryTerminal::Sequence(std::string_view sequence, std::string& out) {
  const uint8_t final_byte = static_cast<uint8_t>(sequence.back());
  // The first count, which colours do not need.
  const int n = final_byte == 'm' ? 0 : Parameter(sequence, 0);
  switch (final_byte) {
    case 'A':
    case 'B':
      if (n != 0) out += sequence;  // a count of 0 moves nothing on the local screen, one row here
      break;
    case 'C':
      if (n != 0) {
        out += sequence;
        column_ += n < 0 ? 1 : n;
        if (column_ > kColumns) column_ = kColumns;
      }
      break;
    case 'D':
      if (n != 0) {
        out += sequence;
        column_ -= n < 0 ? 1 : n;
        if (column_ < 1) column_ = 1;
      }
      break;
    case 'H':
    case 'f': {
      out += sequence;
      const int x = Parameter(sequence, 1);
      column_ = x < 1 ? 1 : (x > kColumns ? kColumns : x);
      break;
    }
    case 'J':
      if (n == 2) {
        OnBlack(std::string(sequence) + kCursorHome, out);  // an ANSI-BBS terminal puts the cursor home with the clear
        column_ = 1;
      } else if (n == 0 || n == 1) {
        OnBlack(sequence, out);
      }
      break;  // without a count, or with another one, the local screen clears nothing
    case 'K':
      OnBlack(kClearToRowEnd, out);  // the local screen clears to the row's end whatever the count
      break;
    case 'm':
      out += sequence;
      pen_ = ParametersStep(sequence.data() + 2, sequence.size() - 3).Apply(pen_);
      break;
    case 's':
      out += sequence;
      saved_column_ = column_;
      break;
    case 'u':
      // Without a saved position the local screen stays; these terminals would go home.
      if (saved_column_ > 0) {
        out += sequence;
        column_ = saved_column_;
      }
      saved_column_ = -1;
      break;
    default:
      out += sequence;
      break;
  }
}

// A clear or a line feed, which the local screen does on black: with a background colour (or
// reverse) set, the colours are reset for it and set again after it.
void OrdinaryTerminal::OnBlack(std::string_view action, std::string& out) const {
  if (!ColoursOffBlack(pen_)) {
    out += action;
    return;
  }
  out += kResetColours;
  out += action;
  char again[kMaxColoursAgain];
  out.append(again, ColoursAgain(pen_, again));
}

// A sequence the local screen does not carry out is shown as its characters.
void OrdinaryTerminal::Literal(std::string& out) {
  const std::string text = pending_;
  pending_.clear();
  state_ = State::kText;
  for (char c : text) Text(static_cast<uint8_t>(c), out);
}

void OrdinaryTerminal::Decode(const uint8_t* bytes, size_t n, std::string& out) {
  const size_t start = out.size();
  utf8_in_.Input(bytes, n, out);
  for (size_t i = start; i < out.size(); ++i) {
    if (static_cast<uint8_t>(out[i]) == ascii::kDel) out[i] = static_cast<char>(ascii::kBs);
  }
}

std::string Cp437ToUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const uint8_t b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      out += cp437::GlyphUtf8(b);
    }
  }
  return out;
}

TelnetCodec::TelnetCodec(TerminalProfile profile, std::string trace_name)
    : profile_(profile), auto_(profile == TerminalProfile::kAuto), trace_name_(std::move(trace_name)) {
  telnet_ = telnet_init(kTelnetOptions, &TelnetCodec::Event, 0, this);
}

void TelnetCodec::Decide(TerminalProfile profile, const std::string& why) {
  profile_ = profile;
  if (Tracing()) Trace(trace_name_ + " terminal profile: " + ProfileName(profile) + " (" + why + ")");
}

void TelnetCodec::NoTerminalType() {
  if (Undecided()) Decide(TerminalProfile::kCp437, "no terminal type from the client");
}

TelnetCodec::~TelnetCodec() {
  if (telnet_) telnet_free(telnet_);
}

void TelnetCodec::Start() {
  if (!telnet_) return;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_TTYPE);
  if (!auto_ && Tracing()) Trace(trace_name_ + " terminal profile: " + ProfileName(profile_) + " (line setting)");
}

void TelnetCodec::Input(const uint8_t* bytes, size_t n, std::string& data) {
  if (!telnet_ || n == 0) return;
  const std::string taken = watch_.Filter(bytes, n);
  data_ = &data;
  telnet_recv(telnet_, taken.data(), taken.size());
  data_ = nullptr;
  if (watch_.TakeTerminalTypeRefused() && Undecided())
    Decide(TerminalProfile::kCp437, "the client tells no terminal type");
}

std::string TelnetCodec::CommandWatch::Filter(const uint8_t* bytes, size_t n) {
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    switch (state_) {
      case State::kData:
        out.push_back(static_cast<char>(b));
        if (b == TELNET_IAC) state_ = State::kIac;
        break;
      case State::kIac:
        out.push_back(static_cast<char>(b));
        Command(b);
        break;
      case State::kOption:
        out.push_back(static_cast<char>(b));
        if (verb_ == TELNET_WONT && b == TELNET_TELOPT_TTYPE) ttype_refused_ = true;
        state_ = State::kData;
        break;
      case State::kSubnegotiation:
        if (b == TELNET_IAC) {
          state_ = State::kSubnegotiationIac;
        } else if (sb_length_ < kMaxSubnegotiationBytes) {
          out.push_back(static_cast<char>(b));
          ++sb_length_;
        }
        break;
      case State::kSubnegotiationIac:
        if (b == TELNET_IAC) {
          // An escaped FFh inside the subnegotiation: kept or dropped as one.
          if (sb_length_ < kMaxSubnegotiationBytes) {
            out.push_back(static_cast<char>(TELNET_IAC));
            out.push_back(static_cast<char>(b));
            ++sb_length_;
          }
          state_ = State::kSubnegotiation;
        } else {
          // IAC SE ends it; any other command ends it too and is carried out (as libtelnet does).
          out.push_back(static_cast<char>(TELNET_IAC));
          out.push_back(static_cast<char>(b));
          if (b == TELNET_SE) {
            state_ = State::kData;
          } else {
            Command(b);
          }
        }
        break;
    }
  }
  return out;
}

// The byte after an IAC outside a subnegotiation.
void TelnetCodec::CommandWatch::Command(uint8_t b) {
  if (b >= TELNET_WILL && b <= TELNET_DONT) {
    verb_ = b;
    state_ = State::kOption;
  } else if (b == TELNET_SB) {
    sb_length_ = 0;
    state_ = State::kSubnegotiation;
  } else {
    state_ = State::kData;  // IAC IAC (an FFh of data) or a command without an option
  }
}

void TelnetCodec::Output(const std::string& bytes) { Output(bytes.data(), bytes.size()); }

void TelnetCodec::Output(const char* bytes, size_t n) {
  if (!telnet_ || n == 0) return;
  if (profile_ == TerminalProfile::kOrdinary) {
    // Straight onto the wire: UTF-8 glyphs and escape sequences hold no FFh to double.
    ordinary_.EncodeTo(bytes, n, wire_);
  } else {
    SendData(bytes, n);
  }
}

// What telnet_send gives on a session without compression (the door never starts it): the
// bytes as they are, each FFh doubled, its events' bytes appended to the wire; the FFh bytes
// found a block at a time rather than one byte at a time.
void TelnetCodec::SendData(const char* bytes, size_t n) {
  while (n > 0) {
    const void* iac = std::memchr(bytes, TELNET_IAC, n);
    if (iac == nullptr) {
      wire_.append(bytes, n);
      return;
    }
    const auto k = static_cast<size_t>(static_cast<const char*>(iac) - bytes);
    wire_.append(bytes, k);
    telnet_iac(telnet_, TELNET_IAC);
    bytes += k + 1;
    n -= k + 1;
  }
}

void TelnetCodec::Data(const uint8_t* bytes, size_t n) {
  std::string plain;
  plain.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    if (after_cr_) {
      after_cr_ = false;
      if (b == ascii::kLf || b == ascii::kNul) continue;  // the Enter key is one CR for the door
    }
    if (b == ascii::kCr) after_cr_ = true;
    plain.push_back(static_cast<char>(b));
  }
  if (!data_) return;
  if (profile_ == TerminalProfile::kOrdinary) {
    ordinary_.Decode(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), *data_);
  } else {
    *data_ += plain;
  }
}

// What the two sides agreed to, for the trace; the terminal type is asked for once the client
// says it will tell.
void TelnetCodec::Negotiated(int type, unsigned char option) {
  const bool ours = option == TELNET_TELOPT_ECHO || option == TELNET_TELOPT_SGA || option == TELNET_TELOPT_BINARY;
  const bool theirs = option == TELNET_TELOPT_SGA || option == TELNET_TELOPT_BINARY || option == TELNET_TELOPT_TTYPE;
  if (type == TELNET_EV_DO && ours && Tracing())
    Trace(trace_name_ + " telnet: agreed: door WILL " + OptionName(option));
  if (type == TELNET_EV_WILL && theirs && Tracing())
    Trace(trace_name_ + " telnet: agreed: caller WILL " + OptionName(option));
  if (option != TELNET_TELOPT_TTYPE) return;
  // A refusal, before or after a WILL, is seen on the bytes themselves (Input).
  if (type == TELNET_EV_WILL) telnet_ttype_send(telnet_);
}

void TelnetCodec::Event(::telnet_t* /*telnet*/, ::telnet_event_t* event, void* user) {
  auto* self = static_cast<TelnetCodec*>(user);
  switch (event->type) {
    case TELNET_EV_DATA:
      self->Data(reinterpret_cast<const uint8_t*>(event->data.buffer), event->data.size);
      break;
    case TELNET_EV_SEND:
      self->wire_.append(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_WILL:
    case TELNET_EV_WONT:
    case TELNET_EV_DO:
    case TELNET_EV_DONT: {
      const char* verb = event->type == TELNET_EV_WILL   ? "WILL"
                         : event->type == TELNET_EV_WONT ? "WONT"
                         : event->type == TELNET_EV_DO   ? "DO"
                                                         : "DONT";
      if (event->neg.telopt == TELNET_TELOPT_BINARY) {
        // The peer's WILL: it sends binary; its DO: we may send binary.
        if (event->type == TELNET_EV_WILL) self->binary_in_ = true;
        if (event->type == TELNET_EV_WONT) self->binary_in_ = false;
        if (event->type == TELNET_EV_DO) self->binary_out_ = true;
        if (event->type == TELNET_EV_DONT) self->binary_out_ = false;
      }
      if (Tracing()) Trace(self->trace_name_ + " telnet: peer " + verb + " " + OptionName(event->neg.telopt));
      self->Negotiated(event->type, event->neg.telopt);
      break;
    }
    case TELNET_EV_TTYPE:
      if (event->ttype.cmd == TELNET_TTYPE_IS) {
        self->terminal_type_ = event->ttype.name ? event->ttype.name : "";
        if (Tracing()) Trace(self->trace_name_ + " telnet: terminal type \"" + TraceBytes(self->terminal_type_) + "\"");
        if (self->Undecided()) {
          self->Decide(ProfileForTerminalType(self->terminal_type_),
                       "terminal type \"" + TraceBytes(self->terminal_type_) + "\"");
        }
      }
      break;
    case TELNET_EV_ERROR:
      self->failed_ = true;
      Trace(self->trace_name_ + " telnet: protocol error from the peer");
      break;
    default:
      break;  // other commands and subnegotiations carry nothing for the door
  }
}

}  // namespace platform::internal
