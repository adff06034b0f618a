// More hooks of the virtual PC's lines for the tests (beside testing.h): callers on other ports,
// how the caller's modem behaves, and logs of what the door did at the port bus and at
// interrupt 14h, for register-by-register checks. The door kit never includes this.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/interrupts.h"

namespace platform::testing {

// A loopback caller on COM n (1..8), replacing what was wired there.
void WireTestCaller(int com);
// Unwires COM n: nothing behind the port (no carrier, no CTS).
void UnwireLine(int com);
// The caller's modem keeps the call when the door lowers DTR (modem set to ignore DTR).
void CallerKeepsCarrierOnDtrDrop(int com, bool keeps);
// The caller's modem ends the call when the door sends "ATH0" and CR.
void CallerHangsUpOnAth0(int com, bool hangs_up);
// The caller goes away when the machine clock reaches ms (MonotonicMs).
void CallerHangUpAtMs(int com, int64_t ms);
bool CallerCarrier(int com);
// The caller sits at an ordinary UTF-8 terminal (the line's ordinary-terminal profile): what the
// caller receives is what such a terminal gets, what the caller types is UTF-8.
void CallerOnOrdinaryTerminal(int com, bool ordinary);
// Moves COM n's UART card to another base address and request line.
void MoveUart(int com, uint16_t base, int irq);
// Loads or unloads the resident FOSSIL driver.
void SetFossilLoaded(bool loaded);

struct PortAccess {
  bool out;
  uint16_t port;
  uint8_t value;
  bool interrupts_enabled;  // the interrupt flag at the time of the access
  bool operator==(const PortAccess&) const = default;
};
void StartPortLog();
std::vector<PortAccess> TakePortLog();
void StopPortLog();

struct FossilCallRecord {
  Registers in;
  Registers out;
};
void StartFossilLog();
std::vector<FossilCallRecord> TakeFossilLog();
void StopFossilLog();

}  // namespace platform::testing
