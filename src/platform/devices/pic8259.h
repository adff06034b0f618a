// The master 8259 programmable interrupt controller of the virtual PC: command port 20h (end of
// interrupt, register read select), data port 21h (interrupt mask). Request lines are edge
// triggered, as the PC's BIOS programs the chip: a rising line latches its request, and the
// request is served once when it is unmasked and no request of equal or higher priority is in
// service.
#pragma once

#include <cstdint>

namespace platform::internal {

constexpr uint16_t kPicCommandPort = 0x20;
constexpr uint16_t kPicDataPort = 0x21;
constexpr uint8_t kPicVectorBase = 0x08;  // IRQ n arrives on vector 08h + n
constexpr int kPicLines = 8;

// Command words written to port 20h.
constexpr uint8_t kPicIcw1Bit = 0x10;  // initialisation word (not used by the door)
constexpr uint8_t kPicOcw3Bit = 0x08;  // register read select
constexpr uint8_t kPicOcw3ReadRegister = 0x02;
constexpr uint8_t kPicOcw3ReadIsr = 0x01;
constexpr uint8_t kPicEoiMask = 0xE0;
constexpr uint8_t kPicNonSpecificEoi = 0x20;
constexpr uint8_t kPicSpecificEoi = 0x60;  // + the line number

// The mask the BIOS leaves: timer, keyboard, cascade and floppy unmasked, the COM lines masked.
constexpr uint8_t kPicBootMask = 0xB8;

class Pic8259 {
 public:
  void Reset();

  uint8_t Read(uint16_t port);
  void Write(uint16_t port, uint8_t value);

  // A device drives a request line; several devices may share one line (wired OR).
  void RaiseLine(int irq);
  void LowerLine(int irq);

  // The line that would be served now, or -1.
  int NextRequest() const;
  // The CPU takes the request: it moves from the request to the in-service register.
  void Acknowledge(int irq);
  void EndOfInterrupt(int irq);

  // Some request line is up and not masked: the CPU may have to take an interrupt.
  bool HasUnmaskedRequest() const { return unmasked_request_; }
  uint8_t mask() const { return imr_; }
  uint8_t requests() const { return irr_; }
  uint8_t in_service() const { return isr_; }

 private:
  // Kept with every change of the request and mask registers: the bus asks at every access.
  void Recount() { unmasked_request_ = (irr_ & ~imr_) != 0; }

  uint8_t imr_ = kPicBootMask;
  uint8_t irr_ = 0;
  uint8_t isr_ = 0;
  bool read_isr_ = false;
  int line_drivers_[kPicLines] = {};
  bool unmasked_request_ = false;
};

// The one controller of the machine.
extern Pic8259 g_master_pic;
inline Pic8259& MasterPic() { return g_master_pic; }

}  // namespace platform::internal
