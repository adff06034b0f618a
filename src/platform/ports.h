// Port I/O on the virtual PC's bus: the UART models at the wired COM bases and the 8259 at
// 20h/21h. Every access is a call boundary at which pending interrupts are delivered.
#pragma once

#include <cstdint>

namespace platform {

uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);

}  // namespace platform
