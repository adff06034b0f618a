// Local keys as the PC BIOS reports them: an ASCII byte, or 0 followed by a scan code for the
// function, cursor and Alt keys. Two ways in: key names ("abc{F1}{Alt-X}"), used by the
// DOOR_KEYBOARD=fd:N stream and the test queue, and the byte sequences that real terminals
// (xterm, tmux/screen, the Linux console) send.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::keyboard {

// Scan codes of the extended keys (the byte after the 0 prefix).
constexpr uint8_t kScanF1 = 59;       // F1..F10: 59..68
constexpr uint8_t kScanShiftF1 = 84;  // Shift-F1..F10: 84..93
constexpr uint8_t kScanCtrlF1 = 94;   // Ctrl-F1..F10: 94..103
constexpr uint8_t kScanAltF1 = 104;   // Alt-F1..F10: 104..113
constexpr uint8_t kScanAlt1 = 120;    // Alt-1..Alt-9, Alt-0: 120..129
constexpr uint8_t kScanF11 = 133;
constexpr uint8_t kScanF12 = 134;
constexpr uint8_t kScanShiftTab = 15;
// Ctrl-2 (Ctrl-@, Ctrl-Space on a terminal) has the character NUL, which is the prefix itself: the
// BIOS reports it as an extended key, 0 and this scan code, so a 0 is always followed by a scan.
constexpr uint8_t kScanCtrl2 = 3;
constexpr uint8_t kScanHome = 71;
constexpr uint8_t kScanUp = 72;
constexpr uint8_t kScanPgUp = 73;
constexpr uint8_t kScanLeft = 75;
constexpr uint8_t kScanRight = 77;
constexpr uint8_t kScanEnd = 79;
constexpr uint8_t kScanDown = 80;
constexpr uint8_t kScanPgDn = 81;
constexpr uint8_t kScanIns = 82;
constexpr uint8_t kScanDel = 83;

constexpr uint8_t kKeyBackspace = 8;
constexpr uint8_t kKeyTab = 9;
constexpr uint8_t kKeyEnter = 13;
constexpr uint8_t kKeyEsc = 27;

// The scan code of Alt with a letter (either case) or a digit; 0 for other characters.
uint8_t AltScanCode(uint8_t ch);

// Key names, read as a stream: a name may be split over several Feed calls. Plain characters
// stand for themselves; "{{" is a brace; names are matched without regard to letter case.
class KeyNameParser {
 public:
  // Appends the BIOS bytes of the keys in text to out; names it does not know go to unknown
  // (when given) and produce no key.
  void Feed(std::string_view text, std::vector<uint8_t>& out, std::vector<std::string>* unknown = nullptr);
  // The stream ended: a name left open is dropped (and reported as unknown).
  void Finish(std::vector<std::string>* unknown = nullptr);

 private:
  std::string pending_;  // "{" and the name's characters so far
};

// One whole text of key names.
std::vector<uint8_t> ParseKeyNames(std::string_view text, std::vector<std::string>* unknown = nullptr);

// The BIOS bytes of one name written without braces ("F1", "Alt-X", "PgUp"); false if unknown.
bool KeyForName(std::string_view name, std::vector<uint8_t>& out);

enum class TerminalFlavour {
  kXterm,         // xterm, tmux, screen, rxvt and most emulators
  kLinuxConsole,  // Shift-F1..F10 arrive as ESC [ 23~ ... ESC [ 34~
};

// Decodes the bytes a terminal sends into BIOS key bytes. A lone ESC, or an ESC that may begin
// an Alt key or a sequence, is held until more bytes come or kEscapeWaitMs pass without any.
// Sequences it does not know produce nothing.
class TerminalDecoder {
 public:
  static constexpr int64_t kEscapeWaitMs = 100;  // long enough for a slow remote terminal
  static constexpr size_t kLongestSequence = 32;

  TerminalDecoder() = default;
  TerminalDecoder(TerminalFlavour flavour, bool utf8) : flavour_(flavour), utf8_(utf8) {}

  // A sequence the terminal's description names for a key (terminfo), tried before the
  // general decoding.
  void AddSequence(const std::string& sequence, uint8_t scan);
  // The terminal sends Alt with a letter or digit as that character with bit 8 set (xterm's
  // eightBitInput without metaSendsEscape), and it said it cannot send ESC first instead: such a
  // character is then read as the Alt key. Off, it is text ("\xC3\xA9" is an "e" acute).
  void SetEightBitMeta(bool on) { eight_bit_meta_ = on; }

  void Feed(std::string_view bytes, int64_t now_ms, std::vector<uint8_t>& out);
  // No bytes came: decides what has waited long enough.
  void Tick(int64_t now_ms, std::vector<uint8_t>& out);
  bool Waiting() const { return !buffer_.empty(); }
  // An escape sequence as the decoder framed it, before it is read as a key (keyboard.cpp).
  struct Escape;

 private:
  enum class Step { kNeedMore, kConsumed };
  void Decode(std::vector<uint8_t>& out, bool timed_out);
  Step DecodeEscape(std::string_view s, std::vector<uint8_t>& out, bool timed_out, size_t& used);
  void EscapeKey(const Escape& escape, std::vector<uint8_t>& out) const;
  void SequenceKey(const Escape& escape, std::vector<uint8_t>& out) const;
  Step DecodeUtf8(std::string_view s, std::vector<uint8_t>& out, bool timed_out, size_t& used);
  // The Alt key's scan code when ch is an Alt key sent with bit 8 set, else 0.
  uint8_t MetaScan(char32_t ch) const;
  void FunctionKey(int number, int modifiers, std::vector<uint8_t>& out) const;
  void TildeKey(int code, int modifiers, std::vector<uint8_t>& out) const;

  TerminalFlavour flavour_ = TerminalFlavour::kXterm;
  bool utf8_ = true;
  bool eight_bit_meta_ = false;
  std::string buffer_;
  int64_t last_byte_ms_ = 0;
  std::vector<std::pair<std::string, uint8_t>> extra_;
};

}  // namespace platform::keyboard
