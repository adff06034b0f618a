// The port layer: every operation reads the configuration afresh and goes to the FOSSIL driver
// (CommDriver 1) or the UART driver (CommDriver 2). A line rate of 0 or any other driver value
// makes every operation a no-op.
#include "comm/port.h"

#include "bbs/door.h"
#include "comm/fossil.h"
#include "comm/uart_driver.h"
#include "platform/ascii.h"
#include "text/text.h"

namespace {

bool NoLine() {
  return Config.BaudRate == 0 || (Config.CommDriver != kCommDriverFossil && Config.CommDriver != kCommDriverUart);
}
bool OnFossil() { return Config.CommDriver == kCommDriverFossil; }
uint16_t Port() { return Config.ComPort; }
// The configured rate as the drivers take it (widened: rates up to 115200 keep their value).
uint32_t Rate() { return static_cast<uint32_t>(Config.BaudRate); }

uint16_t CustomBase() { return static_cast<uint16_t>(StrToInt(Config.CustomBaseText.Get())); }
uint16_t CustomVector() { return static_cast<uint16_t>(StrToInt(Config.CustomVectorText.Get())); }

// Why the UART driver cannot serve the configured line, or an empty text; asked before any
// register is touched.
PString UartProblem() { return UartUnsupported(Port(), Rate(), Config.CustomIrq, CustomVector()); }

}  // namespace

PString PortCheckDriver() {
  if (NoLine()) return PString();
  if (OnFossil()) return FossilInit(Port()) ? PString() : PString("Fossil driver is not loaded.");
  return UartProblem();
}

void PortOpen() {
  if (NoLine()) return;
  if (OnFossil()) {
    FossilSetLine(Port(), Rate(), Config.DataBits, Config.Parity, Config.StopBits);
    return;
  }
  if (!UartProblem().Empty()) return;
  UartOpen(Port(), Rate(), CustomBase(), Config.CustomIrq, CustomVector(), Config.DataBits, Config.Parity,
           Config.StopBits);
}

void PortClose() {
  if (NoLine() || OnFossil()) return;
  UartClose();
}

bool PortCharReady() {
  if (NoLine()) return false;
  return OnFossil() ? FossilCharReady(Port()) : UartCharReady();
}

uint8_t PortReadChar() {
  if (NoLine()) return 0;
  return OnFossil() ? FossilReadChar(Port()) : UartReadChar();
}

bool PortCarrier() {
  if (NoLine()) return false;
  return OnFossil() ? FossilCarrier(Port()) : UartCarrier();
}

bool PortRing() {
  if (NoLine()) return false;
  return OnFossil() ? FossilRing(Port()) : UartRing();
}

void SendRemote(const PString& text) {
  if (NoLine()) return;
  if (OnFossil()) {
    FossilSendText(Port(), text);
    return;
  }
  UartSendText(text.Data(), static_cast<size_t>(text.Length()));
}

void SendRemoteBytes(const uint8_t* bytes, size_t n) {
  if (NoLine()) return;
  if (OnFossil()) {
    for (size_t i = 0; i < n; ++i) FossilSendChar(Port(), bytes[i]);
    return;
  }
  UartSendText(bytes, n);
}

void SendRemoteLn(const PString& text) {
  if (NoLine()) return;
  if (OnFossil()) {
    FossilSendLine(Port(), text);
    return;
  }
  // The UART driver's line end is LF then CR.
  static constexpr uint8_t kLineEnd[] = {ascii::kLf, ascii::kCr};
  UartSendText(text.Data(), static_cast<size_t>(text.Length()));
  UartSendText(kLineEnd, sizeof kLineEnd);
}

void PortFlush() {
  if (NoLine()) return;
  if (OnFossil()) {
    FossilFlushOutput(Port());
  } else {
    UartPurgeInput();
  }
}

void PortHangUp() {
  if (NoLine()) return;
  if (OnFossil()) {
    FossilHangUp(Port());
  } else {
    UartHangUp();
  }
}
