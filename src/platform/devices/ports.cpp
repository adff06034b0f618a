// The I/O bus of the virtual PC: the UART cards at their bases and the 8259 at 20h/21h; other
// addresses float (read FFh). Every access is a call boundary at which pending interrupts are
// served.
#include "platform/ports.h"

#include <vector>

#include "platform/devices/pic8259.h"
#include "platform/devices/uart8250.h"
#include "platform/machine/seams.h"
#include "platform/testing_lines.h"

namespace platform {

namespace {
constexpr uint8_t kFloatingBus = 0xFF;
bool g_logging = false;
std::vector<testing::PortAccess> g_log;

void Log(bool out, uint16_t port, uint8_t value) {
  if (g_logging) g_log.push_back({out, port, value, InterruptsEnabled()});
}

// The card whose registers take the short way: the bus's remembered card while no port log
// runs (uart nullptr: none).
struct QuickCard {
  internal::Uart8250* uart = nullptr;
  uint16_t base = 0;
};
QuickCard g_quick_card;

// The card a driver talks to, remembered until the wiring changes: a driver sending a byte
// touches the same four registers of one card again and again. A card is remembered only when
// every address of its window answers to it alone.
using Window = QuickCard;  // uart nullptr: nothing remembered
Window g_window;

// The short way is open to the remembered card only while no access is logged.
void OpenQuickWay() { g_quick_card = g_logging ? Window{} : g_window; }

internal::Uart8250* UartAt(uint16_t port, int* offset) {
  if (g_window.uart && static_cast<uint16_t>(port - g_window.base) < internal::kUartRegisters) {
    *offset = port - g_window.base;
    return g_window.uart;
  }
  internal::Uart8250* uart = internal::UartAtPort(port, offset);
  if (!uart) return nullptr;
  const uint16_t base = uart->base();
  bool alone = true;
  for (int r = 0; r < internal::kUartRegisters && alone; ++r) {
    const uint16_t at = static_cast<uint16_t>(base + r);
    int o = 0;
    alone = at != internal::kPicCommandPort && at != internal::kPicDataPort && internal::UartAtPort(at, &o) == uart;
  }
  if (alone) {
    g_window = {uart, base};
    OpenQuickWay();
  }
  return uart;
}

// A call boundary after an access: only a request the controller would pass on needs the
// interrupt delivery.
void AfterPortAccess() {
  if (internal::MasterPic().HasUnmaskedRequest()) ServiceInterrupts();
}

uint8_t PortInDecoded(uint16_t port) {
  uint8_t value = kFloatingBus;
  int offset = 0;
  if (port == internal::kPicCommandPort || port == internal::kPicDataPort) {
    value = internal::MasterPic().Read(port);
  } else if (internal::Uart8250* uart = UartAt(port, &offset)) {
    value = uart->Read(offset);
  }
  Log(false, port, value);
  AfterPortAccess();
  return value;
}

void PortOutDecoded(uint16_t port, uint8_t value) {
  Log(true, port, value);
  int offset = 0;
  if (port == internal::kPicCommandPort || port == internal::kPicDataPort) {
    internal::MasterPic().Write(port, value);
  } else if (internal::Uart8250* uart = UartAt(port, &offset)) {
    uart->Write(offset, value);
  }
  AfterPortAccess();
}

}  // namespace

uint8_t PortIn(uint16_t port) {
  const QuickCard card = g_quick_card;
  const uint16_t offset = static_cast<uint16_t>(port - card.base);
  uint8_t value;
  if (card.uart && offset < internal::kUartRegisters && card.uart->QuickRead(offset, &value)) {
    AfterPortAccess();
    return value;
  }
  return PortInDecoded(port);
}

void PortOut(uint16_t port, uint8_t value) {
  const QuickCard card = g_quick_card;
  const uint16_t offset = static_cast<uint16_t>(port - card.base);
  if (card.uart && offset < internal::kUartRegisters && card.uart->QuickWrite(offset, value)) {
    AfterPortAccess();
    return;
  }
  PortOutDecoded(port, value);
}

size_t PortSendRun(uint16_t base, uint8_t mcr, bool need_cts, const uint8_t* bytes, size_t n) {
  const QuickCard card = g_quick_card;
  if (!card.uart || card.base != base || internal::MasterPic().HasUnmaskedRequest()) return 0;
  const size_t sent = card.uart->QuickSendRun(mcr, need_cts, bytes, n);
  if (sent) internal::g_interrupt_flag = true;
  return sent;
}

namespace internal {

void ForgetUartWindow() {
  g_window = Window{};
  OpenQuickWay();
}

}  // namespace internal

namespace testing {

void StartPortLog() {
  g_log.clear();
  g_logging = true;
  OpenQuickWay();
}

std::vector<PortAccess> TakePortLog() {
  std::vector<PortAccess> log;
  log.swap(g_log);
  return log;
}

void StopPortLog() {
  g_logging = false;
  g_log.clear();
  OpenQuickWay();
}

}  // namespace testing
}  // namespace platform
