// The 8250 UART of a COM port: registers at base + 0..7 as the datasheet names them. The
// receive buffer register holds one byte; the line's receive queue stands behind it (a real
// 8250 would overrun when the driver reads too late; the model holds the rest back until the
// byte is read, so nothing is lost at the chip). The interrupt output reaches the 8259 only
// through OUT2, as on the PC's serial cards. Of the chip's interrupt sources only received data
// is modelled; the transmitter is always ready unless the line's backlog is full.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/lines/line_backend.h"

namespace platform::internal {

// Register offsets from the base.
constexpr int kUartRbrThr = 0;  // receive buffer / transmit holding (divisor low with DLAB)
constexpr int kUartIer = 1;     // interrupt enable (divisor high with DLAB)
constexpr int kUartIirFcr = 2;  // interrupt identification / FIFO control
constexpr int kUartLcr = 3;
constexpr int kUartMcr = 4;
constexpr int kUartLsr = 5;
constexpr int kUartMsr = 6;
constexpr int kUartScr = 7;
constexpr int kUartRegisters = 8;

constexpr uint8_t kIerReceivedData = 0x01;
constexpr uint8_t kIerMask = 0x0F;
constexpr uint8_t kLcrDlab = 0x80;
constexpr uint8_t kMcrDtr = 0x01;
constexpr uint8_t kMcrRts = 0x02;
constexpr uint8_t kMcrOut1 = 0x04;
constexpr uint8_t kMcrOut2 = 0x08;
constexpr uint8_t kMcrMask = 0x1F;
constexpr uint8_t kLsrDataReady = 0x01;
constexpr uint8_t kLsrThrEmpty = 0x20;
constexpr uint8_t kLsrTransmitterEmpty = 0x40;
constexpr uint8_t kMsrDeltaCts = 0x01;
constexpr uint8_t kMsrDeltaDsr = 0x02;
constexpr uint8_t kMsrTrailingRi = 0x04;
constexpr uint8_t kMsrDeltaDcd = 0x08;
constexpr uint8_t kMsrCts = 0x10;
constexpr uint8_t kMsrDsr = 0x20;
constexpr uint8_t kMsrRi = 0x40;
constexpr uint8_t kMsrDcd = 0x80;
constexpr uint8_t kIirNoInterrupt = 0x01;
constexpr uint8_t kIirReceivedData = 0x04;

constexpr uint32_t kUartClockDivisorBase = 115200;  // 1.8432 MHz / 16

// What the BIOS leaves in a COM port at boot: 2400 bits per second, 8 data bits, no parity,
// one stop bit; DTR and RTS on (the board hands the line over with the modem on line).
constexpr uint16_t kBootDivisor = 48;
constexpr uint8_t kBootLcr = 0x03;
constexpr uint8_t kBootMcr = kMcrDtr | kMcrRts;

class Uart8250 {
 public:
  void Reset(uint16_t base, int irq);
  uint16_t base() const { return base_; }
  int irq() const { return irq_; }
  // Moves the card to another address and request line (a jumper on a real card).
  void Rewire(uint16_t base, int irq);

  void Attach(LineBackend* line);
  LineBackend* line() const { return line_; }

  uint8_t Read(int offset);
  void Write(int offset, uint8_t value);

  // The registers a driver touches for every byte it sends (MCR rewritten unchanged, MSR, LSR,
  // THR), answered the short way when that gives what Read and Write give; false: nothing was
  // done, take Read or Write.
  bool QuickRead(int offset, uint8_t* value) {
    if (offset == kUartMsr && settled_) {
      // Nothing has changed on the line since the card last looked at it.
      *value = static_cast<uint8_t>(last_msr_ | msr_deltas_);
      msr_deltas_ = 0;
      return true;
    }
    if (offset == kUartLsr) {
      *value = LineStatus();
      return true;
    }
    return false;
  }
  bool QuickWrite(int offset, uint8_t value) {
    if (offset == kUartMcr && settled_ && (value & kMcrMask) == mcr_) return true;
    if (offset == kUartRbrThr && !(lcr_ & kLcrDlab)) {
      SendByte(value);
      return true;
    }
    return false;
  }

  // A driver's loop sending bytes one at a time, each as MCR rewritten with `mcr`, MSR read
  // for CTS (when `need_cts`), LSR read for THRE and the byte written to THR: the bytes for
  // which every one of those accesses would take the short way with the same answers are handed
  // to the line at once; returns how many (0: take the loop).
  size_t QuickSendRun(uint8_t mcr, bool need_cts, const uint8_t* bytes, size_t n) {
    if (!settled_ || !line_ || (mcr & kMcrMask) != mcr_ || (lcr_ & kLcrDlab)) return 0;
    if (need_cts && !((last_msr_ | msr_deltas_) & kMsrCts)) return 0;
    const size_t k = line_->AppendWhileReady(bytes, n);
    if (k && need_cts) msr_deltas_ = 0;  // the MSR reads clear the deltas
    return k;
  }

  // Takes the next byte from the line into the receive buffer when it is free, and follows
  // modem changes.
  void Pump();
  // Something behind the card may have changed: the next access looks at the line again.
  void Unsettle();

  uint16_t divisor() const { return static_cast<uint16_t>(dll_ | (dlm_ << 8)); }
  uint8_t lcr() const { return lcr_; }
  uint8_t mcr() const { return mcr_; }
  uint8_t ier() const { return ier_; }

 private:
  void UpdateIrq();
  uint8_t LineStatus() {
    const uint8_t lsr = data_ready_ ? kLsrDataReady : 0;
    if (line_ && line_->ReadyAndBusy()) return lsr | kLsrThrEmpty;
    return static_cast<uint8_t>(lsr | TransmitterStatus());
  }
  uint8_t TransmitterStatus();
  void SendByte(uint8_t value) {
    // A batch handed on may have changed the line.
    if (line_ && line_->Transmit(value)) settled_ = false;
  }
  uint8_t ModemStatusNow() const;
  void LineFormatChanged();

  uint16_t base_ = 0;
  int irq_ = 0;
  LineBackend* line_ = nullptr;
  uint8_t rbr_ = 0;
  bool data_ready_ = false;
  uint8_t ier_ = 0;
  uint8_t lcr_ = kBootLcr;
  uint8_t mcr_ = kBootMcr;
  uint8_t dll_ = kBootDivisor & 0xFF;
  uint8_t dlm_ = kBootDivisor >> 8;
  uint8_t scr_ = 0;
  uint8_t last_msr_ = 0;
  uint8_t msr_deltas_ = 0;
  bool irq_level_ = false;
  // A Pump now would change nothing: the line, the card and the FOSSIL flag are as the last
  // Pump left them. Cleared by every full register access and by everything that may change
  // the line (its notices, polls, flushes and its close).
  bool settled_ = false;
};

// The bus remembers which card answers at an address; a card that is reset or moved to another
// address makes it forget.
void ForgetUartWindow();

// The UART that answers at this port address (offset set to the register), or nullptr.
Uart8250* UartAtPort(uint16_t port, int* offset);
// The UART of COM n (1..8).
Uart8250* UartOfCom(int com);

}  // namespace platform::internal
