// Hooks of the virtual PC for the tests and benchmarks: a machine with a virtual clock, a keyboard
// queue, the screen in memory and callers on in-process loopback lines. It is also the one door
// through which tests outside the platform see behind its face: the names at its end hand out
// the video model's adapter state, the presenter's screen text, the line interface with the
// loopback line and the telnet codec, the seams (a console without a machine, the lines' flush
// and power-off, the idle step, the program's parameters) and the 8250's and 8259's register
// names, all in platform::testing; the machine's own namespace is not named outside it.
// The door kit never includes this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/devices/pic8259.h"
#include "platform/devices/uart8250.h"
#include "platform/devices/video_model.h"
#include "platform/host/presenter.h"
#include "platform/lines/line_backend.h"
#include "platform/lines/loopback_line.h"
#include "platform/lines/telnet_codec.h"
#include "platform/machine/seams.h"

namespace platform::testing {

struct TestMachineConfig {
  std::string clock_start = "2026-12-22T10:00:00";
  // Each idle wait moves the virtual clock on by this much instead of sleeping.
  int idle_step_ms = 50;
  bool caller_on_com1 = true;  // a loopback caller wired to COM1
  bool fossil = false;         // a FOSSIL driver resident for the wired ports
  int screen_rows_available = 50;
};

// Powers off whatever runs, then boots a fresh machine: clock, screen in memory (no terminal),
// empty keyboard queue, heap, vectors, files' mode, lines.
void BootTestMachine(const TestMachineConfig& config = {});

// Local keys, in the DOOR_KEYBOARD=fd:N syntax: "abc{F1}{Alt-X}{Enter}".
void PushKeys(const std::string& key_names);
// Local keys as the BIOS reports them (an ASCII byte, or 0 and a scan code), for tests that have
// thousands of them.
void PushKeyCodes(const std::vector<uint8_t>& codes);
bool KeysPending();

// The local screen as text (code page 437 bytes), one string of 80 characters per row.
std::string ScreenRow(int row);  // 1-based screen row
uint8_t ScreenChar(int x, int y);
uint8_t ScreenAttr(int x, int y);
int CursorX();  // screen column of the cursor
int CursorY();  // screen row of the cursor

// The caller on the loopback line wired to COM n.
void CallerType(int com, const std::string& bytes);  // bytes the caller sends
std::string CallerReceived(int com);                 // bytes the caller got since the last call
void CallerHangUp(int com);                          // carrier drops
void CallerSetRing(int com, bool ringing);
void CallerSetCts(int com, bool cts);
bool CallerDtr(int com);     // the door's DTR as the caller's modem sees it
int CallerHangUps(int com);  // times the door dropped DTR

// The machine's own pieces that tests and benchmarks drive.
// The video adapter's state and the presenter's screen.
using internal::CursorVisible;
using internal::ScreenText;
using internal::VideoState;
// A console without a machine.
using internal::BootTestConsole;
using internal::PowerOffConsole;
// The lines: the interface, the loopback line, a line over descriptors, the telnet codec.
using internal::kTransmitBacklogBytes;
using internal::LinesFlush;
using internal::LoopbackLine;
using internal::MakeFdLine;
using internal::PowerOffLines;
using internal::TelnetCodec;
using internal::WireLine;
// The idle step and the program's parameters.
using internal::IdleStepMs;
using internal::SetIdleStepMs;
using internal::SetParams;
// The 8250's registers and bits.
using internal::kIerReceivedData;
using internal::kIirNoInterrupt;
using internal::kLcrDlab;
using internal::kLsrDataReady;
using internal::kLsrThrEmpty;
using internal::kLsrTransmitterEmpty;
using internal::kMcrDtr;
using internal::kMcrOut2;
using internal::kMcrRts;
using internal::kMsrCts;
using internal::kMsrDcd;
using internal::kMsrDeltaCts;
using internal::kMsrDeltaDcd;
using internal::kMsrDsr;
using internal::kMsrRi;
using internal::kMsrTrailingRi;
using internal::kUartIer;
using internal::kUartIirFcr;
using internal::kUartLcr;
using internal::kUartLsr;
using internal::kUartMcr;
using internal::kUartMsr;
using internal::kUartRbrThr;
using internal::kUartRegisters;
using internal::kUartScr;
// The 8259's ports, command words and boot mask.
using internal::kPicBootMask;
using internal::kPicCommandPort;
using internal::kPicDataPort;
using internal::kPicNonSpecificEoi;
using internal::kPicOcw3Bit;
using internal::kPicOcw3ReadIsr;
using internal::kPicOcw3ReadRegister;
using internal::kPicSpecificEoi;
using internal::kPicVectorBase;

}  // namespace platform::testing
