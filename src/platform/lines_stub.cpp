// FIXME: placeholder until the helpers land.
#include "platform/internal.h"
#include "platform/interrupts.h"
#include "platform/ports.h"
#include "platform/testing.h"
namespace platform {
// Reads as all ones whatever the port, as a PC bus does where no card answers.
uint8_t PortIn(uint16_t) { return 0xFF; }
void PortOut(uint16_t, uint8_t) {}
// Handlers are only stored and handed back here. The uint8_t index spans exactly 0 to 255, so it
// cannot leave the table.
static InterruptHandler vectors[256];
InterruptHandler GetIntVec(uint8_t n) { return vectors[n]; }
void SetIntVec(uint8_t n, InterruptHandler h) { vectors[n] = h; }
void DisableInterrupts() {}
void EnableInterrupts() {}
bool InterruptsEnabled() { return true; }
void Intr(uint8_t n, Registers& r) {
  // Only 10h and 14h are dispatched. Other numbers return with the registers untouched, and the
  // vectors table is not consulted.
  if (n == 0x10) internal::VideoBios(r);
  else if (n == 0x14) internal::FossilCall(r);
}
void RaiseIrq(int) {}
void LowerIrq(int) {}
void ServiceInterrupts() {}
namespace internal {
void BootLines(const MachineSettings&) {}
void BootTestLines(bool, bool) {}
void PowerOffLines() {}
void FossilCall(Registers&) {}
void LinesPoll() {}
void LinesFlush() {}
// Reports no descriptors and leaves the array unwritten.
int LineFds(int*, int) { return 0; }
void ResetInterrupts() {}
}  // namespace internal
namespace testing {
void CallerType(int, const std::string&) {}
std::string CallerReceived(int) { return {}; }
void CallerHangUp(int) {}
void CallerSetRing(int, bool) {}
void CallerSetCts(int, bool) {}
bool CallerDtr(int) { return false; }
int CallerHangUps(int) { return 0; }
}  // namespace testing
}  // namespace platform
