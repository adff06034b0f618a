// The port layer: every operation reads the configuration afresh and goes to the FOSSIL driver
// (CommDriver 1) or the UART driver (CommDriver 2) through that driver's table of operations. A
// line rate of 0 or any other driver value picks the table of no-ops.
#include "comm/port.h"

#include "bbs/door.h"
#include "comm/fossil.h"
#include "comm/uart_driver.h"
#include "platform/ascii.h"
#include "text/text.h"

namespace {

uint16_t Port() { return Config.ComPort; }
// The configured rate as the drivers take it (widened: rates up to 115200 keep their value).
uint32_t Rate() { return static_cast<uint32_t>(Config.BaudRate); }

uint16_t CustomBase() { return static_cast<uint16_t>(StrToInt(Config.CustomBaseText.Get())); }
uint16_t CustomVector() { return static_cast<uint16_t>(StrToInt(Config.CustomVectorText.Get())); }

// Why the UART driver cannot serve the configured line, or an empty text; asked before any
// register is touched.
PString UartProblem() { return UartUnsupported(Port(), Rate(), Config.CustomIrq, CustomVector()); }

// One way to the line: what each port operation does on it. Each operation reads the settings
// it needs when it is called.
struct LineDriver {
  PString (*check)();  // why the driver cannot serve the line, or an empty text
  void (*open)();
  void (*close)();
  bool (*char_ready)();
  uint8_t (*read_char)();
  bool (*carrier)();
  bool (*ring)();
  void (*send_text)(const PString& text);
  void (*send_bytes)(const uint8_t* bytes, size_t n);
  void (*send_line)(const PString& text);
  void (*flush)();
  void (*hang_up)();
};

constexpr LineDriver kNoLine = {
    .check = [] { return PString(); },
    .open = [] {},
    .close = [] {},
    .char_ready = [] { return false; },
    .read_char = []() -> uint8_t { return 0; },
    .carrier = [] { return false; },
    .ring = [] { return false; },
    .send_text = [](const PString&) {},
    .send_bytes = [](const uint8_t*, size_t) {},
    .send_line = [](const PString&) {},
    .flush = [] {},
    .hang_up = [] {},
};

// The FOSSIL driver keeps the line's settings itself: closing the door leaves it as it is.
constexpr LineDriver kFossil = {
    .check = [] { return FossilInit(Port()) ? PString() : PString("Fossil driver is not loaded."); },
    .open = [] { FossilSetLine(Port(), Rate(), Config.DataBits, Config.Parity, Config.StopBits); },
    .close = [] {},
    .char_ready = [] { return FossilCharReady(Port()); },
    .read_char = [] { return FossilReadChar(Port()); },
    .carrier = [] { return FossilCarrier(Port()); },
    .ring = [] { return FossilRing(Port()); },
    .send_text = [](const PString& text) { FossilSendText(Port(), text); },
    .send_bytes =
        [](const uint8_t* bytes, size_t n) {
          for (size_t i = 0; i < n; ++i) FossilSendChar(Port(), bytes[i]);
        },
    .send_line = [](const PString& text) { FossilSendLine(Port(), text); },
    .flush = [] { FossilFlushOutput(Port()); },
    .hang_up = [] { FossilHangUp(Port()); },
};

constexpr LineDriver kUart = {
    .check = UartProblem,
    .open =
        [] {
          if (!UartProblem().Empty()) return;
          UartOpen(Port(), Rate(), CustomBase(), Config.CustomIrq, CustomVector(), Config.DataBits, Config.Parity,
                   Config.StopBits);
        },
    .close = UartClose,
    .char_ready = UartCharReady,
    .read_char = UartReadChar,
    .carrier = UartCarrier,
    .ring = UartRing,
    .send_text = [](const PString& text) { UartSendText(text.Data(), static_cast<size_t>(text.Length())); },
    .send_bytes = UartSendText,
    .send_line =
        [](const PString& text) {
          // The UART driver's line end is LF then CR.
          static constexpr uint8_t kLineEnd[] = {ascii::kLf, ascii::kCr};
          UartSendText(text.Data(), static_cast<size_t>(text.Length()));
          UartSendText(kLineEnd, sizeof kLineEnd);
        },
    .flush = UartPurgeInput,
    .hang_up = UartHangUp,
};

// The driver the configuration names now.
const LineDriver& Line() {
  if (Config.BaudRate == 0) return kNoLine;
  if (Config.CommDriver == kCommDriverFossil) return kFossil;
  if (Config.CommDriver == kCommDriverUart) return kUart;
  return kNoLine;
}

}  // namespace

PString PortCheckDriver() { return Line().check(); }
void PortOpen() { Line().open(); }
void PortClose() { Line().close(); }
bool PortCharReady() { return Line().char_ready(); }
uint8_t PortReadChar() { return Line().read_char(); }
bool PortCarrier() { return Line().carrier(); }
bool PortRing() { return Line().ring(); }
void SendRemote(const PString& text) { Line().send_text(text); }
void SendRemoteBytes(const uint8_t* bytes, size_t n) { Line().send_bytes(bytes, n); }
void SendRemoteLn(const PString& text) { Line().send_line(text); }
void PortFlush() { Line().flush(); }
void PortHangUp() { Line().hang_up(); }
