// The caller's half of the test machine: loopback callers typed into and read from by tests.
#include "platform/testing_lines.h"

#include "platform/devices/uart8250.h"
#include "platform/lines/line_backend.h"
#include "platform/testing.h"

namespace platform::testing {

namespace {
// Finds the loopback line on a COM port. The caller hooks below test the result for null, so on a
// port without a loopback caller the setters do nothing and the queries give an empty string,
// false or 0.
internal::LoopbackLine* Caller(int com) { return internal::LoopbackOf(com); }
}  // namespace

void CallerType(int com, const std::string& bytes) {
  if (auto* c = Caller(com)) c->Type(bytes);
}

std::string CallerReceived(int com) {
  auto* c = Caller(com);
  return c ? c->TakeReceived() : std::string();
}

void CallerHangUp(int com) {
  if (auto* c = Caller(com)) c->HangUp();
}

void CallerSetRing(int com, bool ringing) {
  if (auto* c = Caller(com)) c->SetRing(ringing);
}

void CallerSetCts(int com, bool cts) {
  if (auto* c = Caller(com)) c->SetCts(cts);
}

// False has two meanings: the door's DTR is low, or no loopback caller is on this port. Wire a
// caller first when a test must tell them apart.
bool CallerDtr(int com) {
  auto* c = Caller(com);
  return c && c->dtr();
}

int CallerHangUps(int com) {
  auto* c = Caller(com);
  return c ? c->hang_ups() : 0;
}

void WireTestCaller(int com) { internal::WireLine(com, internal::MakeLoopbackLine(com)); }

void UnwireLine(int com) { internal::WireLine(com, nullptr); }

// The line's flag has the opposite sense: keeps = true stores drop_carrier_on_dtr = false.
void CallerKeepsCarrierOnDtrDrop(int com, bool keeps) {
  if (auto* c = Caller(com)) c->drop_carrier_on_dtr = !keeps;
}

void CallerHangsUpOnAth0(int com, bool hangs_up) {
  if (auto* c = Caller(com)) c->hang_up_on_ath0 = hangs_up;
}

// Only stores the time on the line; the carrier is not dropped by this call.
void CallerHangUpAtMs(int com, int64_t ms) {
  if (auto* c = Caller(com)) c->hang_up_at_ms = ms;
}

void CallerOnOrdinaryTerminal(int com, bool ordinary) {
  if (auto* c = Caller(com)) c->SetOrdinaryTerminal(ordinary);
}

bool CallerCarrier(int com) {
  auto* c = Caller(com);
  return c && c->carrier();
}

// Goes to the UART and not to the loopback line, so it needs no caller on the port.
void MoveUart(int com, uint16_t base, int irq) {
  if (auto* u = internal::UartOfCom(com)) u->Rewire(base, irq);
}

void SetFossilLoaded(bool loaded) { internal::SetFossilResident(loaded); }

}  // namespace platform::testing
