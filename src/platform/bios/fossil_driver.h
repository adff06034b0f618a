// The resident FOSSIL driver of the virtual PC (signature 1954h), serving interrupt 14h for the
// wired COM ports over the same lines as the UART models. Present only when the machine
// settings load it.
#pragma once

#include <cstdint>

#include "platform/interrupts.h"

namespace platform::internal {

constexpr uint16_t kFossilSignature = 0x1954;
constexpr uint8_t kFossilRevision = 5;
constexpr uint8_t kFossilHighestFunction = 0x0C;
constexpr uint16_t kFossilNothingWaiting = 0xFFFF;
constexpr uint16_t kFossilNoPort = 0x00FF;

// Function numbers (AH).
constexpr uint8_t kFossilSetLine = 0x00;
constexpr uint8_t kFossilSendWait = 0x01;
constexpr uint8_t kFossilReceiveWait = 0x02;
constexpr uint8_t kFossilStatus = 0x03;
constexpr uint8_t kFossilInitialise = 0x04;
constexpr uint8_t kFossilDeinitialise = 0x05;
constexpr uint8_t kFossilDtr = 0x06;
constexpr uint8_t kFossilTimerTick = 0x07;
constexpr uint8_t kFossilFlushOutput = 0x08;
constexpr uint8_t kFossilPurgeOutput = 0x09;
constexpr uint8_t kFossilPurgeInput = 0x0A;
constexpr uint8_t kFossilSendNoWait = 0x0B;
constexpr uint8_t kFossilPeek = 0x0C;

// Status bits: AH is the line status, AL the modem status.
constexpr uint8_t kFossilDataReady = 0x01;
constexpr uint8_t kFossilOverrun = 0x02;
constexpr uint8_t kFossilRoomInOutput = 0x20;
constexpr uint8_t kFossilOutputEmpty = 0x40;
constexpr uint8_t kFossilTimeout = 0x80;
constexpr uint8_t kFossilAlwaysSet = 0x08;
constexpr uint8_t kFossilCts = 0x10;
constexpr uint8_t kFossilDsr = 0x20;
constexpr uint8_t kFossilRi = 0x40;
constexpr uint8_t kFossilDcd = 0x80;

// How long the driver's own waits last at most (room to send, a byte to arrive with carrier,
// the output to drain) before it reports a time-out.
constexpr int kFossilWaitLimitMs = 30000;

}  // namespace platform::internal
