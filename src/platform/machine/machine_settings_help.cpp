// The machine settings as the sysop reads of them in `yakrank --help`: one list of every DOOR_*
// variable, every line kind and every line option.
#include "platform/machine_settings.h"

namespace platform {

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. Rows are printed in this order.
const std::vector<SettingHelp>& MachineSettingsHelp() {
  static const std::vector<SettingHelp> kList = {
      {"DOOR_COM1", "LINE[,OPTION...]", "the caller's line on COM1..COM8 (the kinds and options below)"},
      {"DOOR_FOSSIL", "1", "a FOSSIL driver is resident (for CommDriver 1)"},
      {"DOOR_DRIVES", "C=/srv/bbs;D=/mnt/cd", "the host folder of each DOS drive letter"},
      {"DOOR_CLOCK", "YYYY-MM-DDTHH:MM:SS[*N]", "a virtual clock, optionally N times as fast"},
      {"DOOR_SCREEN", "terminal, none, dump:FILE", "where the local screen goes"},
      {"DOOR_KEYBOARD", "terminal, none, fd:N", "where the sysop's keys come from (fd: key names)"},
      {"DOOR_CONSOLE", "unix:PATH[,group=NAME]", "the local screen and keys for boardtool attach"},
      {"DOOR_TRACE", "FILE", "a time-stamped trace of the line and the door's end"},
  };
  return kList;
}

// The empty values of stdio make the help print the bare name, matching ParseLineAddress, which
// refuses arguments there.
const std::vector<SettingHelp>& LineKindsHelp() {
  static const std::vector<SettingHelp> kList = {
      {"telnet-listen", "HOST:PORT", "wait for one telnet caller"},
      {"tcp-listen", "HOST:PORT", "wait for one caller on plain TCP"},
      {"web-listen", "HOST:PORT", "wait for one caller in a web browser (http://HOST:PORT/)"},
      {"telnet-fd", "N", "a connected telnet socket the board passes as descriptor N"},
      {"fd", "N", "a connected socket or descriptor N, raw bytes"},
      {"tty", "DEVICE", "a serial device"},
      {"stdio", "", "the caller on standard input and output"},
  };
  return kList;
}

// The names carry no comma or equals sign; MachineSettingsHelpText adds the "=" when it joins a
// name to its values.
const std::vector<SettingHelp>& LineOptionsHelp() {
  static const std::vector<SettingHelp> kList = {
      {"utf8", "", "the caller sits at an ordinary UTF-8 terminal"},
      {"auto", "", "a telnet client's terminal type chooses utf8 or code page 437"},
      {"lock", "BPS", "a FOSSIL driver's locked port rate (50-115200)"},
      {"base", "HEX", "the UART card's I/O address (with irq=)"},
      {"irq", "N", "the UART card's IRQ, 0-7"},
      {"3wire", "", "a tty: cable without a carrier line: carrier present while the door holds it"},
      {"delbs", "", "the caller's DEL is Backspace"},
      {"origin", "URL", "web-listen: another web page that may open the line (repeatable)"},
  };
  return kList;
}

namespace {

// Appends one row to text, indented by two spaces, with the meaning starting at a fixed column.
void AddRow(std::string& text, const std::string& left, const char* meaning) {
  constexpr size_t kColumn = 32;  // where the meanings start
  std::string row = "  " + left;
  // "  DOOR_FOSSIL=1" has 15 characters and gets 17 spaces. The DOOR_CLOCK row has 36, so its
  // meaning moves to a new line indented by 32. A row of exactly 32 wraps too, as no gap would
  // remain.
  row += row.size() < kColumn ? std::string(kColumn - row.size(), ' ') : std::string("\n") + std::string(kColumn, ' ');
  text += row + meaning + "\n";
}

std::string Joined(const char* name, const char* separator, const char* values) {
  std::string left = name;
  // Looks at the first character, so values must be a real string, "" for none, never null. "tty"
  // and "DEVICE" become "tty:DEVICE", while "utf8" stays alone without a separator.
  if (*values) left += std::string(separator) + values;
  return left;
}

}  // namespace

std::string MachineSettingsHelpText() {
  std::string text = "Machine settings (environment):\n";
  for (const SettingHelp& s : MachineSettingsHelp()) {
    std::string name = s.name;
    // The single list entry stands for eight variables, so only the printed name is widened and
    // the list keeps the plain one. The comparison is exact: renaming the entry would drop the
    // range from the help.
    if (name == "DOOR_COM1") name = "DOOR_COM1..DOOR_COM8";
    AddRow(text, Joined(name.c_str(), "=", s.values), s.meaning);
  }
  text += "Line kinds:\n";
  // The separators follow the syntax the parser accepts: a colon after a line kind here, an equals
  // sign after an option below.
  for (const SettingHelp& s : LineKindsHelp()) AddRow(text, Joined(s.name, ":", s.values), s.meaning);
  text += "Line options, after a comma:\n";
  for (const SettingHelp& s : LineOptionsHelp()) AddRow(text, Joined(s.name, "=", s.values), s.meaning);
  return text;
}

}  // namespace platform
