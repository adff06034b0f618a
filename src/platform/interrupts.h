// The interrupt vector table, the interrupt flag and software interrupts with a register block.
#pragma once

#include <cstdint>

namespace platform {

using InterruptHandler = void (*)();

InterruptHandler GetIntVec(uint8_t n);
void SetIntVec(uint8_t n, InterruptHandler handler);
void ServiceInterrupts();

// The CPU's interrupt flag (IF). A driver clears and sets it around every byte it sends: setting
// it looks for a delivery only when the controller holds an unmasked request. Release builds
// optimise across files, so these short calls cost no call on the driver's path.
void DisableInterrupts();
void EnableInterrupts();
bool InterruptsEnabled();

// The software interrupt of the video BIOS.
constexpr uint8_t kIntVideoBios = 0x10;

struct Registers {
  uint16_t ax, bx, cx, dx, bp, si, di, ds, es, flags;
  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(ax & 0xFF); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx & 0xFF); }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
};

// 10h: the video BIOS; 14h: the FOSSIL driver when one is resident. Other numbers call the
// installed handler of the vector, if any, with the registers unchanged.
void Intr(uint8_t n, Registers& regs);

// Called by device models: raise or lower an IRQ line (0..7) of the 8259. Delivery happens at
// the platform's call boundaries.
void RaiseIrq(int irq);
void LowerIrq(int irq);
// ServiceInterrupts (above) is a call boundary: it delivers what is pending (used by every port
// access, key test, clock read).

}  // namespace platform
