// The machine as a whole: its settings (read from the environment, like a PC emulator's), boot
// and power-off.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The COM ports a line can be wired to: COM1 to COM8.
constexpr int kComPorts = 8;

struct LineSetting {
  std::string kind;  // telnet-listen, tcp-listen, web-listen, telnet-fd, fd, tty, stdio
  std::string host;
  int port = 0;
  int fd = -1;
  std::string device;
  bool utf8 = false;          // ",utf8": the caller sits at an ordinary UTF-8 terminal
  bool auto_profile = false;  // ",auto": the telnet client's terminal type decides
  // ",lock=BPS": the port rate a FOSSIL driver keeps a serial device at (0: the rate the device
  // was at when the door opened it).
  uint32_t lock_bps = 0;
  // ",base=2A0,irq=5": the port's UART card sits at a base address and request line of its own
  // (a board whose configuration names a custom port); -1 keeps the COM port's usual ones.
  int uart_base = -1;
  int uart_irq = -1;
  // ",3wire": a serial device on a cable with only data lines and ground: carrier (with CTS and
  // DSR) is taken as present while the door holds the port; the door's hang-up still drops DTR.
  bool three_wire = false;
  // ",delbs": DEL from the caller is taken as Backspace (many clients send DEL for it).
  bool del_as_backspace = false;
  // ",origin=URL" (web-listen, may be repeated): a web page at another origin (the board's own
  // site) whose WebSocket the line accepts besides its own page's.
  std::vector<std::string> origins{};
};

struct MachineSettings {
  std::map<int, LineSetting> com;  // COM1..COM8 that are wired
  bool fossil = false;
  std::map<char, std::string> drives;      // drive letter (upper case) -> host folder
  std::optional<std::string> clock_start;  // YYYY-MM-DDTHH:MM:SS
  int clock_rate = 1;
  std::string screen = "terminal";  // terminal, none, dump
  std::string screen_dump_file;
  std::string keyboard = "terminal";  // terminal, none, fd
  int keyboard_fd = -1;
  std::string trace_file;
  // DOOR_CONSOLE=unix:PATH[,group=NAME]: the local screen and keyboard served on a Unix socket
  // (empty path: no console socket).
  std::string console_path;
  std::string console_group;
};

// Reads DOOR_* from the environment. On a malformed value: error is set to a message that names
// the variable and the value.
MachineSettings ReadMachineSettings(std::string& error);

void BootMachine(const MachineSettings& settings);  // presenter, keyboard, clock, lines
void PowerOff();  // restores the terminal, closes lines, writes the screen dump; idempotent

// What the machine has, for start-up checks that name the setting a sysop has to make.
bool ComPortWired(int com);         // DOOR_COMn wires a line to COM n
bool UartBaseWired(uint16_t base);  // a wired port's UART sits at this I/O base
bool FossilLoaded();                // a FOSSIL driver is resident (DOOR_FOSSIL=1)
bool DosDriveMapped(char letter);   // DOOR_DRIVES gives the drive a host folder
// The host folder DOOR_DRIVES gives a drive when that folder is not there (or is no folder),
// else "": the refusal then names the folder the sysop has to make or correct.
std::string MissingDriveFolder(char letter);

// A line of the time-stamped trace (DOOR_TRACE), when tracing.
void Trace(const std::string& what);
// Whether the trace is on: text that is only for the trace is built only then.
bool Tracing();
// The door's close, for the trace: its reason and exit code.
void TraceClose(const std::string& reason, int exit_code);

}  // namespace platform
