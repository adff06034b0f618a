// The door's own driver for an 8250-family UART: interrupt-driven reception into a ring of
// 8193 positions, polled transmission with CTS and XON/XOFF flow control. Only the port layer
// calls it (and the start of the program, UartReset).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pstring.h"

constexpr int kUartTablePorts = 8;
constexpr uint16_t kUartRingPositions = 8193;
constexpr uint16_t kUartRingLimit = 8192;  // bytes that may wait at once
// The longest the transmitter waits for CTS or for room in the UART before it treats the line
// as dropped.
constexpr int kUartSendWaitLimitMs = 10000;
// The longest a caller's XOFF holds the transmitter while carrier stays up; then the text goes
// out as if XON had come, so a caller who never releases it cannot hold the node for ever.
constexpr int kUartXoffWaitLimitMs = 30000;
// Rates the divisor register can hold: 115200 / rate must lie in 1..65535.
constexpr uint32_t kUartHighestRate = 115200;
constexpr uint32_t kUartLowestRate = 2;
constexpr uint16_t kUartHighestIrq = 7;
constexpr uint16_t kUartHighestVector = 0xFF;

// The driver's state back to its start: closed, the ring empty, no XOFF held, CTS flow control
// on. Run at program start, before the door's start-up (and by ResetDoor).
void UartReset();
// The rate is widened to 32 bits so that rates up to 115200 get their true divisor.
bool UartOpen(uint16_t port, uint32_t rate, uint16_t custom_base, uint16_t custom_irq, uint16_t custom_vector,
              uint8_t data_bits, uint8_t parity, uint8_t stop_bits);
void UartClose();
bool UartCharReady();
uint8_t UartReadChar();
void UartSendChar(uint8_t byte);
// UartSendChar for each byte in turn.
void UartSendText(const uint8_t* bytes, size_t n);
bool UartCarrier();
bool UartRing();
void UartPurgeInput();
void UartHangUp();
void UartIsr();

// The line format byte for the LCR (no DLAB).
uint8_t UartLineFormat(uint8_t data_bits, uint8_t parity, uint8_t stop_bits);
// The divisor latch value for a rate (the integer part of 115200 / rate).
uint32_t UartDivisor(uint32_t rate);

// What UartOpen would be given is something the driver cannot serve: a port outside the table,
// a custom IRQ beyond the master 8259, a custom vector beyond the table, a rate whose divisor
// does not fit. Returns the text of the problem, or an empty text.
PString UartUnsupported(uint16_t port, uint32_t rate, uint16_t custom_irq, uint16_t custom_vector);

// The driver's state as the tests see it.
struct UartDriverView {
  bool open;
  uint16_t port, base, irq;
  uint8_t vector;
  uint16_t head, tail, count;
  bool xoff, cts, line_dropped;
  uint8_t saved_lcr, saved_ier, saved_pic_mask;
};
UartDriverView UartDriverState();
