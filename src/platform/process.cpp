// Process services: parameters, environment, the exit chain, Halt and the run-time error exit,
// and the frame that runs a program on the machine.
#include "platform/process.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/console.h"
#include "platform/dos_paths.h"
#include "platform/heap.h"
#include "platform/internal.h"
#include "platform/machine.h"

namespace platform {

namespace {

constexpr int kSignalExitBase = 128;
constexpr int kUnexpectedFailureCode = 255;
constexpr int kBadSettingsCode = 1;
const char* const kTestProgramName = "yakrank";

std::vector<std::string>& Params() {
  static std::vector<std::string> params{kTestProgramName};
  return params;
}

std::vector<void (*)()>& ExitChain() {
  static std::vector<void (*)()> chain;
  return chain;
}

volatile std::sig_atomic_t pending_signal = 0;

// Newest first, each procedure once; a procedure that halts itself lets the rest run in its
// own Halt.
void RunExitChain() {
  auto& chain = ExitChain();
  while (!chain.empty()) {
    void (*proc)() = chain.back();
    chain.pop_back();
    proc();
  }
}

// After an unexpected failure: release what the program held; a procedure that halts changes
// nothing about the failure.
void RunExitChainQuietly() {
  try {
    RunExitChain();
  } catch (const HaltSignal&) {
  }
}

void OnTerminationSignal(int sig) { pending_signal = sig; }

void InstallTerminationSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnTerminationSignal;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a blocking wait returns with EINTR so that the flag is seen at once.
  sa.sa_flags = 0;
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaction(sig, &sa, nullptr);
  // A caller who drops the line must not kill the door with SIGPIPE; the write reports it.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

// The last nets under a crash: the sysop's terminal is given back whatever happens.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
struct sigaction saved_crash_actions[sizeof(kCrashSignals) / sizeof(kCrashSignals[0])];

void OnCrashSignal(int sig) {
  internal::PowerOffConsole();
  for (size_t i = 0; i < std::size(kCrashSignals); ++i) {
    if (kCrashSignals[i] == sig) sigaction(sig, &saved_crash_actions[i], nullptr);
  }
  // A fault happens again when the handler returns and then meets the previous handler; an
  // abort has to be raised again.
  if (sig == SIGABRT) raise(sig);
}

void OnTerminate() {
  PowerOff();
  std::fputs("yakrank: unexpected failure\n", stderr);
  std::abort();
}

void PowerOffAtExit() { PowerOff(); }

void InstallSafetyNets() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::set_terminate(OnTerminate);
  std::atexit(PowerOffAtExit);
  struct sigaction sa {};
  sa.sa_handler = OnCrashSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_NODEFER;
  for (size_t i = 0; i < std::size(kCrashSignals); ++i) sigaction(kCrashSignals[i], &sa, &saved_crash_actions[i]);
}

}  // namespace

namespace core {

void ClearExitChain() {
  ExitChain().clear();
  pending_signal = 0;
}

void SetParams(const std::vector<std::string>& params) {
  Params() = params;
  if (Params().empty()) Params().push_back(kTestProgramName);
}

}  // namespace core

int ParamCount() { return static_cast<int>(Params().size()) - 1; }

PString ParamStr(int n) {
  if (n < 0 || n > ParamCount()) return PString();
  return PString(Params()[static_cast<size_t>(n)]);
}

PString GetEnv(const char* name) {
  const char* value = name ? std::getenv(name) : nullptr;
  return value ? PString(value) : PString();
}

void AddExitProc(void (*proc)()) {
  if (proc) ExitChain().push_back(proc);
}

void Halt(int code) {
  RunExitChain();
  throw HaltSignal{code};
}

const char* ErrorMeaning(int code) {
  switch (code) {
    case 1: return "Invalid function number";
    case 2: return "File not found";
    case 3: return "Path not found";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 6: return "Invalid file handle";
    case 12: return "Invalid file access code";
    case 15: return "Invalid drive number";
    case 16: return "Cannot remove current directory";
    case 17: return "Cannot rename across drives";
    case 18: return "No more files";
    case 100: return "Disk read error";
    case 101: return "Disk write error";
    case 102: return "File not assigned";
    case 103: return "File not open";
    case 104: return "File not open for input";
    case 105: return "File not open for output";
    case 106: return "Invalid numeric format";
    case 150: return "Disk is write-protected";
    case 152: return "Drive not ready";
    case 200: return "Division by zero";
    case 201: return "Range check error";
    case 202: return "Stack overflow error";
    case 203: return "Heap overflow error";
    case 204: return "Invalid pointer operation";
    case 205: return "Floating point overflow";
    case 206: return "Floating point underflow";
    case 207: return "Invalid floating point operation";
    default: return "Unknown error";
  }
}

void RunError(int code, const PString& file) {
  static bool reporting = false;  // the report itself is being written
  std::string report = "Runtime error " + std::to_string(code) + ": " + ErrorMeaning(code);
  if (!file.Empty()) report += " (" + file.Str() + ")";
  // A failure while the report itself is written must not loop.
  if (!reporting) {
    struct Reporting {
      Reporting() { reporting = true; }
      ~Reporting() { reporting = false; }
    } guard;
    if (WhereX() != 1) WriteLn();
    WriteLn(PString(report));
  }
  if (!core::ScreenIsTerminal()) std::fprintf(stderr, "%s\n", report.c_str());
  Halt(code);
}

void CheckIo(int error, const PString& file) {
  if (error != 0) RunError(error, file);
}

void CheckPendingSignal() {
  int sig = pending_signal;
  if (sig == 0) return;
  pending_signal = 0;
  Trace("signal " + std::to_string(sig) + ": halting");
  Halt(kSignalExitBase + sig);
}

int RunProgram(int argc, char** argv, void (*program)()) {
  const char* name = argc > 0 && argv[0] ? argv[0] : kTestProgramName;
  std::string error;
  MachineSettings settings = ReadMachineSettings(error);
  if (!error.empty()) {
    std::fprintf(stderr, "%s: %s\n", name, error.c_str());
    return kBadSettingsCode;
  }
  std::vector<std::string> params;
  for (int i = 0; i < argc; ++i) params.emplace_back(argv[i] ? argv[i] : "");
  core::SetParams(params);
  InstallSafetyNets();
  InstallTerminationSignals();
  int code = 0;
  try {
    BootMachine(settings);
    CheckPendingSignal();
    program();
    Halt(0);
  } catch (const HaltSignal& halt) {
    code = halt.code;
  } catch (const std::exception& e) {
    RunExitChainQuietly();
    PowerOff();
    std::fprintf(stderr, "%s: unexpected failure: %s\n", name, e.what());
    code = kUnexpectedFailureCode;
  } catch (...) {
    RunExitChainQuietly();
    PowerOff();
    std::fprintf(stderr, "%s: unexpected failure\n", name);
    code = kUnexpectedFailureCode;
  }
  PowerOff();
  // The door's heap goes with the program, whatever it still held.
  ResetHeap();
  return code;
}

int RunHalting(const std::vector<std::string>& params, const std::function<void()>& program) {
  std::vector<std::string> all{kTestProgramName};
  all.insert(all.end(), params.begin(), params.end());
  core::SetParams(all);
  try {
    program();
    Halt(0);
  } catch (const HaltSignal& halt) {
    return halt.code;
  } catch (...) {
    // Whatever escaped still releases what the program held.
    RunExitChainQuietly();
    throw;
  }
}

}  // namespace platform
