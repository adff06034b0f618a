// Hooks of the virtual PC for the tests and benchmarks: a machine with a virtual clock, a keyboard
// queue, the screen in memory and callers on in-process loopback lines. It is also the one door
// through which tests outside the platform see behind its face: the video model's adapter state,
// the presenter's screen text, the line interface with the loopback line and the telnet codec,
// and the seams (a console without a machine, the lines' flush and power-off, the idle step, the
// program's parameters).
// The door kit never includes this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace platform::testing
