// The telnet side of a line, kept apart from the socket so that it can be fed any bytes: the
// codec of the telnet protocol, the caller's terminal profiles and UTF-8 for ordinary terminals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

struct telnet_t;
union telnet_event_t;

namespace platform::internal {

// UTF-8 from a peer into code page 437 bytes, one sequence at a time (state across calls);
// characters that code page 437 lacks become "?".
class Utf8Decoder {
 public:
  void Input(const uint8_t* bytes, size_t n, std::string& out);

 private:
  uint32_t code_ = 0;
  int needed_ = 0;
};
// How the caller's terminal is spoken to: byte for byte in code page 437 (an ANSI-BBS terminal
// such as SyncTERM), or as an ordinary UTF-8 terminal (xterm and its kind) made to show what an
// ANSI-BBS terminal shows; auto: chosen from the terminal type the telnet client reports.
enum class TerminalProfile { kCp437, kOrdinary, kAuto };
// The profile for a reported terminal type: xterm-, vt-, linux-, screen-, tmux-, putty-, rxvt-
// style names are ordinary terminals; anything else (ANSI, ANSI-BBS, SyncTERM, no answer) gets
// code page 437 as it is.
TerminalProfile ProfileForTerminalType(const std::string& type);
const char* ProfileName(TerminalProfile profile);

// The ordinary-terminal profile. Going out: code page 437 as UTF-8 glyphs, and what such a
// terminal does differently from the ANSI-BBS screen is evened out: the cursor goes home after a
// clear-screen, a character in column 80 moves the cursor to the next row at once (these
// terminals defer the wrap), tab, home, form feed and backspace act as on the local screen, and
// control bytes that the local screen shows as glyphs are sent as those glyphs. The local screen
// clears and scrolls in a line feed on black whatever background is set, where these terminals
// fill with the background colour: the colours are reset around those. Sequences the local
// screen carries out otherwise or not at all (a count of 0, a restore without a save, ESC[J
// without a count) are sent as it carries them out. Coming in: UTF-8 as code page 437, and DEL
// (the Backspace key of these terminals) as BS.
class OrdinaryTerminal {
 public:
  std::string Encode(const std::string& cp437);
  // The same, appended to out.
  void EncodeTo(const char* cp437, size_t n, std::string& out);
  void Decode(const uint8_t* bytes, size_t n, std::string& out);

 private:
  // The glyphs and whole colour sequences at the start of the text state's bytes (and, with 16
  // bytes or more ahead, line feeds, carriage returns and other whole sequences), appended at
  // once; returns how many bytes they were (0: the first byte is none of these).
  size_t TextRun(const char* cp437, size_t n, std::string& out);
  void Restart(uint8_t b, std::string& out);
  void Text(uint8_t b, std::string& out);
  // A whole sequence (ESC, "[", parameters, its final byte) carried out.
  void Sequence(std::string_view sequence, std::string& out);
  void Literal(std::string& out);
  void OnBlack(std::string_view action, std::string& out) const;

  enum class State { kText, kEscape, kSequence };
  State state_ = State::kText;
  std::string pending_;  // the escape sequence so far, ESC and "[" included
  int column_ = 1;
  int saved_column_ = -1;
  // The caller's terminal's colours and attributes as the door's SGR sequences set them, in
  // one word (line_telnet.cpp has its layout); 0: the terminal's defaults.
  uint32_t pen_ = 0;
  Utf8Decoder utf8_in_;
};

// Code page 437 to UTF-8 for a caller's terminal; control bytes stay as they are.
std::string Cp437ToUtf8(const std::string& bytes);

// Decodes a telnet peer's bytes: answers negotiation, strips commands and subnegotiations, turns
// CR NUL and CR LF into CR and, with the utf8 option, UTF-8 into code page 437. Encodes the
// door's bytes: code page 437 to UTF-8 (option) and 0xFF doubled. Kept apart from the socket so
// that it can be fed any bytes.
class TelnetCodec {
 public:
  TelnetCodec(TerminalProfile profile, std::string trace_name);
  TelnetCodec(bool utf8, std::string trace_name)
      : TelnetCodec(utf8 ? TerminalProfile::kOrdinary : TerminalProfile::kCp437, std::move(trace_name)) {}
  ~TelnetCodec();
  TelnetCodec(const TelnetCodec&) = delete;
  TelnetCodec& operator=(const TelnetCodec&) = delete;

  // Our side of the negotiation, sent once when the caller connects.
  void Start();
  // Bytes from the peer; decoded bytes are appended to data.
  void Input(const uint8_t* bytes, size_t n, std::string& data);
  // Bytes of the door; wire bytes are appended to the output.
  void Output(const std::string& bytes);
  void Output(const char* bytes, size_t n);
  // Wire bytes that the codec produced (negotiation answers and encoded output).
  std::string& wire() { return wire_; }
  bool binary_in() const { return binary_in_; }
  bool binary_out() const { return binary_out_; }
  bool failed() const { return failed_; }
  // With the auto profile: the profile is not yet known (the terminal type has not come).
  bool Undecided() const { return profile_ == TerminalProfile::kAuto; }
  // Settles an undecided profile on code page 437 (the client did not answer in time).
  void NoTerminalType();
  TerminalProfile profile() const { return profile_; }
  const std::string& terminal_type() const { return terminal_type_; }

 private:
  static void Event(::telnet_t* telnet, ::telnet_event_t* event, void* user);
  void Data(const uint8_t* bytes, size_t n);
  // The door's data bytes, FFh doubled, onto the wire.
  void SendData(const char* bytes, size_t n);
  void Negotiated(int type, unsigned char option);

  void Decide(TerminalProfile profile, const std::string& why);

  // What libtelnet does not do for us, seen on the peer's bytes before it takes them: the refusal
  // of the terminal type (which it reports no event for), and subnegotiations longer than it can
  // hold (past its limit it would hand the rest over as the caller's keys).
  class CommandWatch {
   public:
    // The bytes for libtelnet: a subnegotiation's content past a bound is dropped.
    std::string Filter(const uint8_t* bytes, size_t n);
    // The peer has sent IAC WONT TTYPE (as a command, not as data) since the last call.
    bool TakeTerminalTypeRefused() { return std::exchange(ttype_refused_, false); }

   private:
    void Command(uint8_t b);

    enum class State { kData, kIac, kOption, kSubnegotiation, kSubnegotiationIac };
    State state_ = State::kData;
    uint8_t verb_ = 0;
    size_t sb_length_ = 0;
    bool ttype_refused_ = false;
  };

  ::telnet_t* telnet_ = nullptr;
  CommandWatch watch_;
  TerminalProfile profile_;
  bool auto_ = false;
  std::string terminal_type_;
  std::string trace_name_;
  bool after_cr_ = false;
  bool binary_in_ = false;
  bool binary_out_ = false;
  bool failed_ = false;
  std::string* data_ = nullptr;
  std::string wire_;
  OrdinaryTerminal ordinary_;
};

}  // namespace platform::internal
