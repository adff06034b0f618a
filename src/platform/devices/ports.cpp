// The I/O bus of the virtual PC: the UART cards at their bases and the 8259 at 20h/21h; other
// addresses float (read FFh). Every access is a call boundary at which pending interrupts are
// served.
#include "platform/ports.h"

#include <vector>

#include "platform/testing_lines.h"

namespace platform {

namespace {
constexpr uint8_t kFloatingBus = 0xFF;
bool g_logging = false;
std::vector<testing::PortAccess> g_log;

void Log(bool out, uint16_t port, uint8_t value) {
  if (g_logging) g_log.push_back({out, port, value, InterruptsEnabled()});
}

// The card a driver talks to, remembered until the wiring changes: a driver sending a byte
// touches the same four registers of one card again and again. A card is remembered only when
// every address of its window answers to it alone.
using Window = internal::QuickCard;  // uart nullptr: nothing remembered
Window g_window;

// The short way is open to the remembered card only while no access is logged.
void OpenQuickWay() { internal::g_quick_card = g_logging ? Window{} : g_window; }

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

}  // namespace

namespace internal {

QuickCard g_quick_card;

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
