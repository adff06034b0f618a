// Process services of the virtual PC: parameters, environment, program exit and the exit chain.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/pstring.h"

namespace platform {

int ParamCount();
PString ParamStr(int n);  // 0: the program name; beyond ParamCount: empty
PString GetEnv(const char* name);

// Ends the program: runs the exit chain (newest first), then unwinds to RunProgram (or to the
// test harness), which returns the code. Door code never catches what this throws.
[[noreturn]] void Halt(int code);
// The run-time error exit: reports the error number, its meaning and the file on the local
// console, then Halt(code).
[[noreturn]] void RunError(int code, const PString& file = PString());
// Checked I/O: RunError(error, file) unless error is 0.
void CheckIo(int error, const PString& file);
// The text of a DOS or run-time error number ("File not found", "Disk write error" ...).
const char* ErrorMeaning(int code);

// The text with every control byte (below 20h, and 7Fh) shown as '?': for names that come from
// outside (board files, the environment) in messages to the sysop.
PString Showable(const PString& text);
// Writes a message line for the sysop on the local console and, when the local screen is not
// the sysop's terminal (no screen, or a dump file), on standard error too, as UTF-8 with
// control bytes shown as '?'.
void ReportToSysop(const PString& line);

// How the program ended, for the one line that RunProgram writes on standard error at every end
// when standard error is not the local screen's terminal (the journal of a headless door): the
// kind of end ("normal end", "sysop exit", "hang-up", "refused" ...) and, when there is one, the
// message the sysop was shown. The first end noted counts; a close raised while closing
// changes nothing.
void NoteEnd(const char* how, const PString& detail = PString());
// The caller the program serves, named in that line.
void NoteCaller(const PString& name);
// "node N" for the node the command line names (its first parameter), else "".
std::string NodeLabel();

// Procedures run by Halt, RunError and the signal exit, newest first, each once.
void AddExitProc(void (*proc)());

// What Halt throws; only RunProgram and tests catch it.
struct HaltSignal {
  int code;
};

// Runs a whole program on the machine: reads the machine settings from the environment, boots
// the machine, sets the parameters, runs program, powers off on every path and returns the exit
// code. A malformed setting prints a message naming it and returns 1.
int RunProgram(int argc, char** argv, void (*program)());

// Runs program on an already booted machine (tests): sets the parameters, catches Halt and runs
// the exit chain; returns the exit code (0 when program returns).
int RunHalting(const std::vector<std::string>& params, const std::function<void()>& program);

// A process that ends on a signal exits with this plus the signal's number.
constexpr int kSignalExitBase = 128;

// Set by SIGTERM, SIGHUP and SIGINT; the platform checks it at its call boundaries and halts
// with 128 + the signal. The program's own close, when it has set one, runs first (it may end
// the program with a code of its own).
void CheckPendingSignal();
// A pipe that the same signals write a byte on (made at the first call; -1 when it cannot be
// made), so that a wait which has it among its descriptors ends at once on a signal that came
// after the check before it; and the emptying of that pipe once the wait saw it ready.
int SignalWakeFd();
void TakeSignalWakes();
void SetSignalClose(void (*close)(int sig));
extern const int kHangUpSignal;  // SIGHUP
PString SignalName(int sig);     // "SIGTERM", "SIGHUP", "SIGINT", else "signal N"

}  // namespace platform
