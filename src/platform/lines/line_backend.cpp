// The lines behind the COM ports, the UART models on them, and what the idle wait and the
// power-off do with them.
#include "platform/lines/line_backend.h"
#include "platform/lines/loopback_line.h"

#include <algorithm>
#include <csignal>
#include <cstdio>

#include "platform/ascii.h"
#include "platform/devices/pic8259.h"
#include "platform/devices/uart8250.h"
#include "platform/interrupts.h"
#include "platform/machine/seams.h"
#include "platform/process.h"
#include "platform/testing_lines.h"

namespace platform::internal {

namespace {

// Where the PC's COM ports sit and which request line each uses.
struct ComWiring {
  uint16_t base;
  int irq;
};
constexpr ComWiring kComWiring[kComPorts] = {
    {0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}, {0x4220, 3}, {0x4228, 3}, {0x5220, 3}, {0x5228, 3},
};

// The UART holds a plain pointer to the line. Being declared second it is destroyed first, so that
// pointer does not outlive the line.
struct ComPort {
  std::unique_ptr<LineBackend> line;
  Uart8250 uart;
};

ComPort g_ports[kComPorts];
bool g_fossil_resident = false;

// Maps COM1 to index 0 and COM8 to index 7. Any other number gives nullptr, which the functions
// below take as "no such port".
ComPort* PortOf(int com) { return (com >= 1 && com <= kComPorts) ? &g_ports[com - 1] : nullptr; }

void ResetPorts() {
  for (int i = 0; i < kComPorts; ++i) {
    ComPort& p = g_ports[i];
    // Detached first, because Close can call LineChanged, which pumps this UART while its line is
    // going away.
    p.uart.Attach(nullptr);
    if (p.line) p.line->Close();
    p.line.reset();
    p.uart.Reset(kComWiring[i].base, kComWiring[i].irq);
  }
  g_fossil_resident = false;
}

}  // namespace

// The backslash is escaped too, as \x5C, so that a literal "\x41" from the caller cannot be
// mistaken for an escaped byte in the trace.
std::string TraceBytes(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    const uint8_t b = static_cast<uint8_t>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out.push_back(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

// The queue must not be empty, since front() on an empty deque is undefined; test RxEmpty first.
uint8_t LineBackend::RxTake() {
  const uint8_t b = rx_.front();
  rx_.pop_front();
  return b;
}

void LineBackend::Receive(const uint8_t* bytes, size_t n) {
  if (n == 0) return;
  // Marks where the new bytes begin, so the DEL replacement leaves older ones alone: with 3
  // waiting and 2 arriving it starts at index 3.
  const size_t start = rx_.size();
  rx_.insert(rx_.end(), bytes, bytes + n);
  received_count_ += n;
  if (del_as_backspace_)
    std::replace(rx_.begin() + static_cast<std::ptrdiff_t>(start), rx_.end(), ascii::kDel, ascii::kBs);
  // Comes last, so that the UART finds the bytes queued and already translated.
  LineChanged(com_);
}

// Just records and traces the state; a line that must hang up when DTR falls does so in its own
// override, as FdLine does.
void LineBackend::SetModemControl(bool dtr, bool rts) {
  if (dtr != dtr_) Trace("COM" + std::to_string(com_) + (dtr ? " DTR raised" : " DTR dropped"));
  dtr_ = dtr;
  rts_ = rts;
}

// The port keeps ownership; the pointer dies when WireLine or ResetPorts replaces the line.
LineBackend* LineOf(int com) {
  ComPort* p = PortOf(com);
  return p ? p->line.get() : nullptr;
}

// Takes ownership even when com is out of range, in which case the line is destroyed on return. A
// null line leaves the port unwired.
void WireLine(int com, std::unique_ptr<LineBackend> line) {
  ComPort* p = PortOf(com);
  if (!p) return;
  // The UART lets go of the old line before that line is closed and destroyed, and is attached
  // again once the new one is in place.
  p->uart.Attach(nullptr);
  if (p->line) p->line->Close();
  p->line = std::move(line);
  p->uart.Attach(p->line.get());
}

bool FossilResident() { return g_fossil_resident; }
void SetFossilResident(bool resident) {
  // Set before the pumping, so that each UART already runs under the new state.
  g_fossil_resident = resident;
  for (ComPort& p : g_ports) p.uart.Pump();
}

void LineChanged(int com) {
  if (ComPort* p = PortOf(com)) {
    p->uart.Unsettle();
    p->uart.Pump();
  }
}

Uart8250* UartOfCom(int com) {
  ComPort* p = PortOf(com);
  return p ? &p->uart : nullptr;
}

// Compares with each UART's current base, so a rewired port is found at its new address. With COM1
// at 0x3F8, port 0x3FD gives offset 5. When nothing matches, offset is left untouched.
Uart8250* UartAtPort(uint16_t port, int* offset) {
  for (ComPort& p : g_ports) {
    const uint16_t base = p.uart.base();
    if (port >= base && port < base + kUartRegisters) {
      *offset = port - base;
      return &p.uart;
    }
  }
  return nullptr;
}

void BootLines(const MachineSettings& settings) {
  ResetPorts();
  // A caller who goes away must not end the door through SIGPIPE: a write to a closed line is
  // a lost carrier.
  std::signal(SIGPIPE, SIG_IGN);
  // Must follow ResetPorts, which clears the flag.
  SetFossilResident(settings.fossil);
  for (const auto& [com, setting] : settings.com) {
    std::string error;
    // A sysop at the terminal can stop a listen line's wait with Ctrl-C; keys from any other
    // source are left for the door.
    const bool watch_keyboard = settings.keyboard == "terminal";
    std::unique_ptr<LineBackend> line = OpenLine(com, setting, error, watch_keyboard);
    if (!line) {
      std::fprintf(stderr, "DOOR_COM%d: %s\n", com, error.c_str());
      // Closes the lines opened earlier in this loop, so that their callers are hung up and a
      // terminal in raw mode is restored before the halt.
      PowerOffLines();
      Halt(1);
    }
    WireLine(com, std::move(line));
    // A negative value means "not set": with just an IRQ given, the UART keeps its present base,
    // and the other way round.
    if (setting.uart_base >= 0 || setting.uart_irq >= 0) {
      Uart8250* uart = UartOfCom(com);
      uart->Rewire(setting.uart_base >= 0 ? static_cast<uint16_t>(setting.uart_base) : uart->base(),
                   setting.uart_irq >= 0 ? setting.uart_irq : uart->irq());
    }
  }
}

void BootTestLines(bool caller_on_com1, bool fossil) {
  ResetPorts();
  testing::StopPortLog();
  testing::StopFossilLog();
  SetFossilResident(fossil);
  if (caller_on_com1) WireLine(1, MakeLoopbackLine(1));
}

// The lines are closed but stay wired, so LineOf still answers; a later Close finds nothing left
// to do.
void PowerOffLines() {
  for (ComPort& p : g_ports) {
    if (p.line) p.line->Close();
    p.uart.Unsettle();
  }
}

void LinesPoll() {
  for (ComPort& p : g_ports) {
    if (p.line) {
      p.line->Poll();
      p.uart.Unsettle();
      p.uart.Pump();
    }
  }
  // Runs once after all ports were polled, so that requests raised by several lines are served
  // together.
  ServiceInterrupts();
}

void LinesPollAfterWait(const int* quiet_fds, int quiet_count) {
  for (ComPort& p : g_ports) {
    if (!p.line) continue;
    const int fd = p.line->Fd();
    // Set anew for every line: if the wait saw descriptor 5 quiet, the line on 5 gets true and one
    // on 7 gets false. A line without a descriptor gets false and is polled in full.
    p.line->SetHostSeenQuiet(fd >= 0 && std::find(quiet_fds, quiet_fds + quiet_count, fd) != quiet_fds + quiet_count);
  }
  LinesPoll();
  // A line's Poll may return without using the hint, so it is cleared here and cannot suppress a
  // later read.
  for (ComPort& p : g_ports)
    if (p.line) p.line->SetHostSeenQuiet(false);
}

void LinesFlush() {
  for (ComPort& p : g_ports) {
    if (p.line) p.line->Flush();
    p.uart.Unsettle();
  }
}

bool LinesHaveBatch() {
  for (const ComPort& p : g_ports)
    if (p.line && p.line->HasBatch()) return true;
  return false;
}

// Fills fds in COM order with at most max entries and returns how many; closed lines, whose Fd is
// -1, are left out.
int LineFds(int* fds, int max) {
  int n = 0;
  for (ComPort& p : g_ports) {
    if (!p.line || n >= max) continue;
    const int fd = p.line->Fd();
    if (fd >= 0) fds[n++] = fd;
  }
  return n;
}

}  // namespace platform::internal
