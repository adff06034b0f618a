// Seams between the pieces of the virtual PC: console, lines, clock, process and idle.
#pragma once

#include <string>
#include <vector>

#include "platform/interrupts.h"
#include "platform/machine.h"

namespace platform::internal {

// console, presenter and keyboard
void BootConsole(const MachineSettings& settings);
void BootTestConsole(int screen_rows_available);
void ResetConsole();              // the console's state as at power-on (both boots start with it)
void PowerOffConsole();           // restore the terminal, write the dump; idempotent
void RepaintConsole();            // draw the terminal anew after others wrote to it
void VideoBios(Registers& regs);  // INT 10h
void ConsolePoll();               // read what the terminal or the key source has; redraw lazily
void ConsoleReadKeys();           // only the reading part of ConsolePoll
void ConsolePaint();              // only the drawing part: the lines are flushed first
int ConsoleWakeMs();              // ms until the console needs a pass (a held-back draw), or -1
void ConsoleWoke();               // something woke an idle wait: the door now answers it
int ConsoleFd();                  // descriptor to wait on for keys, or -1

// ConsoleReadKeys right after an idle wait that saw nothing on the keyboard's descriptor: a key
// source that is a descriptor is not asked again.
void ConsoleReadKeysAfterWait(bool key_fd_quiet);

void TestPushKeys(const std::string& key_names);
bool TestKeysPending();

// lines, UARTs, PIC and the FOSSIL driver
void BootLines(const MachineSettings& settings);
void BootTestLines(bool caller_on_com1, bool fossil);
void PowerOffLines();              // flush and close every line; idempotent
void FossilCall(Registers& regs);  // INT 14h
void LinesPoll();                  // move bytes between the line backends and the UART models
void LinesFlush();                 // send what the UARTs batched
bool LinesHaveBatch();             // bytes for a caller wait in a line's batch
int LineFds(int* fds, int max);    // descriptors to wait on
// LinesPoll right after an idle wait: a line whose descriptor the wait watched and saw quiet
// (quiet_fds) is not asked again, the wait having just answered for it.
void LinesPollAfterWait(const int* quiet_fds, int quiet_count);

// clock and interrupts
void BootClock(const MachineSettings& settings);
void ResetInterrupts();
extern bool g_interrupt_flag;  // the CPU's interrupt flag (IF)

// idle, screen and process
// The virtual clock's step per idle wait in test mode (0: idle waits really wait).
void SetIdleStepMs(int step_ms);
int IdleStepMs();

// Whether the local screen is the sysop's terminal (run-time error reports then go to stderr too
// when it is not).
bool ScreenIsTerminal();
// Whether standard error is the terminal the local screen is drawn on (the end of the program
// then writes no line there: the sysop sees the closing lines on the screen itself). Kept after
// power-off for that last line.
bool StandardErrorIsScreen();

// Forgets every exit procedure (a fresh test machine).
void ClearExitChain();

// Sets the program's parameters (ParamStr(0) is the program name).
void SetParams(const std::vector<std::string>& params);

}  // namespace platform::internal
