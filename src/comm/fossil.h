// The door's side of a resident FOSSIL driver: each port operation becomes one or more calls of
// interrupt 14h with a register block. Ports are numbered from 1 here; the driver is given the
// number minus one in DX.
#pragma once

#include <cstdint>

#include "platform/interrupts.h"
#include "platform/pstring.h"

using FossilRequest = platform::Registers;

constexpr uint8_t kFossilInterrupt = 0x14;
constexpr uint16_t kFossilPresent = 0x1954;

// Initialises the driver for the port; false when no driver answers (start-up then refuses).
bool FossilInit(uint16_t port);
void FossilSetLine(uint16_t port, uint32_t rate, uint8_t data_bits, uint8_t parity, uint8_t stop_bits);
void FossilSendChar(uint16_t port, uint8_t byte);
void FossilSendText(uint16_t port, const PString& text);
void FossilSendLine(uint16_t port, const PString& text);
uint8_t FossilReadChar(uint16_t port);
bool FossilCharReady(uint16_t port);
bool FossilRing(uint16_t port);
bool FossilCarrier(uint16_t port);
void FossilSetDtr(uint16_t port, bool raise);
void FossilFlushOutput(uint16_t port);
bool FossilHangUp(uint16_t port);

// The line byte of function 00h: rate, parity, stop bits and word length fields.
uint8_t FossilLineByte(uint32_t rate, uint8_t data_bits, uint8_t parity, uint8_t stop_bits);
