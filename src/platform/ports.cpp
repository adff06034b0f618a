// The I/O bus of the virtual PC: the UART cards at their bases and the 8259 at 20h/21h; other
// addresses float (read FFh). Every access is a call boundary at which pending interrupts are
// served.
#include "platform/ports.h"

#include <vector>

#include "platform/interrupts.h"
#include "platform/pic8259.h"
#include "platform/testing_lines.h"
#include "platform/uart8250.h"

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
struct Window {
  uint16_t base = 0;
  internal::Uart8250* uart = nullptr;  // nullptr: nothing remembered
};
Window g_window;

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
  if (alone) g_window = {base, uart};
  return uart;
}

// A call boundary after an access: only a request the controller would pass on needs the
// interrupt delivery.
void AfterAccess() {
  if (internal::MasterPic().HasUnmaskedRequest()) ServiceInterrupts();
}

[[gnu::noinline]] uint8_t DecodeIn(uint16_t port) {
  uint8_t value = kFloatingBus;
  int offset = 0;
  if (port == internal::kPicCommandPort || port == internal::kPicDataPort) {
    value = internal::MasterPic().Read(port);
  } else if (internal::Uart8250* uart = UartAt(port, &offset)) {
    value = uart->Read(offset);
  }
  Log(false, port, value);
  AfterAccess();
  return value;
}

[[gnu::noinline]] void DecodeOut(uint16_t port, uint8_t value) {
  Log(true, port, value);
  int offset = 0;
  if (port == internal::kPicCommandPort || port == internal::kPicDataPort) {
    internal::MasterPic().Write(port, value);
  } else if (internal::Uart8250* uart = UartAt(port, &offset)) {
    uart->Write(offset, value);
  }
  AfterAccess();
}

}  // namespace

// The remembered card's registers without the log take the short way; everything else is
// decoded in full.
uint8_t PortIn(uint16_t port) {
  internal::Uart8250* uart = g_window.uart;
  const uint16_t offset = static_cast<uint16_t>(port - g_window.base);
  if (uart && offset < internal::kUartRegisters && !g_logging) {
    const uint8_t value = uart->Read(offset);
    AfterAccess();
    return value;
  }
  return DecodeIn(port);
}

void PortOut(uint16_t port, uint8_t value) {
  internal::Uart8250* uart = g_window.uart;
  const uint16_t offset = static_cast<uint16_t>(port - g_window.base);
  if (uart && offset < internal::kUartRegisters && !g_logging) {
    uart->Write(offset, value);
    AfterAccess();
    return;
  }
  DecodeOut(port, value);
}

namespace internal {

void ForgetUartWindow() { g_window = Window{}; }

}  // namespace internal

namespace testing {

void StartPortLog() {
  g_log.clear();
  g_logging = true;
}

std::vector<PortAccess> TakePortLog() {
  std::vector<PortAccess> log;
  log.swap(g_log);
  return log;
}

void StopPortLog() {
  g_logging = false;
  g_log.clear();
}

}  // namespace testing
}  // namespace platform
