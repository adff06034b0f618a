/*
 * Turns register accesses into calls on the attached line and brings the line's state back into
 * the registers. Pump is the inward path: it gathers modem changes, moves one received byte into
 * rbr_ when that is free and lets UpdateIrq set the interrupt level. Read and Write first clear
 * settled_, and a Pump sets it again, which reopens the short way for modem status.
 */
#include "platform/devices/uart8250.h"

#include "platform/interrupts.h"
#include "platform/lines/line_backend.h"
#include "platform/machine.h"

namespace platform::internal {

void Uart8250::Reset(uint16_t base, int irq) {
  ForgetUartWindow();
  // The request must fall while irq_ still names its line; otherwise the 8259 would go on counting
  // this card as a driver of it.
  if (irq_level_) LowerIrq(irq_);
  *this = Uart8250();
  base_ = base;
  irq_ = irq;
}

void Uart8250::Rewire(uint16_t base, int irq) {
  ForgetUartWindow();
  const bool level = irq_level_;
  if (level) LowerIrq(irq_);
  // Cleared so that UpdateIrq sees a change and raises the new request line; at an equal level it
  // returns at once.
  irq_level_ = false;
  base_ = base;
  irq_ = irq;
  if (level) UpdateIrq();
}

void Uart8250::Attach(LineBackend* line) {
  line_ = line;
  data_ready_ = false;
  // The new line's modem signals become the baseline, so the swap of lines itself is not reported
  // as a change.
  last_msr_ = ModemStatusNow();
  msr_deltas_ = 0;
  if (line_) {
    line_->SetLineFormat(divisor() ? kUartClockDivisorBase / divisor() : 0, lcr_);
  }
  Pump();
}

uint8_t Uart8250::ModemStatusNow() const {
  if (!line_) return 0;
  const ModemLines m = line_->Modem();
  uint8_t msr = 0;
  if (m.cts) msr |= kMsrCts;
  if (m.dsr) msr |= kMsrDsr;
  if (m.ri) msr |= kMsrRi;
  if (m.dcd) msr |= kMsrDcd;
  return msr;
}

void Uart8250::Pump() {
  const uint8_t msr = ModemStatusNow();
  if (msr != last_msr_) {
    // Losing carrier takes the status from 0x90 to 0x10: changed is 0x80, the delta 0x08, and the
    // next status read gives 0x18. Deltas pile up until that read.
    const uint8_t changed = static_cast<uint8_t>(msr ^ last_msr_);
    if (changed & kMsrCts) msr_deltas_ |= kMsrDeltaCts;
    if (changed & kMsrDsr) msr_deltas_ |= kMsrDeltaDsr;
    if ((last_msr_ & kMsrRi) && !(msr & kMsrRi)) msr_deltas_ |= kMsrTrailingRi;
    if (changed & kMsrDcd) msr_deltas_ |= kMsrDeltaDcd;
    last_msr_ = msr;
  }
  settled_ = true;

  // A resident FOSSIL driver takes the received bytes itself, unless a program has programmed
  // the UART for its own receive interrupts.
  if (!data_ready_ && line_ && !line_->RxEmpty() && !(FossilResident() && !(ier_ & kIerReceivedData))) {
    rbr_ = line_->RxTake();
    data_ready_ = true;
  }
  UpdateIrq();
}

void Uart8250::UpdateIrq() {
  const bool level = (mcr_ & kMcrOut2) && (ier_ & kIerReceivedData) && data_ready_;
  // The 8259 counts the drivers of a line, so only changes may pass: a repeated raise would need
  // two falls to undo.
  if (level == irq_level_) return;
  irq_level_ = level;
  if (level) {
    RaiseIrq(irq_);
  } else {
    LowerIrq(irq_);
  }
}

void Uart8250::LineFormatChanged() {
  // Each half of the divisor is reported as it is written: going from 48 to 384, low byte first,
  // passes through 128, so the line is told 900 and then 300. Zero cannot divide and is skipped.
  if (line_ && divisor() != 0) line_->SetLineFormat(kUartClockDivisorBase / divisor(), lcr_);
}

void Uart8250::Unsettle() {
  settled_ = false;
  if (line_) line_->ForgetTransmitter();
}

uint8_t Uart8250::TransmitterStatus() {
  // With no line attached the transmitter reads as empty, so a driver that waits for it does not
  // hang.
  if (!line_) return kLsrThrEmpty | kLsrTransmitterEmpty;
  const LineBackend::TransmitterState tx = line_->Transmitter();
  uint8_t bits = 0;
  if (tx.ready) bits |= kLsrThrEmpty;
  if (tx.ready && tx.idle) bits |= kLsrTransmitterEmpty;
  return bits;
}

uint8_t Uart8250::Read(int offset) {
  Unsettle();
  switch (offset) {
    case kUartRbrThr: {
      if (lcr_ & kLcrDlab) return dll_;
      // Saved first, as Pump may refill rbr_ with the next byte.
      const uint8_t byte = rbr_;
      data_ready_ = false;
      UpdateIrq();  // the line falls, and rises again for the next byte
      Pump();
      return byte;
    }
    case kUartIer:
      return (lcr_ & kLcrDlab) ? dlm_ : ier_;
    case kUartIirFcr:
      return ((ier_ & kIerReceivedData) && data_ready_) ? kIirReceivedData : kIirNoInterrupt;
    case kUartLcr:
      return lcr_;
    case kUartMcr:
      return mcr_;
    case kUartLsr:
      return LineStatus();
    case kUartMsr: {
      Pump();
      const uint8_t msr = static_cast<uint8_t>(last_msr_ | msr_deltas_);
      msr_deltas_ = 0;
      return msr;
    }
    case kUartScr:
      return scr_;
    default:
      return 0xFF;
  }
}

void Uart8250::Write(int offset, uint8_t value) {
  Unsettle();
  switch (offset) {
    case kUartRbrThr:
      if (lcr_ & kLcrDlab) {
        dll_ = value;
        LineFormatChanged();
      } else {
        SendByte(value);
      }
      break;
    case kUartIer:
      if (lcr_ & kLcrDlab) {
        dlm_ = value;
        LineFormatChanged();
      } else {
        // Arming the receive interrupt is the program's open of the port: on the chip, what
        // the caller sent before overran into the one byte that the open reads and drops.
        const bool arming = !(ier_ & kIerReceivedData) && (value & kIerReceivedData);
        ier_ = value & kIerMask;
        if (arming && line_) {
          line_->DiscardReceived();
          data_ready_ = false;
        }
        UpdateIrq();
      }
      break;
    case kUartIirFcr:
      break;  // an 8250 has no FIFO
    case kUartLcr:
      lcr_ = value;
      LineFormatChanged();
      break;
    case kUartMcr: {
      const uint8_t old = mcr_;
      mcr_ = value & kMcrMask;
      // Only DTR and RTS reach the line; a change of OUT2 takes effect in the Pump below, through
      // UpdateIrq.
      if (line_ && ((old ^ mcr_) & (kMcrDtr | kMcrRts))) {
        line_->SetModemControl((mcr_ & kMcrDtr) != 0, (mcr_ & kMcrRts) != 0);
      }
      Pump();
      break;
    }
    case kUartScr:
      scr_ = value;
      break;
    default:
      break;  // LSR and MSR are read-only
  }
}

}  // namespace platform::internal
