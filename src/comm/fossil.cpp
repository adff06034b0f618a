/*
 * Turns each port operation into a register block and an interrupt call, and reads the driver's
 * answer back out of AX. Request fills the block, Call issues it, and the public functions are
 * thin layers over Call. No state is kept here between calls, so line settings and waiting bytes
 * live in the driver. Only the hang-up runs a timed sequence of several calls.
 */
#include "comm/fossil.h"

#include "platform/ascii.h"
#include "platform/console.h"

namespace {

constexpr uint8_t kFnSetLine = 0x00;
constexpr uint8_t kFnSendChar = 0x01;
constexpr uint8_t kFnReadChar = 0x02;
constexpr uint8_t kFnStatus = 0x03;
constexpr uint8_t kFnInit = 0x04;
constexpr uint8_t kFnSetDtr = 0x06;
constexpr uint8_t kFnFlushOutput = 0x08;
constexpr uint8_t kFnPeek = 0x0C;

constexpr uint16_t kNothingWaiting = 0xFFFF;
constexpr uint8_t kCarrierDetect = 0x80;
// A byte of CR waiting is what the board's modem sends as its ring report.
constexpr uint8_t kRingByte = 0x0D;

constexpr int kHangUpDtrLowMs = 600;
constexpr int kHangUpAttempts = 3;
constexpr int kModemGuardMs = 3000;

struct RateField {
  uint32_t rate;
  uint8_t bits;
};
constexpr RateField kRateFields[] = {
    {150, 0x20}, {300, 0x40}, {600, 0x60}, {1200, 0x80}, {2400, 0xA0}, {4800, 0xC0}, {9600, 0xE0},
};

// A fresh register block for a function on a port.
FossilRequest Request(uint16_t port, uint8_t function, uint8_t argument = 0) {
  FossilRequest r{};
  r.set_ah(function);
  r.set_al(argument);
  r.dx = static_cast<uint16_t>(port - 1);
  return r;
}

// Hands back the block as the interrupt left it, so callers find the driver's answer in AX or AL.
FossilRequest Call(uint16_t port, uint8_t function, uint8_t argument = 0) {
  FossilRequest r = Request(port, function, argument);
  platform::Intr(kFossilInterrupt, r);
  return r;
}

}  // namespace

// The fields occupy separate bits, so adding them cannot carry: 9600 with 7 data bits, even parity
// and 1 stop bit gives E0h + 18h + 02h = FAh. A rate missing from the table, or a word length
// outside 5 to 8, adds nothing.
uint8_t FossilLineByte(uint32_t rate, uint8_t data_bits, uint8_t parity, uint8_t stop_bits) {
  uint8_t line = 0;
  for (const RateField& f : kRateFields) {
    if (f.rate == rate) line += f.bits;
  }
  if (parity == 'O' || parity == 'o') line += 0x08;
  if (parity == 'E' || parity == 'e') line += 0x18;
  if (stop_bits == 2) line += 0x04;
  if (data_bits >= 5 && data_bits <= 8) line += static_cast<uint8_t>(data_bits - 5);
  return line;
}

bool FossilInit(uint16_t port) { return Call(port, kFnInit).ax == kFossilPresent; }

void FossilSetLine(uint16_t port, uint32_t rate, uint8_t data_bits, uint8_t parity, uint8_t stop_bits) {
  // Rate 0 leaves the driver's current line settings alone.
  if (rate == 0) return;
  Call(port, kFnSetLine, FossilLineByte(rate, data_bits, parity, stop_bits));
}

void FossilSendChar(uint16_t port, uint8_t byte) { Call(port, kFnSendChar, byte); }

void FossilSendText(uint16_t port, const PString& text) {
  for (int i = 1; i <= text.Length(); ++i) FossilSendChar(port, text.At(i));
}

void FossilSendLine(uint16_t port, const PString& text) {
  FossilSendText(port, text);
  FossilSendChar(port, ascii::kCr);
  FossilSendChar(port, ascii::kLf);
}

uint8_t FossilReadChar(uint16_t port) { return Call(port, kFnReadChar).al(); }

bool FossilCharReady(uint16_t port) { return Call(port, kFnPeek).ax != kNothingWaiting; }

// The peek leaves the byte in the driver's buffer, so a CR seen here is still there for
// FossilReadChar.
bool FossilRing(uint16_t port) {
  const FossilRequest r = Call(port, kFnPeek);
  return r.ax != kNothingWaiting && r.al() == kRingByte;
}

bool FossilCarrier(uint16_t port) { return (Call(port, kFnStatus).al() & kCarrierDetect) != 0; }

void FossilSetDtr(uint16_t port, bool raise) { Call(port, kFnSetDtr, raise ? 1 : 0); }

void FossilFlushOutput(uint16_t port) { Call(port, kFnFlushOutput); }

bool FossilHangUp(uint16_t port) {
  FossilSetDtr(port, false);
  platform::Delay(kHangUpDtrLowMs);
  FossilSetDtr(port, true);
  // Modem commands are only needed when dropping DTR did not end the call.
  if (FossilCarrier(port)) {
    for (int attempt = 0; attempt < kHangUpAttempts; ++attempt) {
      FossilSendText(port, "+++");
      // The silence after "+++" lets the modem enter command mode; without it, ATH0 would go out
      // as data. Three failed attempts block for about 18 seconds.
      platform::Delay(kModemGuardMs);
      FossilSendLine(port, "ATH0");
      platform::Delay(kModemGuardMs);
      if (!FossilCarrier(port)) break;
    }
  }
  return !FossilCarrier(port);
}
