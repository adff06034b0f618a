// The 8250's and the 8259's registers and bits by the names the models give them, for the tests
// that drive the devices port by port, with the few register values those tests write again and
// again. The names are pinned to the datasheets' numbers here, so that a test written with them
// still checks the bytes a DOS program would see.
#pragma once

#include <cstdint>

// The testing face hands out the device models' register names.
#include "platform/testing.h"

namespace yaktest::devices {

using platform::testing::kIerReceivedData;
using platform::testing::kIirNoInterrupt;
using platform::testing::kLcrDlab;
using platform::testing::kLsrDataReady;
using platform::testing::kLsrThrEmpty;
using platform::testing::kLsrTransmitterEmpty;
using platform::testing::kMcrDtr;
using platform::testing::kMcrOut2;
using platform::testing::kMcrRts;
using platform::testing::kMsrCts;
using platform::testing::kMsrDcd;
using platform::testing::kMsrDeltaCts;
using platform::testing::kMsrDeltaDcd;
using platform::testing::kMsrDsr;
using platform::testing::kMsrRi;
using platform::testing::kMsrTrailingRi;
using platform::testing::kPicBootMask;
using platform::testing::kPicCommandPort;
using platform::testing::kPicDataPort;
using platform::testing::kPicNonSpecificEoi;
using platform::testing::kPicOcw3Bit;
using platform::testing::kPicOcw3ReadIsr;
using platform::testing::kPicOcw3ReadRegister;
using platform::testing::kPicSpecificEoi;
using platform::testing::kPicVectorBase;
using platform::testing::kUartIer;
using platform::testing::kUartIirFcr;
using platform::testing::kUartLcr;
using platform::testing::kUartLsr;
using platform::testing::kUartMcr;
using platform::testing::kUartMsr;
using platform::testing::kUartRbrThr;
using platform::testing::kUartRegisters;
using platform::testing::kUartScr;

// The PC's first three COM ports.
constexpr uint16_t kCom1 = 0x3F8;
constexpr uint16_t kCom2 = 0x2F8;
constexpr uint16_t kCom3 = 0x3E8;

constexpr uint8_t kLcr8N1 = 0x03;  // 8 data bits, no parity, one stop bit
constexpr uint8_t kDtrRts = kMcrDtr | kMcrRts;
constexpr uint8_t kDtrRtsOut2 = kMcrDtr | kMcrRts | kMcrOut2;
constexpr uint8_t kTransmitterBits = kLsrThrEmpty | kLsrTransmitterEmpty;
constexpr uint8_t kMsrLines = kMsrCts | kMsrDsr | kMsrRi | kMsrDcd;  // the line states, not their changes

// The 8259's mask and request registers hold one bit per line.
constexpr uint8_t IrqBit(int irq) { return static_cast<uint8_t>(1u << irq); }
constexpr uint8_t kIrq4Unmasked = kPicBootMask & ~IrqBit(4);           // the BIOS's mask with COM1's line open
constexpr uint8_t kReadRequests = kPicOcw3Bit | kPicOcw3ReadRegister;  // the next read of 20h
constexpr uint8_t kReadInService = kPicOcw3Bit | kPicOcw3ReadRegister | kPicOcw3ReadIsr;

static_assert(kUartRbrThr == 0 && kUartIer == 1 && kUartIirFcr == 2 && kUartLcr == 3 && kUartMcr == 4 &&
              kUartLsr == 5 && kUartMsr == 6 && kUartScr == 7 && kUartRegisters == 8);
static_assert(kIerReceivedData == 0x01 && kIirNoInterrupt == 0x01 && kLcrDlab == 0x80);
static_assert(kMcrDtr == 0x01 && kMcrRts == 0x02 && kMcrOut2 == 0x08);
static_assert(kLsrDataReady == 0x01 && kLsrThrEmpty == 0x20 && kLsrTransmitterEmpty == 0x40);
static_assert(kMsrDeltaCts == 0x01 && kMsrTrailingRi == 0x04 && kMsrDeltaDcd == 0x08 && kMsrCts == 0x10 &&
              kMsrDsr == 0x20 && kMsrRi == 0x40 && kMsrDcd == 0x80);
static_assert(kPicCommandPort == 0x20 && kPicDataPort == 0x21 && kPicVectorBase == 0x08);
static_assert(kPicNonSpecificEoi == 0x20 && kPicSpecificEoi == 0x60 && kReadRequests == 0x0A && kReadInService == 0x0B);
static_assert(kPicBootMask == 0xB8);  // timer, keyboard, cascade and floppy open; the COM lines masked

}  // namespace yaktest::devices
