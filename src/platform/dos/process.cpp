// Process services: parameters, environment, the exit chain, Halt and the run-time error exit,
// and the frame that runs a program on the machine.
#include "platform/process.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/constant_init.h"
#include "platform/cp437.h"
#include "platform/heap.h"
#include "platform/host/console_server.h"
#include "platform/host/presenter.h"
#include "platform/machine.h"
#include "platform/machine/seams.h"

namespace platform {

namespace {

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

// The signal wake-up pipe's ends (see SignalWakeFd).
volatile std::sig_atomic_t signal_wake_write = -1;
int signal_wake_read = -1;

void OnTerminationSignal(int sig) {
  pending_signal = sig;
  const int fd = signal_wake_write;
  if (fd >= 0) {
    const int saved_errno = errno;
    [[maybe_unused]] const ssize_t n = write(fd, "s", 1);  // a full pipe already wakes the wait
    errno = saved_errno;
  }
}

// What the journal line at the program's end says: how it ended, the caller, and the last
// message the sysop was shown (the reason of an end that noted none of its own).
struct EndNote {
  bool noted = false;
  std::string how;
  std::string detail;
  std::string caller;
  std::string last_report;
};
YAK_CONSTINIT EndNote end_note;

void (*signal_close)(int sig) = nullptr;
bool in_signal_close = false;

void InstallTerminationSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnTerminationSignal;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a blocking wait returns with EINTR so that the flag is seen at once.
  sa.sa_flags = 0;
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaction(sig, &sa, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // A caller who drops the line must not kill the door with SIGPIPE; the write reports it.
  sigaction(SIGPIPE, &ignore, nullptr);
  // A file that reaches the size limit must fail its write (a disk write error the door
  // handles), not kill the door.
  sigaction(SIGXFSZ, &ignore, nullptr);
}

// The sysop's terminal is given back whatever ends the process. Faults, an abort and every
// other signal whose default action ends the process: the terminal is restored in the handler,
// and the signal then takes its default course, so the process dies of it as it would have.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
struct sigaction saved_fault_actions[std::size(kFaultSignals)];

// The door's standard input as found, when it is a terminal: a caller on the door's own terminal
// (DOOR_COMn=stdio) has it in raw mode while the call lasts.
struct StdinModes {
  bool saved = false;
  termios modes{};
};
StdinModes stdin_modes;

void NoteStdinModes() {
  stdin_modes.saved = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &stdin_modes.modes) == 0;
}

void RestoreTerminals() {
  internal::RestorePresenterFromSignal();
  internal::RemoveConsoleSocketFromSignal();
  if (stdin_modes.saved) tcsetattr(STDIN_FILENO, TCSANOW, &stdin_modes.modes);
}

void DieOfSignal(int sig) {
  RestoreTerminals();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

void OnFaultSignal(int sig, siginfo_t* info, void*) {
  // Sent by someone (kill, raise): nothing would happen again on return, so it is raised anew.
  if (info == nullptr || info->si_code <= 0) {
    DieOfSignal(sig);
    return;
  }
  // A real fault happens again when the handler returns and then meets the previous handler
  // (the default action, or a sanitizer's report).
  RestoreTerminals();
  for (size_t i = 0; i < std::size(kFaultSignals); ++i) {
    if (kFaultSignals[i] == sig) sigaction(sig, &saved_fault_actions[i], nullptr);
  }
}

void OnFatalSignal(int sig) { DieOfSignal(sig); }

// Signals that end a process by default and that the door does not otherwise handle.
void InstallFatalSignals() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;
  sa.sa_sigaction = OnFaultSignal;
  for (size_t i = 0; i < std::size(kFaultSignals); ++i) sigaction(kFaultSignals[i], &sa, &saved_fault_actions[i]);
  struct sigaction fatal {};
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_NODEFER;
  fatal.sa_handler = OnFatalSignal;
  for (int sig : {SIGABRT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGSYS,
                  SIGTRAP, SIGXCPU})
    sigaction(sig, &fatal, nullptr);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaction(sig, &fatal, nullptr);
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
  InstallFatalSignals();
}

}  // namespace

namespace internal {

void ClearExitChain() {
  ExitChain().clear();
  end_note = EndNote{};
  pending_signal = 0;
  signal_close = nullptr;
  in_signal_close = false;
}

void SetParams(const std::vector<std::string>& params) {
  Params() = params;
  if (Params().empty()) Params().push_back(kTestProgramName);
}

}  // namespace internal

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
    // clang-format off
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
      // clang-format on
  }
}

namespace {

std::string ShowableText(std::string text) {
  for (char& c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < ' ' || byte == ascii::kDel) c = '?';
  }
  return text;
}

// The line on standard error, when the sysop does not see the local screen on a terminal.
void ReportOnStandardError(const std::string& line) {
  if (internal::ScreenIsTerminal()) return;
  const std::string text = cp437::ToUtf8(ShowableText(line)) + "\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

// A message line as the journal line quotes it: without the square bullet, the spaces around
// it and a full stop at its end.
std::string QuotedLine(const std::string& line) {
  std::string text = ShowableText(line);
  if (!text.empty() && static_cast<uint8_t>(text[0]) == 0xFE) text.erase(0, 1);
  text.erase(0, text.find_first_not_of(' '));
  const size_t last = text.find_last_not_of(' ');
  text.erase(last == std::string::npos ? 0 : last + 1);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// The line at the end: "yakrank: node 1, caller Ann: time used up (Usertime expired), exit code 0".
void WriteEndLine(const char* program, int code) {
  if (internal::StandardErrorIsScreen()) return;
  std::string how = end_note.how;
  std::string detail = end_note.detail;
  if (!end_note.noted) {
    how = code == 0 ? "normal end" : end_note.last_report.empty() ? "ended" : "refused";
    detail = code == 0 ? "" : end_note.last_report;
  }
  std::string name = program;
  name.erase(0, name.find_last_of('/') + 1);
  std::string line = name + ": ";
  const std::string node = NodeLabel();
  if (!node.empty()) line += node + (end_note.caller.empty() ? ": " : ", ");
  if (!end_note.caller.empty()) line += "caller " + end_note.caller + ": ";
  line += how;
  std::string plain = detail;
  for (char& c : plain) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!detail.empty() && plain != how) line += " (" + detail + ")";
  line += ", exit code " + std::to_string(code);
  std::fputs((cp437::ToUtf8(line) + "\n").c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

PString Showable(const PString& text) { return PString(ShowableText(text.Str())); }

void ReportToSysop(const PString& line) {
  WriteLn(line);
  ReportOnStandardError(line.Str());
  const std::string quoted = QuotedLine(line.Str());
  // The refusals begin with the same first line; the one after it says why.
  if (!quoted.empty() && (end_note.last_report.empty() || end_note.last_report == "BBS closed with errors"))
    end_note.last_report = quoted;
}

void NoteEnd(const char* how, const PString& detail) {
  if (end_note.noted) return;
  end_note.noted = true;
  end_note.how = how;
  end_note.detail = QuotedLine(detail.Str());
}

void NoteCaller(const PString& name) {
  std::string caller = ShowableText(name.Str());
  caller.erase(caller.find_last_not_of(' ') + 1);
  end_note.caller = caller;
}

std::string NodeLabel() {
  const std::string first = ParamStr(1).Str();
  if (first.empty() || first.size() > 3 || first.find_first_not_of("0123456789") != std::string::npos) return "";
  return "node " + std::to_string(std::stoi(first));
}

void RunError(int code, const PString& file) {
  static bool reporting = false;  // the report itself is being written
  std::string report = "Runtime error " + std::to_string(code) + ": " + ErrorMeaning(code);
  if (!file.Empty()) report += " (" + file.Str() + ")";
  report = ShowableText(report);
  // A failure while the report itself is written must not loop.
  if (!reporting) {
    struct Reporting {
      Reporting() { reporting = true; }
      ~Reporting() { reporting = false; }
    } guard;
    if (WhereX() != 1) WriteLn();
    WriteLn(PString(report));
  }
  ReportOnStandardError(report);
  NoteEnd("run-time error", PString(report));
  TraceClose(report, code);
  Halt(code);
}

void CheckIo(int error, const PString& file) {
  if (error != 0) RunError(error, file);
}

const int kHangUpSignal = SIGHUP;

void SetSignalClose(void (*close)(int sig)) { signal_close = close; }

PString SignalName(int sig) {
  switch (sig) {
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return PString("signal ") + PString(std::to_string(sig));
  }
}

int SignalWakeFd() {
  if (signal_wake_read < 0) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    signal_wake_read = fds[0];
    signal_wake_write = fds[1];
  }
  return signal_wake_read;
}

void TakeSignalWakes() {
  char bytes[64];
  while (signal_wake_read >= 0 && read(signal_wake_read, bytes, sizeof bytes) > 0) {
  }
}

void CheckPendingSignal() {
  int sig = pending_signal;
  if (sig == 0) return;
  pending_signal = 0;
  Trace("signal " + std::to_string(sig) + ": halting");
  // The program's own close runs once; a second signal during it ends the program at once.
  if (signal_close && !in_signal_close) {
    in_signal_close = true;
    // A hang-up is looked at with the line as it is now: the caller may be gone.
    if (sig == SIGHUP) internal::LinesPoll();
    struct Closing {
      ~Closing() { in_signal_close = false; }
    } closing;
    signal_close(sig);
  }
  NoteEnd("signal", SignalName(sig));
  Halt(kSignalExitBase + sig);
}

int RunProgram(int argc, char** argv, void (*program)()) {
  const char* name = argc > 0 && argv[0] ? argv[0] : kTestProgramName;
  std::vector<std::string> params;
  params.reserve(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) params.emplace_back(argv[i] ? argv[i] : "");
  internal::SetParams(params);
  end_note = EndNote{};
  std::string error;
  MachineSettings settings = ReadMachineSettings(error);
  if (!error.empty()) {
    std::fprintf(stderr, "%s: %s\n", name, error.c_str());
    // No screen was set up: a sysop at a terminal has just read the message there.
    if (isatty(STDERR_FILENO) != 1) {
      NoteEnd("refused", PString(error));
      WriteEndLine(name, kBadSettingsCode);
    }
    return kBadSettingsCode;
  }
  NoteStdinModes();
  InstallSafetyNets();
  InstallTerminationSignals();
  int code = 0;
  try {
    BootMachine(settings);
    CheckPendingSignal();
    program();
    // What Halt(0) does, without the throw to come back here: an exception's unwinding is most
    // of a normal end's time. An exit procedure that halts is caught below.
    RunExitChain();
  } catch (const HaltSignal& halt) {
    code = halt.code;
  } catch (const std::exception& e) {
    RunExitChainQuietly();
    PowerOff();
    std::fprintf(stderr, "%s: unexpected failure: %s\n", name, e.what());
    NoteEnd("run-time error", PString(std::string("unexpected failure: ") + e.what()));
    code = kUnexpectedFailureCode;
  } catch (...) {
    RunExitChainQuietly();
    PowerOff();
    std::fprintf(stderr, "%s: unexpected failure\n", name);
    NoteEnd("run-time error", "unexpected failure");
    code = kUnexpectedFailureCode;
  }
  PowerOff();
  WriteEndLine(name, code);
  signal_close = nullptr;
  // The door's heap goes with the program, whatever it still held.
  ResetHeap();
  return code;
}

int RunHalting(const std::vector<std::string>& params, const std::function<void()>& program) {
  std::vector<std::string> all{kTestProgramName};
  all.insert(all.end(), params.begin(), params.end());
  internal::SetParams(all);
  try {
    program();
    RunExitChain();  // as Halt(0), without the throw
    return 0;
  } catch (const HaltSignal& halt) {
    return halt.code;
  } catch (...) {
    // Whatever escaped still releases what the program held.
    RunExitChainQuietly();
    throw;
  }
}

}  // namespace platform
