// The parsers of the machine settings: every DOOR_* variable, each malformed value reported with
// the variable's name.
#include "platform/machine_settings.h"

#include <fcntl.h>

#include <cctype>
#include <cstdlib>

#include "platform/files.h"

namespace platform {

namespace {

// An I/O port address in hexadecimal, 1 to FFFFh.
bool ParseHexPort(const std::string& text, long& value) {
  // At most four digits means the value cannot pass FFFFh. "3F8" and "03f8" both give 3F8h, while
  // "0x3F8" is already too long.
  if (text.empty() || text.size() > 4) return false;
  long v = 0;
  for (char c : text) {
    // The cast matters because isdigit is undefined for a negative char, which a byte above 7Fh
    // can be.
    int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                            : -1;
    if (digit < 0) return false;
    v = v * 16 + digit;
  }
  if (v == 0) return false;
  value = v;
  return true;
}

// Reads plain decimal digits only, so a sign, a space or an empty text fails. Both bounds are
// inclusive, and value is written only on success.
bool ParseInt(const std::string& text, long min, long max, long& value) {
  // The length limit keeps v at or below 999999999999, which a 64-bit long holds, so the range can
  // be checked once after the loop.
  if (text.empty() || text.size() > 12) return false;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < min || v > max) return false;
  value = v;
  return true;
}

// Quotes the whole setting, not just the part that failed, so callers pass the full value they
// were given.
std::string Malformed(const std::string& variable, const std::string& value, const std::string& expected) {
  return variable + ": malformed value \"" + value + "\" (expected " + expected + ")";
}

// A web page's origin as a browser sends it: http:// or https://, a host, perhaps a port, no path.
bool IsWebOrigin(const std::string& text) {
  const size_t scheme = text.find("://");
  if (scheme == std::string::npos) return false;
  const std::string name = text.substr(0, scheme);
  const std::string rest = text.substr(scheme + 3);
  if ((name != "http" && name != "https") || rest.empty()) return false;
  for (char c : rest) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':' && c != '[' && c != ']')
      return false;
  }
  return true;
}

constexpr int kHighestPort = 65535;
// 1048576, which fits an int, so narrowing a parsed descriptor from long loses nothing.
constexpr int kHighestFd = 1 << 20;
constexpr int kHighestClockRate = 1000000;
constexpr int kHighestLockedRate = 115200;

// What a line setting may be, for the message about a malformed one.
constexpr char kLineSettingForms[] =
    "telnet-listen:HOST:PORT, tcp-listen:HOST:PORT, web-listen:HOST:PORT, telnet-fd:N, fd:N, tty:DEVICE or "
    "stdio, "
    "optionally followed by ,utf8 or ,auto (the caller's terminal), ,lock=BPS (a FOSSIL "
    "driver's locked port rate), ,base=HEX,irq=N (a UART card at its own address, IRQ 0-7), "
    ",3wire (a tty: cable without a carrier line), ,delbs (DEL as Backspace) and, on web-listen, "
    ",origin=URL (another web page that may open the line's WebSocket)";

// One option after the line's address (",utf8", ",lock=BPS", ...); false when it is none.
bool ApplyLineOption(const std::string& option, LineSetting& line) {
  long number = 0;
  if (option == "utf8") {
    line.utf8 = true;
  } else if (option == "auto") {
    line.auto_profile = true;
  } else if (option == "3wire") {
    line.three_wire = true;
  } else if (option == "delbs") {
    // rfind with position 0 can match only at the start, which makes it a prefix test. A known
    // prefix with a bad argument, such as "lock=49", makes its condition false, matches no later
    // branch and ends in the final false.
    line.del_as_backspace = true;
  } else if (option.rfind("lock=", 0) == 0 && ParseInt(option.substr(5), 50, kHighestLockedRate, number)) {
    line.lock_bps = static_cast<uint32_t>(number);
  } else if (option.rfind("base=", 0) == 0 && ParseHexPort(option.substr(5), number)) {
    line.uart_base = static_cast<int>(number);
  } else if (option.rfind("irq=", 0) == 0 && ParseInt(option.substr(4), 0, 7, number)) {
    line.uart_irq = static_cast<int>(number);
  } else if (option.rfind("origin=", 0) == 0 && IsWebOrigin(option.substr(7))) {
    // Origins accumulate, whereas a repeated lock=, base= or irq= overwrites the earlier number.
    line.origins.push_back(option.substr(7));
  } else {
    return false;
  }
  return true;
}

// The comma-separated options, each in turn (an empty one is malformed too).
bool ApplyLineOptions(const std::string& options, LineSetting& line) {
  size_t start = 0;
  for (;;) {
    // For "utf8,lock=19200" the first pass finds the comma at 4 and takes "utf8". The second
    // starts at 5, finds no comma and takes the rest. Options applied before a failure stay in
    // line, so the caller passes a scratch object.
    const size_t end = options.find(',', start);
    const std::string option = options.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!ApplyLineOption(option, line)) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

// HOST:PORT of a listening line; the host may be an IPv6 address in brackets.
bool ParseListenAddress(const std::string& address, LineSetting& line) {
  // The last colon separates the port, since an IPv6 host has colons of its own. "[::1]:2323"
  // splits at index 5 into "[::1]" and "2323", and the brackets are then removed to leave "::1".
  const size_t last = address.rfind(':');
  if (last == std::string::npos || last == 0) return false;
  std::string host = address.substr(0, last);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  long number = 0;
  // The empty check comes after the brackets are removed, so "[]:23" is refused too. Port 0 is out
  // of range.
  if (host.empty() || !ParseInt(address.substr(last + 1), 1, kHighestPort, number)) return false;
  line.host = host;
  line.port = static_cast<int>(number);
  return true;
}

// KIND or KIND:ARGUMENTS, the part before the options.
bool ParseLineAddress(const std::string& body, LineSetting& line) {
  // Only the first colon ends the kind, so the later colons of an address or a device path stay in
  // the arguments. Without a colon, substr(0, npos) takes the whole body as the kind.
  const size_t colon = body.find(':');
  const bool has_args = colon != std::string::npos;
  const std::string kind = body.substr(0, colon);
  const std::string args = has_args ? body.substr(colon + 1) : std::string();
  line.kind = kind;
  if (kind == "telnet-listen" || kind == "tcp-listen" || kind == "web-listen")
    return has_args && ParseListenAddress(args, line);
  if (kind == "telnet-fd" || kind == "fd") {
    long number = 0;
    if (!has_args || !ParseInt(args, 0, kHighestFd, number)) return false;
    line.fd = static_cast<int>(number);
    return true;
  }
  if (kind == "tty") {
    if (!has_args || args.empty()) return false;
    line.device = args;
    return true;
  }
  // Even a bare "stdio:" counts as having arguments and is refused.
  if (kind == "stdio") return !has_args;
  return false;
}

}  // namespace

// Everything is parsed into a local LineSetting and copied to line only at the end, so a failed
// call leaves the caller's line as it was.
bool ParseLineSetting(const std::string& variable, const std::string& value, LineSetting& line, std::string& error) {
  LineSetting result;
  const size_t comma = value.find(',');
  // Options are everything after the first comma, the address everything before it. The rules that
  // tie an option to a kind have to wait until both parts are parsed.
  bool ok = comma == std::string::npos || ApplyLineOptions(value.substr(comma + 1), result);
  ok = ok && ParseLineAddress(value.substr(0, comma), result);
  // A browser's origin means something only on a web line.
  if (!result.origins.empty() && result.kind != "web-listen") ok = false;
  if (!ok) {
    error = Malformed(variable, value, kLineSettingForms);
    return false;
  }
  // Here each part is well formed and only the combination is wrong, so the message explains that
  // instead of listing the accepted forms.
  if (result.three_wire && result.kind != "tty") {
    error = variable + ": \"" + value + "\": ,3wire is for a serial device (tty:DEVICE); other lines have no cable";
    return false;
  }
  line = result;
  return true;
}

// Turns "c=/srv/bbs/;D=/mnt/cd" into C with /srv/bbs and D with /mnt/cd. The caller's map is
// replaced as a whole on success and untouched on failure; an empty value gives an empty map.
bool ParseDriveMap(const std::string& value, std::map<char, std::string>& drives, std::string& error) {
  std::map<char, std::string> result;
  size_t start = 0;
  // start may equal the size after a trailing ';', as in "C=/a;" where it becomes 5. substr still
  // allows that position and yields an empty entry, which is skipped.
  while (start <= value.size()) {
    size_t end = value.find(';', start);
    std::string entry = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!entry.empty()) {
      // Three characters are the letter, '=' and at least one of the folder. The size test comes
      // first so that the index accesses are valid.
      bool ok = entry.size() >= 3 && std::isalpha(static_cast<unsigned char>(entry[0])) && entry[1] == '=';
      // The letter is made upper case before the duplicate test, so "c=/a;C=/b" is refused.
      char letter = ok ? static_cast<char>(std::toupper(static_cast<unsigned char>(entry[0]))) : '\0';
      if (!ok || result.count(letter)) {
        error = Malformed("DOOR_DRIVES", value, "LETTER=FOLDER entries separated by ';', each letter once");
        return false;
      }
      std::string folder = entry.substr(2);
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      result[letter] = folder;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  drives = result;
  return true;
}

bool ParseClockStart(const std::string& text, ClockStart& start) {
  // YYYY-MM-DDTHH:MM:SS, every digit in its place.
  static constexpr char kPattern[] = "dddd-dd-ddTdd:dd:dd";
  // The sizeof counts the closing NUL, hence the minus one: 19 characters. Equal lengths also keep
  // the index into kPattern in range below.
  if (text.size() != sizeof(kPattern) - 1) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (kPattern[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != kPattern[i]) return false;
  }
  // The pattern check has already proved these positions to be digits, so atoi meets no sign or
  // blank and at most four digits.
  auto num = [&](size_t pos, size_t len) { return std::atoi(text.substr(pos, len).c_str()); };
  ClockStart s{num(0, 4), num(5, 2), num(8, 2), num(11, 2), num(14, 2), num(17, 2)};
  static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be checked before it indexes kDaysInMonth. DOS dates begin in 1980.
  if (s.year < 1980 || s.month < 1 || s.month > 12) return false;
  // 2000 is a leap year and 2100 is not, so 2100-02-29 fails against 28 days.
  bool leap = (s.year % 4 == 0 && s.year % 100 != 0) || s.year % 400 == 0;
  int days = kDaysInMonth[s.month - 1] + (s.month == 2 && leap ? 1 : 0);
  // Hour, minute and second need no lower bound, because digits alone cannot give a negative
  // number.
  if (s.day < 1 || s.day > days || s.hour > 23 || s.minute > 59 || s.second > 59) return false;
  start = s;
  return true;
}

// "1995-01-01T00:00:00*60" gives the text before the star and rate 60; without a star the rate is
// 1. The date is parsed only to validate it, and the caller receives its text.
bool ParseClockSetting(const std::string& value, std::string& start, int& rate, std::string& error) {
  std::string when = value;
  long speed = 1;
  // Splits at the first star, so a second one lands in the speed text and fails there as a
  // non-digit.
  size_t star = value.find('*');
  bool ok = true;
  if (star != std::string::npos) {
    when = value.substr(0, star);
    ok = ParseInt(value.substr(star + 1), 1, kHighestClockRate,
                  speed);  // a clock that stands still would never end a wait
  }
  ClockStart parsed;
  if (!ok || !ParseClockStart(when, parsed)) {
    error = Malformed("DOOR_CLOCK", value, "YYYY-MM-DDTHH:MM:SS, optionally followed by *N");
    return false;
  }
  start = when;
  rate = static_cast<int>(speed);
  return true;
}

namespace {

// The door's variables as the DOS SET command sees them: an empty value counts as unset.
struct Variables {
  // A reference, so the function must outlive this object; ParseMachineSettings keeps both within
  // one call.
  const std::function<const char*(const char*)>& lookup;
  bool Get(const char* name, std::string& value) const {
    const char* v = lookup(name);
    if (!v || !*v) return false;
    value = v;
    return true;
  }
};

bool ReadComPorts(const Variables& vars, MachineSettings& settings, std::string& error) {
  std::string value;
  // The port number is the index itself: DOOR_COM1 fills com[1]. An unset variable leaves its
  // entry at the default.
  for (int n = 1; n <= kComPorts; ++n) {
    std::string variable = "DOOR_COM" + std::to_string(n);
    if (!vars.Get(variable.c_str(), value)) continue;
    LineSetting line;
    if (!ParseLineSetting(variable, value, line, error)) return false;
    settings.com[n] = line;
  }
  return true;
}

bool ReadFossil(const Variables& vars, MachineSettings& settings, std::string& error) {
  std::string value;
  // "0" is accepted as off, with the same result as leaving the variable unset.
  if (!vars.Get("DOOR_FOSSIL", value) || value == "0") return true;
  if (value != "1") {
    error = Malformed("DOOR_FOSSIL", value, "1");
    return false;
  }
  settings.fossil = true;
  return true;
}

bool ReadClock(const Variables& vars, MachineSettings& settings, std::string& error) {
  std::string value, start;
  if (!vars.Get("DOOR_CLOCK", value)) return true;
  // clock_rate is handed over directly, which is fine because ParseClockSetting writes it only on
  // success.
  if (!ParseClockSetting(value, start, settings.clock_rate, error)) return false;
  settings.clock_start = start;
  return true;
}

// The screen: the terminal when there is one, else none, unless DOOR_SCREEN says.
bool ReadScreen(const Variables& vars, bool have_screen_tty, MachineSettings& settings, std::string& error) {
  std::string value;
  // The default is stored first, so an unset variable can simply return.
  settings.screen = have_screen_tty ? "terminal" : "none";
  if (!vars.Get("DOOR_SCREEN", value)) return true;
  if (value == "terminal" || value == "none") {
    settings.screen = value;
  } else if (value.rfind("dump:", 0) == 0 && value.size() > 5) {
    settings.screen = "dump";
    settings.screen_dump_file = value.substr(5);
  } else {
    error = Malformed("DOOR_SCREEN", value, "terminal, none or dump:FILE");
    return false;
  }
  return true;
}

// The keyboard: the terminal when there is one, else none, unless DOOR_KEYBOARD says.
bool ReadKeyboard(const Variables& vars, bool have_key_tty, MachineSettings& settings, std::string& error) {
  std::string value;
  settings.keyboard = have_key_tty ? "terminal" : "none";
  if (!vars.Get("DOOR_KEYBOARD", value)) return true;
  long fd = 0;
  if (value == "terminal" || value == "none") {
    settings.keyboard = value;
  } else if (value.rfind("fd:", 0) == 0 && ParseInt(value.substr(3), 0, kHighestFd, fd)) {
    settings.keyboard = "fd";
    settings.keyboard_fd = static_cast<int>(fd);
  } else {
    error = Malformed("DOOR_KEYBOARD", value, "terminal, none or fd:N");
    return false;
  }
  return true;
}

}  // namespace

MachineSettings ParseMachineSettings(const std::function<const char*(const char*)>& lookup, bool have_screen_tty,
                                     bool have_key_tty, std::string& error) {
  MachineSettings settings;
  // A failed reading returns default settings, which could also be a valid result, so callers tell
  // the two apart by whether error is empty.
  error.clear();
  const Variables vars{lookup};
  std::string value;
  // The || stops at the first reader that fails, so no later one can overwrite its message.
  if (!ReadComPorts(vars, settings, error) || !ReadFossil(vars, settings, error)) return {};
  if (vars.Get("DOOR_DRIVES", value) && !ParseDriveMap(value, settings.drives, error)) return {};
  if (!ReadClock(vars, settings, error) || !ReadScreen(vars, have_screen_tty, settings, error)) return {};
  if (vars.Get("DOOR_TRACE", value)) settings.trace_file = value;
  if (!ReadKeyboard(vars, have_key_tty, settings, error)) return {};
  return settings;
}

bool CheckHostSettings(const MachineSettings& settings, std::string& error) {
  std::string why;
  if (settings.screen == "dump" && !HostFileWritable(settings.screen_dump_file, why)) {
    error = "DOOR_SCREEN: cannot write the screen dump: " + why;
    return false;
  }
  if (!settings.trace_file.empty() && !HostFileWritable(settings.trace_file, why)) {
    error = "DOOR_TRACE: cannot write the trace: " + why;
    return false;
  }
  if (settings.keyboard == "fd") {
    // F_GETFL only queries the descriptor: it returns -1 when that is not open and consumes no
    // input.
    const int flags = fcntl(settings.keyboard_fd, F_GETFL);
    // The access mode is a field, not a set of bits, and O_RDONLY is 0 on the usual systems, so it
    // is masked with O_ACCMODE and compared. Read-only and read-write both pass.
    if (flags < 0 || (flags & O_ACCMODE) == O_WRONLY) {
      error = "DOOR_KEYBOARD: descriptor " + std::to_string(settings.keyboard_fd) +
              (flags < 0 ? " is not open" : " is not open for reading");
      return false;
    }
  }
  return true;
}

}  // namespace platform
