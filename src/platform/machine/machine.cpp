// The machine as a whole: its settings from the environment, boot, power-off and the trace.
#include "platform/machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/devices/uart8250.h"
#include "platform/dos_paths.h"
#include "platform/host/console_server.h"
#include "platform/host/presenter.h"
#include "platform/lines/line_backend.h"
#include "platform/machine/seams.h"
#include "platform/machine_settings.h"
#include "platform/process.h"

namespace platform {

namespace {

struct MachineState {
  bool screen_is_terminal = false;
  bool stderr_is_screen = false;
  std::map<int, LineSetting> wired;  // DOOR_COMn as booted
  bool powering_off = false;
  int trace_fd = -1;
};

MachineState& Machine() {
  static MachineState state;
  return state;
}

// Whether the controlling terminal can be opened: the local screen and keys then use it while
// the caller sits on the door's standard input and output.
bool ControllingTerminalUsable() {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Whether a descriptor is the process's controlling terminal itself (a caller on the door's
// standard input and output through an SSH server's terminal, say).
bool IsControllingTerminal(int fd) {
  if (isatty(fd) != 1) return false;
  const pid_t session = tcgetsid(fd);
  return session >= 0 && session == getsid(0);
}

// Whether two descriptors are the same terminal device.
bool SameTerminal(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return a >= 0 && b >= 0 && isatty(a) == 1 && isatty(b) == 1 && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 &&
         sa.st_rdev == sb.st_rdev;
}

// Whether standard error is the terminal the presenter draws on: the door's standard output or,
// with a caller on the standard streams, the controlling terminal.
bool StandardErrorOnScreen() {
  if (SameTerminal(STDERR_FILENO, STDOUT_FILENO)) return true;
  const int tty = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  const bool same = SameTerminal(STDERR_FILENO, tty);
  if (tty >= 0) close(tty);
  return same;
}

void CloseTrace() {
  MachineState& m = Machine();
  if (m.trace_fd >= 0) close(m.trace_fd);
  m.trace_fd = -1;
}

}  // namespace

namespace internal {

bool ScreenIsTerminal() { return Machine().screen_is_terminal; }
bool StandardErrorIsScreen() { return Machine().stderr_is_screen; }

}  // namespace internal

namespace {

// The machine's settings in the environment (DOOR_...), found in one pass over it: they are
// asked for one at a time, some twice, and a getenv for each walked the whole environment again.
class DoorVariables {
 public:
  DoorVariables() {
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
      if (std::strncmp(*entry, kPrefix, kPrefixLength) == 0) found_.push_back(*entry);
  }
  // As getenv: the value of the first entry of that name, or null.
  const char* Get(const char* name) const {
    if (std::strncmp(name, kPrefix, kPrefixLength) != 0) return std::getenv(name);
    const size_t length = std::strlen(name);
    for (const char* entry : found_)
      if (std::strncmp(entry, name, length) == 0 && entry[length] == '=') return entry + length + 1;
    return nullptr;
  }

 private:
  static constexpr const char* kPrefix = "DOOR_";
  static constexpr size_t kPrefixLength = 5;
  std::vector<const char*> found_;
};

}  // namespace

MachineSettings ReadMachineSettings(std::string& error) {
  const DoorVariables door_variables;
  bool caller_on_stdio = false;
  for (int n = 1; n <= kComPorts; ++n) {
    const char* v = door_variables.Get(("DOOR_COM" + std::to_string(n)).c_str());
    if (v && std::string(v).rfind("stdio", 0) == 0) caller_on_stdio = true;
  }
  // A caller on the standard streams leaves the controlling terminal to the sysop, unless the
  // caller's line is that very terminal: the sysop's screen must not be drawn over the caller's,
  // nor the caller's keys taken for the sysop's.
  const bool caller_on_terminal = caller_on_stdio &&
                                  (IsControllingTerminal(STDIN_FILENO) || IsControllingTerminal(STDOUT_FILENO));
  const bool terminal_free = caller_on_stdio && !caller_on_terminal && ControllingTerminalUsable();
  bool screen_tty = caller_on_stdio ? terminal_free : isatty(STDOUT_FILENO) == 1;
  bool key_tty = caller_on_stdio ? terminal_free : isatty(STDIN_FILENO) == 1;
  MachineSettings settings =
      ParseMachineSettings([&door_variables](const char* name) -> const char* { return door_variables.Get(name); },
                           screen_tty, key_tty, error);
  if (error.empty() && !CheckHostSettings(settings, error)) return {};
  const char* console = door_variables.Get("DOOR_CONSOLE");
  if (error.empty() && console && *console) {
    internal::ConsoleSetting setting;
    if (!internal::ParseConsoleSetting(console, setting, error)) return {};
    settings.console_path = setting.path;
    settings.console_group = setting.group;
  }
  return settings;
}

void BootMachine(const MachineSettings& settings) {
  MachineState& m = Machine();
  CloseTrace();
  if (!settings.trace_file.empty()) {
    // Appended to as the sysop's own file: a link at the name is not followed, and a FIFO that
    // nobody reads turns the trace off instead of holding the door.
    m.trace_fd = open(settings.trace_file.c_str(),
                      O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0666);
    if (m.trace_fd >= 0) fcntl(m.trace_fd, F_SETFL, O_APPEND);
    if (m.trace_fd < 0) std::fprintf(stderr, "DOOR_TRACE: cannot open %s\n", settings.trace_file.c_str());
  }
  SetDriveMap(settings.drives);
  internal::SetIdleStepMs(0);
  m.screen_is_terminal = settings.screen == "terminal";
  m.wired = settings.com;
  internal::BootClock(settings);
  Trace("machine boots");
  internal::BootConsole(settings);
  // A terminal that cannot be drawn on (an unknown TERM, say) shows the sysop nothing.
  m.screen_is_terminal = m.screen_is_terminal && internal::PresenterIsDrawing();
  m.stderr_is_screen = m.screen_is_terminal && StandardErrorOnScreen();
  internal::BootLines(settings);
  // The wait for a listen line's caller writes to the terminal that the presenter draws on.
  internal::RepaintConsole();
}

void PowerOff() {
  MachineState& m = Machine();
  // A crash inside power-off (or a signal during it) must not start it again.
  if (m.powering_off) return;
  m.powering_off = true;
  internal::PowerOffLines();
  internal::PowerOffConsole();
  if (m.trace_fd >= 0) Trace("machine powers off");
  CloseTrace();
  m.screen_is_terminal = false;
  m.wired.clear();
  m.powering_off = false;
}

bool ComPortWired(int com) {
  if (com < 1 || com > kComPorts) return false;
  return Machine().wired.count(com) != 0 || internal::LineOf(com) != nullptr;
}

bool UartBaseWired(uint16_t base) {
  for (int com = 1; com <= kComPorts; ++com) {
    const internal::Uart8250* uart = internal::UartOfCom(com);
    if (!ComPortWired(com) || uart == nullptr) continue;
    auto setting = Machine().wired.find(com);
    const int wired_base =
        setting != Machine().wired.end() && setting->second.uart_base >= 0 ? setting->second.uart_base : uart->base();
    if (wired_base == base) return true;
  }
  return false;
}

bool FossilLoaded() { return internal::FossilResident(); }

bool DosDriveMapped(char letter) {
  const char drive = static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter);
  return DriveMap().count(drive) != 0;
}

std::string MissingDriveFolder(char letter) {
  const char drive = static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter);
  const auto found = DriveMap().find(drive);
  if (found == DriveMap().end()) return "";
  struct stat st {};
  if (stat(found->second.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "";
  return found->second;
}

bool Tracing() { return Machine().trace_fd >= 0; }

void TraceClose(const std::string& reason, int exit_code) {
  if (!Tracing()) return;
  Trace("door closes: " + (reason.empty() ? std::string("(no reason)") : reason) + ", exit code " +
        std::to_string(exit_code));
}

void Trace(const std::string& what) {
  MachineState& m = Machine();
  if (m.trace_fd < 0) return;
  CalendarDate d = GetDate();
  TimeOfDay t = GetTime();
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%02d ", d.year, d.month, d.day, t.hour, t.minute,
                t.second, t.hundredths);
  // The node in every line, so that several nodes tracing to one file can be told apart.
  const std::string node = NodeLabel();
  std::string line = stamp + (node.empty() ? std::string() : node + ": ") + what + "\n";
  // One write per line, so the lines of several nodes tracing to one file do not mix.
  if (write(m.trace_fd, line.data(), line.size()) < 0) {
    // A trace that cannot be written is no reason to stop the door.
  }
}

}  // namespace platform
