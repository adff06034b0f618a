// The telnet side of a line: libtelnet does the protocol; here is what the door wants of it.
#include <cstddef>
#include <cstdint>

#include <libtelnet.h>


#include "platform/cp437.h"
#include "platform/line_backend.h"
#include "platform/machine.h"

namespace platform::internal {

namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kNul = 0x00;
constexpr uint8_t kUnknownGlyph = '?';

// We echo and suppress go-ahead ourselves, and speak binary both ways; the client's echo stays off.
const telnet_telopt_t kTelnetOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

// Used for the trace alone; an option without a name here shows as its decimal number.
std::string OptionName(unsigned char option) {
  switch (option) {
    case TELNET_TELOPT_ECHO: return "ECHO";
    case TELNET_TELOPT_SGA: return "SGA";
    case TELNET_TELOPT_BINARY: return "BINARY";
    default: return std::to_string(option);
  }
}

}  // namespace

// Appends to out, one CP437 byte per character. needed_ and code_ outlive the call, so a character
// may be split between reads. Example: C3 sets code_ to 3 and needed_ to 1; A9 makes it (3 << 6) |
// 0x29 = 0xE9, the letter é, which is 0x82 in CP437.
void Utf8Decoder::Input(const uint8_t* bytes, size_t n, std::string& out) {
  auto put = [&out](uint32_t code) {
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
      return;
    }
    // A negative answer means CP437 lacks the character, and the caller's key arrives as a
    // question mark.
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
      // There is no continue here: the byte that broke the sequence is then read as the start of
      // something new. C3 41 gives one unknown character and then "A".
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
      // A continuation byte with no sequence open, or a byte from F8 up, cannot start a character.
      put(0xFFFD);
    }
  }
}

// The result can be longer than the input: the line-drawing byte C4 becomes the three bytes E2 94
// 80. The reserve is therefore a lower bound.
std::string Cp437ToUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    // char may be signed; without the cast, bytes from 0x80 up could compare as negative and pass
    // for ASCII.
    const uint8_t b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      out += cp437::GlyphUtf8(b);
    }
  }
  return out;
}

TelnetCodec::TelnetCodec(bool utf8, std::string trace_name)
    : utf8_(utf8), trace_name_(std::move(trace_name)) {
  // libtelnet keeps this pointer and hands it back to Event, so the codec must stay at one address
  // while telnet_ lives.
  telnet_ = telnet_init(kTelnetOptions, &TelnetCodec::Event, 0, this);
}

TelnetCodec::~TelnetCodec() {
  if (telnet_) telnet_free(telnet_);
}

// Sends nothing itself: libtelnet hands each offer to Event, which adds it to wire_, and the line
// must take it from there. WILL ECHO makes the client stop echoing, and suppressed go-ahead both
// ways gives single keys instead of whole lines.
void TelnetCodec::Start() {
  if (!telnet_) return;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
}

void TelnetCodec::Input(const uint8_t* bytes, size_t n, std::string& data) {
  if (!telnet_ || n == 0) return;
  // Event and Data run inside telnet_recv and find the output through this pointer. It is cleared
  // afterwards because the string belongs to the caller and may be gone later.
  data_ = &data;
  telnet_recv(telnet_, reinterpret_cast<const char*>(bytes), n);
  data_ = nullptr;
}

void TelnetCodec::Output(const std::string& bytes) {
  if (!telnet_ || bytes.empty()) return;
  if (utf8_) {
    // The conversion comes before telnet_send, which then escapes any byte 0xFF in the final
    // stream; the result lands in wire_ through Event.
    const std::string encoded = Cp437ToUtf8(bytes);
    telnet_send(telnet_, encoded.data(), encoded.size());
  } else {
    telnet_send(telnet_, bytes.data(), bytes.size());
  }
}

void TelnetCodec::Data(const uint8_t* bytes, size_t n) {
  std::string plain;
  plain.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    // after_cr_ is a member, so a CR that ends one read still swallows the LF that opens the next.
    // CR LF and CR NUL each give one CR, while CR CR gives two, because the second sets the flag
    // again.
    if (after_cr_) {
      after_cr_ = false;
      if (b == kLf || b == kNul) continue;  // the Enter key is one CR for the door
    }
    if (b == kCr) after_cr_ = true;
    plain.push_back(static_cast<char>(b));
  }
  if (!data_) return;
  // UTF-8 is decoded after the CR rule; the bytes that rule tests are ASCII and cannot occur
  // inside a multi-byte character.
  if (utf8_) {
    utf8_in_.Input(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), *data_);
  } else {
    *data_ += plain;
  }
}

// The static callback for libtelnet; user is the codec given to telnet_init.
void TelnetCodec::Event(::telnet_t* /*telnet*/, ::telnet_event_t* event, void* user) {
  auto* self = static_cast<TelnetCodec*>(user);
  switch (event->type) {
    case TELNET_EV_DATA:
      self->Data(reinterpret_cast<const uint8_t*>(event->data.buffer), event->data.size);
      break;
    case TELNET_EV_SEND:
      // These bytes are already in protocol form and must reach the socket unchanged; FdLine moves
      // them into its own wire_.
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
      Trace(self->trace_name_ + " telnet: peer " + verb + " " + OptionName(event->neg.telopt));
      break;
    }
    case TELNET_EV_ERROR:
      // A callback cannot end the line itself, so it leaves a mark, which FdLine::Poll tests once
      // Input has returned.
      self->failed_ = true;
      Trace(self->trace_name_ + " telnet: protocol error from the peer");
      break;
    default:
      break;  // other commands and subnegotiations carry nothing for the door
  }
}

}  // namespace platform::internal
