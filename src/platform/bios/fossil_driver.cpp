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
// Word length, stop bits and parity (bits 4-0), as in the UART's line control register.
constexpr uint8_t kLineFormatMask = 0x1F;
constexpr uint8_t kFirstExactRateField = 2;  // 300 bits per second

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

// One service of the driver for a port it serves: reads the program's registers, answers in them.
using Service = void (*)(LineBackend& line, Registers& r);

void SetLine(LineBackend& line, Registers& r) {
  // The two fastest rate fields are what a program asks for any fast rate: a port with a locked
  // rate stays at it (the line keeps it).
  const uint8_t al = r.al();
  const uint8_t field = al >> 5;
  line.SetFossilLineFormat(field < kFirstExactRateField ? 0 : kFossilRates[field], al & kLineFormatMask);
  r.ax = Status(line);
}

void SendWait(LineBackend& line, Registers& r) {
  const uint8_t byte = r.al();
  if (WaitFor([&line] { return line.TransmitReady(); })) {
    line.Transmit(byte);
    r.ax = Status(line);
  } else {
    r.ax = static_cast<uint16_t>(Status(line) | (kFossilTimeout << 8));
  }
}

void ReceiveWait(LineBackend& line, Registers& r) {
  const bool got = WaitFor([&line] { return !line.RxEmpty() || !line.Modem().dcd; });
  if (got && !line.RxEmpty()) {
    r.ax = line.RxTake();
  } else {
    // No carrier (or nothing for the whole bound): nothing will come.
    r.ax = static_cast<uint16_t>(kFossilTimeout << 8);
  }
}

void ReportStatus(LineBackend& line, Registers& r) { r.ax = Status(line); }

void Initialise(LineBackend& line, Registers& r) {
  // The program takes the port: what the caller sent before is no key for it.
  line.DiscardReceived();
  line.SetModemControl(true, line.rts());
  r.ax = kFossilSignature;
  r.set_bl(kFossilHighestFunction);
  r.set_bh(kFossilRevision);
}

void Deinitialise(LineBackend&, Registers&) {}  // the port stays as it is

void SetDtr(LineBackend& line, Registers& r) { line.SetModemControl(r.al() != 0, line.rts()); }

void TimerTick(LineBackend&, Registers& r) {
  r.set_al(0x1C);  // the user timer tick
  r.set_ah(18);    // ticks per second
  r.dx = 55;       // milliseconds per tick
}

void FlushOutput(LineBackend& line, Registers&) {
  line.Flush();
  WaitFor([&line] {
    line.Flush();
    return line.TransmitIdle() || !line.Modem().dcd;
  });
}

void PurgeOutput(LineBackend& line, Registers&) { line.DropTransmit(); }

void PurgeInput(LineBackend& line, Registers&) { line.RxClear(); }

void SendNoWait(LineBackend& line, Registers& r) {
  if (line.TransmitReady()) {
    line.Transmit(r.al());
    r.ax = 1;
  } else {
    r.ax = 0;
  }
}

void Peek(LineBackend& line, Registers& r) { r.ax = line.RxEmpty() ? kFossilNothingWaiting : line.RxPeek(); }

struct ServiceEntry {
  uint8_t function;  // AH
  Service serve;
};
constexpr ServiceEntry kServices[] = {
    {kFossilSetLine, SetLine},
    {kFossilSendWait, SendWait},
    {kFossilReceiveWait, ReceiveWait},
    {kFossilStatus, ReportStatus},
    {kFossilInitialise, Initialise},
    {kFossilDeinitialise, Deinitialise},
    {kFossilDtr, SetDtr},
    {kFossilTimerTick, TimerTick},
    {kFossilFlushOutput, FlushOutput},
    {kFossilPurgeOutput, PurgeOutput},
    {kFossilPurgeInput, PurgeInput},
    {kFossilSendNoWait, SendNoWait},
    {kFossilPeek, Peek},
};

// The service of function number ah, or nullptr for one this driver does not offer.
Service ServiceFor(uint8_t ah) {
  for (const ServiceEntry& entry : kServices)
    if (entry.function == ah) return entry.serve;
  return nullptr;
}

void Serve(Registers& r) {
  if (r.dx == kFossilNoPort) return;
  const int com = r.dx + 1;
  LineBackend* line = LineOf(com);
  if (!line) return;  // not a port this driver serves: the registers stay as they are
  // The driver's transmit buffer drains on its own while the program does anything else.
  if (r.ah() != kFossilSendWait && r.ah() != kFossilSendNoWait) line->Flush();
  // Functions this driver does not offer leave the registers as they are.
  if (const Service serve = ServiceFor(r.ah())) serve(*line, r);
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
