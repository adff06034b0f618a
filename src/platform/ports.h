// Port I/O on the virtual PC's bus: the UART models at the wired COM bases and the 8259 at
// 20h/21h. Every access is a call boundary at which pending interrupts are delivered.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/devices/pic8259.h"
#include "platform/devices/uart8250.h"
#include "platform/interrupts.h"

namespace platform {

namespace internal {

// The card whose registers take the short way: the bus's remembered card while no port log
// runs (uart nullptr: none).
struct QuickCard {
  Uart8250* uart = nullptr;
  uint16_t base = 0;
};
extern QuickCard g_quick_card;

uint8_t PortInDecoded(uint16_t port);
void PortOutDecoded(uint16_t port, uint8_t value);

// A call boundary after an access: only a request the controller would pass on needs the
// interrupt delivery.
inline void AfterPortAccess() {
  if (MasterPic().HasUnmaskedRequest()) ServiceInterrupts();
}

}  // namespace internal

// A driver sending a byte touches a few registers of one card: those accesses stay inline and
// everything else is decoded in full.
inline uint8_t PortIn(uint16_t port) {
  const internal::QuickCard card = internal::g_quick_card;
  const uint16_t offset = static_cast<uint16_t>(port - card.base);
  uint8_t value;
  if (card.uart && offset < internal::kUartRegisters && card.uart->QuickRead(offset, &value)) {
    internal::AfterPortAccess();
    return value;
  }
  return internal::PortInDecoded(port);
}

inline void PortOut(uint16_t port, uint8_t value) {
  const internal::QuickCard card = internal::g_quick_card;
  const uint16_t offset = static_cast<uint16_t>(port - card.base);
  if (card.uart && offset < internal::kUartRegisters && card.uart->QuickWrite(offset, value)) {
    internal::AfterPortAccess();
    return;
  }
  internal::PortOutDecoded(port, value);
}

// The accesses a driver makes for each byte it sends to the card at `base` (MCR rewritten with
// `mcr`, MSR read for CTS when `need_cts`, LSR read for THRE, THR written with interrupts off,
// interrupts on again), done for as many of the bytes as take the short way with nothing to
// deliver between them: the bus then knows every answer in advance. Returns how many bytes were
// sent; 0 while the port log runs, an interrupt is due or the card must be asked in full.
inline size_t PortSendRun(uint16_t base, uint8_t mcr, bool need_cts, const uint8_t* bytes, size_t n) {
  const internal::QuickCard card = internal::g_quick_card;
  if (!card.uart || card.base != base || internal::MasterPic().HasUnmaskedRequest()) return 0;
  const size_t sent = card.uart->QuickSendRun(mcr, need_cts, bytes, n);
  if (sent) internal::g_interrupt_flag = true;
  return sent;
}

}  // namespace platform
