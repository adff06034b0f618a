#include "platform/keyboard.h"

#include <array>
#include <cctype>

#include "platform/ascii.h"
#include "platform/cp437.h"

namespace platform::keyboard {
namespace {

// BIOS scan codes of the letter keys, A..Z.
constexpr std::array<uint8_t, 26> kLetterScan = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// xterm's modifier parameter is 1 + a bit set of these.
constexpr int kModShift = 1;
constexpr int kModAlt = 2;
constexpr int kModCtrl = 4;

void Extended(std::vector<uint8_t>& out, uint8_t scan) {
  out.push_back(ascii::kNul);
  out.push_back(scan);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool StartsNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualNoCase(s.substr(0, prefix.size()), prefix);
}

// "1".."10" -> 1..10, else 0.
int FunctionNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 2) return 0;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return (n >= 1 && n <= 10) ? n : 0;
}

struct NamedKey {
  const char* name;
  uint8_t scan;  // extended key when ascii is 0
  uint8_t ascii;
};

constexpr NamedKey kNamedKeys[] = {
    {"PgUp", kScanPgUp, 0},     {"PgDn", kScanPgDn, 0},   {"Up", kScanUp, 0},      {"Down", kScanDown, 0},
    {"Left", kScanLeft, 0},     {"Right", kScanRight, 0}, {"Home", kScanHome, 0},  {"End", kScanEnd, 0},
    {"Ins", kScanIns, 0},       {"Del", kScanDel, 0},     {"Enter", 0, kKeyEnter}, {"Esc", 0, kKeyEsc},
    {"Bksp", 0, kKeyBackspace}, {"Tab", 0, kKeyTab},
};

}  // namespace

uint8_t AltScanCode(uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') return kLetterScan[ch - 'a'];
  if (ch >= 'A' && ch <= 'Z') return kLetterScan[ch - 'A'];
  if (ch >= '1' && ch <= '9') return static_cast<uint8_t>(kScanAlt1 + (ch - '1'));
  if (ch == '0') return static_cast<uint8_t>(kScanAlt1 + 9);
  return 0;
}

bool KeyForName(std::string_view name, std::vector<uint8_t>& out) {
  for (const NamedKey& key : kNamedKeys) {
    if (!EqualNoCase(name, key.name)) continue;
    if (key.ascii) {
      out.push_back(key.ascii);
    } else {
      Extended(out, key.scan);
    }
    return true;
  }
  struct Prefix {
    const char* text;
    uint8_t first_scan;
  };
  constexpr Prefix kFunctionPrefixes[] = {
      {"Shift-F", kScanShiftF1}, {"Ctrl-F", kScanCtrlF1}, {"Alt-F", kScanAltF1}, {"F", kScanF1}};
  for (const Prefix& p : kFunctionPrefixes) {
    std::string_view prefix(p.text);
    if (!StartsNoCase(name, prefix)) continue;
    int n = FunctionNumber(name.substr(prefix.size()));
    if (n == 0) continue;  // "Alt-F" alone is the letter F, tried below
    Extended(out, static_cast<uint8_t>(p.first_scan + n - 1));
    return true;
  }
  if (StartsNoCase(name, "Alt-") && name.size() == 5) {
    uint8_t scan = AltScanCode(static_cast<uint8_t>(name[4]));
    if (scan) {
      Extended(out, scan);
      return true;
    }
  }
  return false;
}

void KeyNameParser::Feed(std::string_view text, std::vector<uint8_t>& out, std::vector<std::string>* unknown) {
  constexpr size_t kLongestName = 16;
  for (char c : text) {
    if (pending_.empty()) {
      if (c == '{') {
        pending_.assign(1, '{');
      } else if (static_cast<uint8_t>(c) == ascii::kNul) {
        Extended(out, kScanCtrl2);
      } else {
        out.push_back(static_cast<uint8_t>(c));
      }
      continue;
    }
    if (pending_ == "{" && c == '{') {
      out.push_back('{');
      pending_.clear();
      continue;
    }
    if (c == '}') {
      std::string name = pending_.substr(1);
      pending_.clear();
      if (!KeyForName(name, out) && unknown) {
        std::string shown(1, '{');
        shown.append(name).push_back('}');
        unknown->push_back(shown);
      }
      continue;
    }
    pending_ += c;
    if (pending_.size() > kLongestName + 1) {
      // No name is this long: the brace was not meant as one.
      if (unknown) unknown->push_back(pending_);
      pending_.clear();
    }
  }
}

void KeyNameParser::Finish(std::vector<std::string>* unknown) {
  if (!pending_.empty() && unknown) unknown->push_back(pending_);
  pending_.clear();
}

std::vector<uint8_t> ParseKeyNames(std::string_view text, std::vector<std::string>* unknown) {
  std::vector<uint8_t> out;
  KeyNameParser parser;
  parser.Feed(text, out, unknown);
  parser.Finish(unknown);
  return out;
}

void TerminalDecoder::AddSequence(const std::string& sequence, uint8_t scan) {
  if (sequence.size() < 2 || static_cast<uint8_t>(sequence[0]) != ascii::kEsc) return;
  for (auto& entry : extra_)
    if (entry.first == sequence) return;  // the first description of a sequence wins
  extra_.emplace_back(sequence, scan);
}

void TerminalDecoder::Feed(std::string_view bytes, int64_t now_ms, std::vector<uint8_t>& out) {
  if (bytes.empty()) return;
  buffer_.append(bytes);
  last_byte_ms_ = now_ms;
  Decode(out, false);
}

void TerminalDecoder::Tick(int64_t now_ms, std::vector<uint8_t>& out) {
  if (buffer_.empty() || now_ms - last_byte_ms_ < kEscapeWaitMs) return;
  Decode(out, true);
  buffer_.clear();
}

void TerminalDecoder::Decode(std::vector<uint8_t>& out, bool timed_out) {
  size_t pos = 0;
  while (pos < buffer_.size()) {
    uint8_t b = static_cast<uint8_t>(buffer_[pos]);
    size_t used = 1;
    if (b == ascii::kEsc) {
      std::string_view rest(buffer_);
      rest.remove_prefix(pos);
      bool matched = false;
      for (const auto& [sequence, scan] : extra_) {
        if (rest.substr(0, sequence.size()) == sequence) {
          Extended(out, scan);
          used = sequence.size();
          matched = true;
          break;
        }
      }
      if (!matched) {
        if (DecodeEscape(rest, out, timed_out, used) == Step::kNeedMore) break;
      }
    } else if (b >= 0x80 && utf8_) {
      std::string_view rest(buffer_);
      rest.remove_prefix(pos);
      if (DecodeUtf8(rest, out, timed_out, used) == Step::kNeedMore) break;
    } else if (MetaScan(b) != 0) {
      Extended(out, MetaScan(b));  // a raw 8-bit byte (no UTF-8): the Alt key it stands for
    } else if (b == ascii::kDel) {
      out.push_back(kKeyBackspace);  // the Backspace key of most terminals
    } else if (b == ascii::kNul) {
      Extended(out, kScanCtrl2);  // Ctrl-Space / Ctrl-@
    } else {
      out.push_back(b);
    }
    pos += used;
  }
  buffer_.erase(0, pos);
}

TerminalDecoder::Step TerminalDecoder::DecodeUtf8(std::string_view s, std::vector<uint8_t>& out, bool timed_out,
                                                  size_t& used) {
  uint8_t lead = static_cast<uint8_t>(s[0]);
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (length == 1) {  // a stray continuation byte
    used = 1;
    return Step::kConsumed;
  }
  if (s.size() < length && !timed_out) {
    for (size_t i = 1; i < s.size(); ++i)
      if ((static_cast<uint8_t>(s[i]) & 0xC0) != 0x80) {
        used = i;  // broken: drop the lead and what followed it
        return Step::kConsumed;
      }
    return Step::kNeedMore;
  }
  char32_t u = lead & (0xFF >> (length + 1));
  for (size_t i = 1; i < length; ++i) {
    if (i >= s.size() || (static_cast<uint8_t>(s[i]) & 0xC0) != 0x80) {
      used = i;
      return Step::kConsumed;
    }
    u = (u << 6) | (static_cast<uint8_t>(s[i]) & 0x3F);
  }
  used = length;
  if (MetaScan(u) != 0) {
    Extended(out, MetaScan(u));
    return Step::kConsumed;
  }
  int b = cp437::FromUnicode(u);
  if (b >= 0x80) out.push_back(static_cast<uint8_t>(b));
  return Step::kConsumed;
}

uint8_t TerminalDecoder::MetaScan(char32_t ch) const {
  constexpr char32_t kMetaBit = 0x80;
  if (!eight_bit_meta_ || ch < kMetaBit || ch > 0xFF) return 0;
  return AltScanCode(static_cast<uint8_t>(ch - kMetaBit));
}

void TerminalDecoder::FunctionKey(int number, int modifiers, std::vector<uint8_t>& out) const {
  if (number < 1 || number > 10) return;
  uint8_t first = kScanF1;
  if (modifiers & kModCtrl) {
    first = kScanCtrlF1;
  } else if (modifiers & kModAlt) {
    first = kScanAltF1;
  } else if (modifiers & kModShift) {
    first = kScanShiftF1;
  }
  Extended(out, static_cast<uint8_t>(first + number - 1));
}

void TerminalDecoder::TildeKey(int code, int modifiers, std::vector<uint8_t>& out) const {
  switch (code) {
    // clang-format off
    case 1: case 7: Extended(out, kScanHome); return;
    case 2: Extended(out, kScanIns); return;
    case 3: Extended(out, kScanDel); return;
    case 4: case 8: Extended(out, kScanEnd); return;
    case 5: Extended(out, kScanPgUp); return;
    case 6: Extended(out, kScanPgDn); return;
    case 11: case 12: case 13: case 14: case 15: FunctionKey(code - 10, modifiers, out); return;
    case 17: case 18: case 19: case 20: case 21: FunctionKey(code - 11, modifiers, out); return;
    default: break;
      // clang-format on
  }
  // The Linux console sends Shift-F1..F10 as its F11..F20; xterm's F11 and F12 are these codes
  // too. rxvt sends Shift-F3..F10 the Linux way as well.
  constexpr std::array<int, 10> kShiftedCodes = {23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
  for (size_t i = 0; i < kShiftedCodes.size(); ++i) {
    if (code != kShiftedCodes[i]) continue;
    if (i < 2 && flavour_ != TerminalFlavour::kLinuxConsole) {
      if (modifiers == 0) Extended(out, i == 0 ? kScanF11 : kScanF12);
      return;
    }
    FunctionKey(static_cast<int>(i) + 1, kModShift, out);
    return;
  }
}

// An ESC and what followed it, framed as a terminal parser frames it, before it is read as a key.
struct TerminalDecoder::Escape {
  enum class Kind {
    kEsc,     // the Esc key on its own
    kAlt,     // ESC and a character: Alt with that character
    kCsi,     // ESC [ parameters final
    kSs3,     // ESC O parameters final
    kLinuxF,  // ESC [ [ letter: the Linux console's F1..F5
    kNoKey,   // never finished, or broken off by a control byte: dropped
  };
  Kind kind = Kind::kNoKey;
  size_t length = 0;        // the bytes it takes
  std::string_view params;  // the parameter and intermediate bytes of a CSI or SS3 sequence
  uint8_t final_byte = 0;   // the final byte, the Alt key's character or the Linux key's letter
};

namespace {

using Escape = TerminalDecoder::Escape;

bool Framed(Escape& e, Escape::Kind kind, size_t length) {
  e.kind = kind;
  e.length = length;
  return true;
}

// The Linux console's F1..F5: ESC [ [ A .. ESC [ [ E; the fourth byte ends it, whatever it is.
bool FrameLinuxFunction(std::string_view s, bool timed_out, Escape& e) {
  if (s.size() < 4) return timed_out && Framed(e, Escape::Kind::kNoKey, s.size());  // cut short: dropped
  e.final_byte = static_cast<uint8_t>(s[3]);
  return Framed(e, Escape::Kind::kLinuxF, 4);
}

// ESC [ or ESC O, the parameter and intermediate bytes (0x20-0x3F), then the final byte.
bool FrameSequence(std::string_view s, bool timed_out, Escape& e) {
  const bool csi = s[1] == '[';
  if (s.size() == 2) {
    if (!timed_out) return false;
    e.final_byte = 'O';  // ESC O alone is Alt-O; ESC [ alone is dropped
    return Framed(e, csi ? Escape::Kind::kNoKey : Escape::Kind::kAlt, 2);
  }
  if (csi && s[2] == '[') return FrameLinuxFunction(s, timed_out, e);
  size_t i = 2;
  while (i < s.size() && static_cast<uint8_t>(s[i]) >= 0x20 && static_cast<uint8_t>(s[i]) <= 0x3F) ++i;
  if (i >= s.size()) {
    if (!timed_out && s.size() < TerminalDecoder::kLongestSequence) return false;
    return Framed(e, Escape::Kind::kNoKey, s.size());  // never finished: dropped
  }
  const uint8_t final_byte = static_cast<uint8_t>(s[i]);
  if (final_byte < 0x40 || final_byte > 0x7E)
    return Framed(e, Escape::Kind::kNoKey, i);  // a control byte broke the sequence off; it is read on its own
  e.params = s.substr(2, i - 2);
  e.final_byte = final_byte;
  return Framed(e, csi ? Escape::Kind::kCsi : Escape::Kind::kSs3, i + 1);
}

// Frames the escape sequence at the start of s; false when it may go on and more bytes may come.
bool FrameEscape(std::string_view s, bool timed_out, Escape& e) {
  // A lone ESC is the Esc key once the wait for what may follow it is over.
  if (s.size() == 1) return timed_out && Framed(e, Escape::Kind::kEsc, 1);
  const uint8_t second = static_cast<uint8_t>(s[1]);
  if (second == '[' || second == 'O') return FrameSequence(s, timed_out, e);
  if (second == ascii::kEsc) return Framed(e, Escape::Kind::kEsc, 1);  // the first ESC is a key of its own
  if (AltScanCode(second)) {
    e.final_byte = second;
    return Framed(e, Escape::Kind::kAlt, 2);
  }
  // ESC followed by something that is neither a sequence nor an Alt key: both are keys.
  return Framed(e, Escape::Kind::kEsc, 1);
}

// The numbers of a sequence's parameters ("1;5" -> 1, 5; an empty one is -1), as far as keys
// use them.
struct Parameters {
  std::array<int, 2> numbers = {-1, -1};
  size_t count = 0;
  bool plain = true;  // only digits and ';'
};

Parameters ReadParameters(std::string_view params) {
  Parameters p;
  int value = -1;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
      if (value > 9999) value = 9999;
    } else if (c == ';') {
      if (p.count < p.numbers.size()) p.numbers[p.count] = value;
      ++p.count;
      value = -1;
    } else {
      p.plain = false;
    }
  }
  if (p.count < p.numbers.size()) p.numbers[p.count] = value;
  ++p.count;
  return p;
}

// What the final byte of a CSI or SS3 sequence stands for.
enum class Means {
  kScan,      // an extended key: value is its scan code
  kChar,      // a character key: value is the character
  kFunction,  // a function key, with the sequence's modifiers: value is its number
  kTilde,     // CSI code ~: the code says which key
};

struct FinalKey {
  uint8_t final_byte;
  bool csi;  // sent as ESC [ ...
  bool ss3;  // sent as ESC O ...
  Means means;
  uint8_t value;
};

constexpr FinalKey kFinalKeys[] = {
    {'A', true, true, Means::kScan, kScanUp},
    {'B', true, true, Means::kScan, kScanDown},
    {'C', true, true, Means::kScan, kScanRight},
    {'D', true, true, Means::kScan, kScanLeft},
    {'H', true, true, Means::kScan, kScanHome},
    {'F', true, true, Means::kScan, kScanEnd},
    {'P', true, true, Means::kFunction, 1},
    {'Q', true, true, Means::kFunction, 2},
    {'R', true, true, Means::kFunction, 3},
    {'S', true, true, Means::kFunction, 4},
    {'Z', true, false, Means::kScan, kScanShiftTab},
    {'~', true, false, Means::kTilde, 0},
    {'M', false, true, Means::kChar, kKeyEnter},  // keypad Enter in application mode
    // The keypad in application mode.
    {'j', false, true, Means::kChar, '*'},
    {'k', false, true, Means::kChar, '+'},
    {'l', false, true, Means::kChar, ','},
    {'m', false, true, Means::kChar, '-'},
    {'n', false, true, Means::kChar, '.'},
    {'o', false, true, Means::kChar, '/'},
    {'p', false, true, Means::kChar, '0'},
    {'q', false, true, Means::kChar, '1'},
    {'r', false, true, Means::kChar, '2'},
    {'s', false, true, Means::kChar, '3'},
    {'t', false, true, Means::kChar, '4'},
    {'u', false, true, Means::kChar, '5'},
    {'v', false, true, Means::kChar, '6'},
    {'w', false, true, Means::kChar, '7'},
    {'x', false, true, Means::kChar, '8'},
    {'y', false, true, Means::kChar, '9'},
};

const FinalKey* FinalKeyOf(const Escape& e) {
  for (const FinalKey& key : kFinalKeys)
    if (key.final_byte == e.final_byte && (e.kind == Escape::Kind::kCsi ? key.csi : key.ss3)) return &key;
  return nullptr;
}

}  // namespace

void TerminalDecoder::SequenceKey(const Escape& e, std::vector<uint8_t>& out) const {
  const Parameters p = ReadParameters(e.params);
  if (!p.plain) return;  // private sequences (replies, mouse) are not keys
  const FinalKey* key = FinalKeyOf(e);
  if (!key) return;
  // ESC O 2 P and ESC [ 1 ; 2 P both carry the modifier in their last number.
  const int modifier_param = p.count >= 2 ? p.numbers[1] : (e.kind == Escape::Kind::kSs3 ? p.numbers[0] : -1);
  const int modifiers = modifier_param > 1 ? modifier_param - 1 : 0;
  switch (key->means) {
    case Means::kScan:
      Extended(out, key->value);
      return;
    case Means::kChar:
      out.push_back(key->value);
      return;
    case Means::kFunction:
      FunctionKey(key->value, modifiers, out);
      return;
    case Means::kTilde:
      TildeKey(p.numbers[0], modifiers, out);
      return;
  }
}

void TerminalDecoder::EscapeKey(const Escape& e, std::vector<uint8_t>& out) const {
  switch (e.kind) {
    case Escape::Kind::kEsc:
      out.push_back(kKeyEsc);
      return;
    case Escape::Kind::kAlt:
      Extended(out, AltScanCode(e.final_byte));
      return;
    case Escape::Kind::kCsi:
    case Escape::Kind::kSs3:
      SequenceKey(e, out);
      return;
    case Escape::Kind::kLinuxF:
      if (e.final_byte >= 'A' && e.final_byte <= 'E') FunctionKey(e.final_byte - 'A' + 1, 0, out);
      return;
    case Escape::Kind::kNoKey:
      return;
  }
}

// First where the sequence ends, then which key it is.
TerminalDecoder::Step TerminalDecoder::DecodeEscape(std::string_view s, std::vector<uint8_t>& out, bool timed_out,
                                                    size_t& used) {
  Escape escape;
  if (!FrameEscape(s, timed_out, escape)) return Step::kNeedMore;
  used = escape.length;
  EscapeKey(escape, out);
  return Step::kConsumed;
}

}  // namespace platform::keyboard
