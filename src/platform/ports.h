// Port I/O on the virtual PC's bus: the UART models at the wired COM bases and the 8259 at
// 20h/21h. Every access is a call boundary at which pending interrupts are delivered.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/interrupts.h"

namespace platform {

// A driver sending a byte touches a few registers of one card: the bus answers those the short
// way (devices/ports.cpp) and decodes everything else in full. Release builds optimise across
// files, so the short way costs no call on the driver's path.
uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);

// The accesses a driver makes for each byte it sends to the card at `base` (MCR rewritten with
// `mcr`, MSR read for CTS when `need_cts`, LSR read for THRE, THR written with interrupts off,
// interrupts on again), done for as many of the bytes as take the short way with nothing to
// deliver between them: the bus then knows every answer in advance. Returns how many bytes were
// sent; 0 while the port log runs, an interrupt is due or the card must be asked in full.
size_t PortSendRun(uint16_t base, uint8_t mcr, bool need_cts, const uint8_t* bytes, size_t n);

}  // namespace platform
