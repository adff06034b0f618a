#include "platform/bios/fossil_driver.h"

#include <vector>

#include "platform/clock.h"
#include "platform/idle.h"
#include "platform/lines/line_backend.h"
#include "platform/machine/seams.h"
#include "platform/testing_lines.h"

namespace platform::internal {

namespace {

std::vector<testing::FossilCallRecord>* g_call_log = nullptr;
std::vector<testing::FossilCallRecord> g_call_log_storage;

// The published rate field of function 00h (bits 7-5).
constexpr uint32_t kFossilRates[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};
constexpr uint8_t kLineFormatMask = 0x1F;
constexpr uint8_t kFirstExactRateField = 2;  // 300 bits per second  // word length, stop bits and parity as in the LCR

uint16_t Status(LineBackend& line) {
  uint8_t ah = 0;
  if (!line.RxEmpty()) ah |= kFossilDataReady;
  if (line.TransmitReady()) ah |= kFossilRoomInOutput;
  if (line.TransmitIdle()) ah |= kFossilOutputEmpty;
  const ModemLines m = line.Modem();
  uint8_t al = kFossilAlwaysSet;
  if (m.cts) al |= kFossilCts;
  if (m.dsr) al |= kFossilDsr;
  if (m.ri) al |= kFossilRi;
  if (m.dcd) al |= kFossilDcd;
  return static_cast<uint16_t>((ah << 8) | al);
}

// Waits (as a polling loop of the machine) until done() or the bound; false on time-out.
template <typename Done>
bool WaitFor(Done done) {
  const int64_t start = MonotonicMs();
  while (!done()) {
    if (MonotonicMs() - start >= kFossilWaitLimitMs) return false;
    IdleWait();
  }
  return true;
}

void Serve(Registers& r) {
  if (r.dx == kFossilNoPort) return;
  const int com = r.dx + 1;
  LineBackend* line = LineOf(com);
  if (!line) return;  // not a port this driver serves: the registers stay as they are
  // The driver's transmit buffer drains on its own while the program does anything else.
  if (r.ah() != kFossilSendWait && r.ah() != kFossilSendNoWait) line->Flush();
  switch (r.ah()) {
    case kFossilSetLine: {
      // The two fastest rate fields are what a program asks for any fast rate: a port with a
      // locked rate stays at it (the line keeps it).
      const uint8_t al = r.al();
      const uint8_t field = al >> 5;
      line->SetFossilLineFormat(field < kFirstExactRateField ? 0 : kFossilRates[field], al & kLineFormatMask);
      r.ax = Status(*line);
      break;
    }
    case kFossilSendWait: {
      const uint8_t byte = r.al();
      if (WaitFor([line] { return line->TransmitReady(); })) {
        line->Transmit(byte);
        r.ax = Status(*line);
      } else {
        r.ax = static_cast<uint16_t>(Status(*line) | (kFossilTimeout << 8));
      }
      break;
    }
    case kFossilReceiveWait: {
      const bool got = WaitFor([line] { return !line->RxEmpty() || !line->Modem().dcd; });
      if (got && !line->RxEmpty()) {
        r.ax = line->RxTake();
      } else {
        // No carrier (or nothing for the whole bound): nothing will come.
        r.ax = static_cast<uint16_t>(kFossilTimeout << 8);
      }
      break;
    }
    case kFossilStatus:
      r.ax = Status(*line);
      break;
    case kFossilInitialise:
      // The program takes the port: what the caller sent before is no key for it.
      line->DiscardReceived();
      line->SetModemControl(true, line->rts());
      r.ax = kFossilSignature;
      r.set_bl(kFossilHighestFunction);
      r.set_bh(kFossilRevision);
      break;
    case kFossilDeinitialise:
      break;  // the port stays as it is
    case kFossilDtr:
      line->SetModemControl(r.al() != 0, line->rts());
      break;
    case kFossilTimerTick:
      r.set_al(0x1C);  // the user timer tick
      r.set_ah(18);    // ticks per second
      r.dx = 55;       // milliseconds per tick
      break;
    case kFossilFlushOutput:
      line->Flush();
      WaitFor([line] {
        line->Flush();
        return line->TransmitIdle() || !line->Modem().dcd;
      });
      break;
    case kFossilPurgeOutput:
      line->DropTransmit();
      break;
    case kFossilPurgeInput:
      line->RxClear();
      break;
    case kFossilSendNoWait:
      if (line->TransmitReady()) {
        line->Transmit(r.al());
        r.ax = 1;
      } else {
        r.ax = 0;
      }
      break;
    case kFossilPeek:
      r.ax = line->RxEmpty() ? kFossilNothingWaiting : line->RxPeek();
      break;
    default:
      break;  // functions this driver does not offer leave the registers as they are
  }
}

}  // namespace

void FossilCall(Registers& regs) {
  const Registers in = regs;
  Serve(regs);
  if (g_call_log) g_call_log->push_back({in, regs});
}

}  // namespace platform::internal

namespace platform::testing {

void StartFossilLog() {
  internal::g_call_log_storage.clear();
  internal::g_call_log = &internal::g_call_log_storage;
}

std::vector<FossilCallRecord> TakeFossilLog() {
  std::vector<FossilCallRecord> log;
  log.swap(internal::g_call_log_storage);
  return log;
}

void StopFossilLog() {
  internal::g_call_log = nullptr;
  internal::g_call_log_storage.clear();
}

}  // namespace platform::testing
