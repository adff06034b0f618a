/*
 * Latches device requests, picks the one to serve and tracks it until its handler ends it. A
 * rising line sets a bit in irr_, Acknowledge moves it to isr_, and an end-of-interrupt command
 * clears it there. Changes to irr_ or imr_ must be followed by Recount, since callers test its
 * cached flag before they ask NextRequest.
 */
#include "platform/devices/pic8259.h"

namespace platform::internal {

Pic8259 g_master_pic;

namespace {
bool ValidLine(int irq) { return irq >= 0 && irq < kPicLines; }
uint8_t Bit(int irq) { return static_cast<uint8_t>(1u << irq); }
}  // namespace

void Pic8259::Reset() { *this = Pic8259(); }

uint8_t Pic8259::Read(uint16_t port) {
  if (port == kPicDataPort) return imr_;
  return read_isr_ ? isr_ : irr_;
}

void Pic8259::Write(uint16_t port, uint8_t value) {
  if (port == kPicDataPort) {
    imr_ = value;
    Recount();
    return;
  }
  if (value & kPicIcw1Bit) return;  // the BIOS initialised the chip; nobody re-initialises it
  if (value & kPicOcw3Bit) {
    if (value & kPicOcw3ReadRegister) read_isr_ = (value & kPicOcw3ReadIsr) != 0;
    return;
  }
  const uint8_t command = value & kPicEoiMask;
  if (command == kPicNonSpecificEoi) {
    // Ends the highest-priority request in service.
    for (int irq = 0; irq < kPicLines; ++irq) {
      if (isr_ & Bit(irq)) {
        isr_ = static_cast<uint8_t>(isr_ & ~Bit(irq));
        break;
      }
    }
  } else if (command == kPicSpecificEoi) {
    EndOfInterrupt(value & 0x07);
  }
}

void Pic8259::RaiseLine(int irq) {
  if (!ValidLine(irq)) return;
  if (line_drivers_[irq]++ == 0) irr_ = static_cast<uint8_t>(irr_ | Bit(irq));
  Recount();
}

void Pic8259::LowerLine(int irq) {
  // A surplus fall is dropped: a count below zero would make the next rise miss the zero test and
  // latch nothing.
  if (!ValidLine(irq) || line_drivers_[irq] == 0) return;
  // A request whose line falls before the CPU took it is withdrawn.
  if (--line_drivers_[irq] == 0) irr_ = static_cast<uint8_t>(irr_ & ~Bit(irq));
  Recount();
}

int Pic8259::NextRequest() const {
  const uint8_t pending = static_cast<uint8_t>(irr_ & ~imr_);
  for (int irq = 0; irq < kPicLines; ++irq) {
    if (isr_ & Bit(irq)) return -1;  // equal or higher priority still in service
    if (pending & Bit(irq)) return irq;
  }
  return -1;
}

void Pic8259::Acknowledge(int irq) {
  if (!ValidLine(irq)) return;
  irr_ = static_cast<uint8_t>(irr_ & ~Bit(irq));
  Recount();
  isr_ = static_cast<uint8_t>(isr_ | Bit(irq));
}

void Pic8259::EndOfInterrupt(int irq) {
  if (ValidLine(irq)) isr_ = static_cast<uint8_t>(isr_ & ~Bit(irq));
}

}  // namespace platform::internal
