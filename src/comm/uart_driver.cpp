#include "comm/uart_driver.h"

#include "platform/ascii.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/constant_init.h"
#include "platform/idle.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "platform/process.h"
#include "text/text.h"

namespace {

// The PC's COM ports.
constexpr uint16_t kPortBase[kUartTablePorts + 1] = {0, 0x3F8, 0x2F8, 0x3E8, 0x2E8, 0x4220, 0x4228, 0x5220, 0x5228};
constexpr uint16_t kPortIrq[kUartTablePorts + 1] = {0, 4, 3, 4, 3, 3, 3, 3, 3};
constexpr uint8_t kIrqVectorBase = 0x08;

// UART registers (offsets from the base) and their bits.
constexpr uint16_t kRegData = 0;  // RBR / THR; divisor low byte with DLAB
constexpr uint16_t kRegIer = 1;   // divisor high byte with DLAB
constexpr uint16_t kRegLcr = 3;
constexpr uint16_t kRegMcr = 4;
constexpr uint16_t kRegLsr = 5;
constexpr uint16_t kRegMsr = 6;
constexpr uint8_t kLcrDlab = 0x80;
constexpr uint8_t kIerReceivedData = 0x01;
constexpr uint8_t kMcrOut2 = 0x08;
constexpr uint8_t kMcrSending = 0x0B;  // DTR, RTS and OUT2
constexpr uint8_t kMcrAllOff = 0x00;
constexpr uint8_t kMcrDtrRts = 0x03;  // DTR and RTS, OUT2 off
constexpr uint8_t kLsrThrEmpty = 0x20;
constexpr uint8_t kMsrCts = 0x10;
constexpr uint8_t kMsrRi = 0x40;
constexpr uint8_t kMsrDcd = 0x80;

// Line format bits.
constexpr uint8_t kFormatEvenParity = 0x18;
constexpr uint8_t kFormatOddParity = 0x08;
constexpr uint8_t kFormatTwoStopBits = 0x04;
constexpr uint8_t kFormatSevenBits = 0x02;
constexpr uint8_t kFormatEightBits = 0x03;

// The 8259.
constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicMask = 0x21;
constexpr uint8_t kPicEndOfInterrupt = 0x20;

constexpr int kCarrierReads = 1000;
constexpr int kHangUpDtrLowMs = 1000;

// The driver's state, one set (the driver serves one port at a time). The interrupt handler
// shares it with the foreground, but the machine runs the handler only at its call boundaries
// (a port access, a key test, a clock read, an idle wait, enabling interrupts) and on the door's
// own thread: a change of count that makes no such call between reading and writing it is one
// indivisible step with respect to the handler, as one instruction on memory was on the PC.
struct UartState {
  bool open = false;
  uint16_t port = 0;
  uint16_t base = 0;
  uint16_t irq = 0;
  uint8_t vector = 0;
  platform::InterruptHandler saved_vector = nullptr;
  uint8_t saved_lcr = 0, saved_ier = 0, saved_pic_mask = 0;
  // Where the handler puts the next byte in ring, and where the foreground takes the next one.
  uint16_t head = 0;
  uint16_t tail = 0;
  uint16_t count = 0;  // bytes waiting: the handler adds one, the foreground takes one
  bool xoff = false;
  bool cts = true;
  // A transmit wait gave up: the line is treated as gone until the next open.
  bool line_dropped = false;
  bool release_registered = false;
};

UartState uart;
// The receive ring, beside the state rather than in it: only the bytes between tail and head
// (count of them) mean anything, so a reset need not clear it, and its 8 KB of pages are not
// touched until bytes arrive (a local node never brings them in).
YAK_LARGE_ZEROS uint8_t ring[kUartRingPositions];

// A run-time error or a signal ends the program without PortClose: the handler must not stay
// on the vector, and the UART and PIC get their registers back.
void ReleaseAtExit() {
  uart.release_registered = false;
  UartClose();
}

// Polls until ready() holds, doing nothing in between; false when the bound ran out. The first
// look stays inline: a byte normally finds the line ready.
template <typename Ready>
[[gnu::noinline]] bool WaitOn(Ready ready) {
  const int64_t start_ms = platform::MonotonicMs();
  while (!ready()) {
    if (platform::MonotonicMs() - start_ms >= kUartSendWaitLimitMs) return false;
    platform::IdleWait();
  }
  return true;
}

template <typename Ready>
bool WaitBounded(Ready ready) {
  return ready() || WaitOn(ready);
}

bool UartCarrierNow();

// The caller holds the line with XOFF: wait (bounded) while the carrier stays.
[[gnu::noinline]] void WaitWhileHeld() {
  const int64_t xoff_since_ms = platform::MonotonicMs();
  while (uart.xoff && UartCarrierNow()) {
    if (platform::MonotonicMs() - xoff_since_ms >= kUartXoffWaitLimitMs) {
      uart.xoff = false;
      platform::Trace("XOFF held too long: sending on");
      break;
    }
    platform::IdleWait();
  }
}

// One byte to the caller: DTR, RTS and OUT2 up, CTS (when flow control is on) and THRE waited
// for, XOFF respected, the byte written with interrupts off.
inline void SendOne(uint8_t byte) {
  if (uart.line_dropped) return;
  const uint16_t base = uart.base;
  platform::PortOut(base + kRegMcr, kMcrSending);
  if (uart.cts && !WaitBounded([base] { return (platform::PortIn(base + kRegMsr) & kMsrCts) != 0; })) {
    uart.line_dropped = true;
    return;
  }
  if (!WaitBounded([base] { return (platform::PortIn(base + kRegLsr) & kLsrThrEmpty) != 0; })) {
    uart.line_dropped = true;
    return;
  }
  // The clock is read only when the caller holds the line.
  if (uart.xoff) WaitWhileHeld();
  platform::DisableInterrupts();
  platform::PortOut(base + kRegData, byte);
  platform::EnableInterrupts();
}

}  // namespace

void UartReset() { uart = UartState{}; }

uint8_t UartLineFormat(uint8_t data_bits, uint8_t parity, uint8_t stop_bits) {
  uint8_t format = 0;
  if (parity == 'E') format += kFormatEvenParity;
  if (parity == 'O') format += kFormatOddParity;
  if (stop_bits == 2) format += kFormatTwoStopBits;
  format = static_cast<uint8_t>(format + ((data_bits == 7) ? kFormatSevenBits : kFormatEightBits));
  return format;
}

uint32_t UartDivisor(uint32_t rate) { return rate == 0 ? 0 : kUartHighestRate / rate; }

PString UartUnsupported(uint16_t port, uint32_t rate, uint16_t custom_irq, uint16_t custom_vector) {
  if (custom_irq == 0 && (port < 1 || port > kUartTablePorts)) {
    return "COM port " + IntToStr(static_cast<int16_t>(port), 0) + " is not supported (ports 1 to 8).";
  }
  if (custom_irq > kUartHighestIrq) {
    return "IRQ " + IntToStr(static_cast<int16_t>(custom_irq), 0) + " is not supported (IRQ 1 to 7).";
  }
  if (custom_irq != 0 && custom_vector > kUartHighestVector) {
    return "Interrupt vector " + IntToStr(static_cast<int16_t>(custom_vector), 0) + " is not supported (0 to 255).";
  }
  if (rate < kUartLowestRate || rate > kUartHighestRate) {
    return "Baud rate " + LongToStr(static_cast<int32_t>(rate), 0) + " is not supported (2 to 115200).";
  }
  return PString();
}

bool UartOpen(uint16_t port, uint32_t rate, uint16_t custom_base, uint16_t custom_irq, uint16_t custom_vector,
              uint8_t data_bits, uint8_t parity, uint8_t stop_bits) {
  if (uart.open) UartClose();
  const uint16_t table_port = (port >= 1 && port <= kUartTablePorts) ? port : 0;
  uart.port = port;
  uart.base = kPortBase[table_port];
  uart.irq = kPortIrq[table_port];
  uart.vector = static_cast<uint8_t>(uart.irq + kIrqVectorBase);
  if (custom_irq != 0) {
    uart.irq = custom_irq;
    uart.base = custom_base;
    uart.vector = static_cast<uint8_t>(custom_vector);
  }
  uart.line_dropped = false;
  const uint16_t base = uart.base;

  uart.saved_lcr = platform::PortIn(base + kRegLcr);
  platform::PortOut(base + kRegLcr, UartLineFormat(data_bits, parity, stop_bits));

  uart.saved_vector = platform::GetIntVec(uart.vector);
  platform::SetIntVec(uart.vector, &UartIsr);
  if (!uart.release_registered) {
    uart.release_registered = true;
    platform::AddExitProc(&ReleaseAtExit);
  }

  platform::DisableInterrupts();
  platform::PortOut(base + kRegLcr, platform::PortIn(base + kRegLcr) & ~kLcrDlab);
  platform::PortIn(base + kRegLsr);
  platform::PortIn(base + kRegData);
  uart.saved_pic_mask = platform::PortIn(kPicMask);
  platform::PortOut(kPicMask, static_cast<uint8_t>(uart.saved_pic_mask & ~(1u << uart.irq)));
  uart.saved_ier = platform::PortIn(base + kRegIer);
  platform::PortOut(base + kRegIer, kIerReceivedData);
  platform::PortOut(base + kRegMcr, platform::PortIn(base + kRegMcr) | kMcrOut2);
  platform::EnableInterrupts();

  const uint8_t lcr = platform::PortIn(base + kRegLcr) | kLcrDlab;
  platform::PortOut(base + kRegLcr, lcr);
  const uint32_t divisor = UartDivisor(rate);
  platform::PortOut(base + kRegData, static_cast<uint8_t>(divisor & 0xFF));
  platform::PortOut(base + kRegIer, static_cast<uint8_t>((divisor >> 8) & 0xFF));
  platform::PortOut(base + kRegLcr, lcr & ~kLcrDlab);

  uart.open = true;
  return true;
}

void UartClose() {
  if (!uart.open) return;
  const uint16_t base = uart.base;
  platform::DisableInterrupts();
  platform::PortOut(base + kRegIer, uart.saved_ier);
  platform::PortOut(base + kRegLcr, uart.saved_lcr);
  platform::PortOut(kPicMask, uart.saved_pic_mask);
  platform::EnableInterrupts();
  platform::SetIntVec(uart.vector, uart.saved_vector);
  uart.open = false;
}

void UartIsr() {
  platform::EnableInterrupts();
  // The byte is always taken from the UART, so that reception goes on once the ring drains; a
  // byte that finds the ring full is dropped.
  const uint8_t byte = platform::PortIn(uart.base + kRegData);
  if (uart.count < kUartRingLimit) {
    if (byte == ascii::kXoff) {
      uart.xoff = true;
    } else if (byte == ascii::kXon) {
      uart.xoff = false;
    } else {
      uart.xoff = false;
      ring[uart.head] = byte;
      uart.head = (uart.head == kUartRingLimit) ? 0 : uart.head + 1;
      ++uart.count;
    }
  }
  platform::DisableInterrupts();
  platform::PortOut(kPicCommand, kPicEndOfInterrupt);
}

bool UartCharReady() { return uart.count != 0; }

uint8_t UartReadChar() {
  const uint8_t byte = ring[uart.tail];
  uart.tail = (uart.tail == kUartRingLimit) ? 0 : uart.tail + 1;
  --uart.count;
  return byte;
}

void UartPurgeInput() {
  while (uart.count != 0) UartReadChar();
}

void UartSendChar(uint8_t byte) { SendOne(byte); }

// Byte for byte as UartSendChar; the bus takes the bytes that follow one sent in full at once
// while it knows every answer of the card in advance.
void UartSendText(const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n;) {
    SendOne(bytes[i++]);
    if (i < n && !uart.line_dropped && !uart.xoff) {
      i += platform::PortSendRun(uart.base, kMcrSending, uart.cts, bytes + i, n - i);
    }
  }
}

namespace {
bool UartCarrierNow() {
  if (uart.line_dropped) return false;
  for (int i = 0; i < kCarrierReads; ++i) {
    if (platform::PortIn(uart.base + kRegMsr) & kMsrDcd) return true;
  }
  return false;
}
}  // namespace

bool UartCarrier() { return UartCarrierNow(); }

bool UartRing() { return (platform::PortIn(uart.base + kRegMsr) & kMsrRi) != 0; }

void UartHangUp() {
  platform::PortOut(uart.base + kRegMcr, kMcrAllOff);
  platform::Delay(kHangUpDtrLowMs);
  platform::PortOut(uart.base + kRegMcr, kMcrDtrRts);
}

UartDriverView UartDriverState() {
  return {uart.open,  uart.port, uart.base, uart.irq,          uart.vector,    uart.head,      uart.tail,
          uart.count, uart.xoff, uart.cts,  uart.line_dropped, uart.saved_lcr, uart.saved_ier, uart.saved_pic_mask};
}
