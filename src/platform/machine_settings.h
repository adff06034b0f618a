// The parsers of the machine settings (the DOOR_* variables). Each returns false and sets error
// to a message naming the variable and its value when the value is malformed. boardtool reads
// the same settings to find the board the door will see.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace platform {

bool ParseLineSetting(const std::string& variable, const std::string& value, LineSetting& line, std::string& error);
bool ParseDriveMap(const std::string& value, std::map<char, std::string>& drives, std::string& error);
bool ParseClockSetting(const std::string& value, std::string& start, int& rate, std::string& error);
// Reads the DOOR_* variables of the lines, the FOSSIL, the drives, the clock, the screen, the
// trace and the keyboard through lookup, in that order (nullptr or "" = unset; DOOR_CONSOLE is
// read apart, after the host checks). have_screen_tty / have_key_tty give the defaults of
// DOOR_SCREEN and DOOR_KEYBOARD. The first malformed value ends the reading: the result is
// MachineSettings{} and error names it.
MachineSettings ParseMachineSettings(const std::function<const char*(const char*)>& lookup, bool have_screen_tty,
                                     bool have_key_tty, std::string& error);

// The settings that name something on the host, looked at before the machine boots: the screen
// dump's file and the trace can be written (see HostFileWritable) and DOOR_KEYBOARD=fd:N is a
// descriptor open for reading. False with error naming the variable otherwise.
bool CheckHostSettings(const MachineSettings& settings, std::string& error);

// A local date and time parsed from YYYY-MM-DDTHH:MM:SS; false when malformed or out of range.
struct ClockStart {
  int year, month, day, hour, minute, second;
};
bool ParseClockStart(const std::string& text, ClockStart& start);

}  // namespace platform

namespace platform {

// Every machine setting and every form of a line setting, declared once: `yakrank --help` prints
// this list, and the tests hold the man page, the guide and the README to it.
struct SettingHelp {
  const char* name;     // the variable, or a line kind or option as the sysop writes it
  const char* values;   // what it takes, in the help's words ("" where the name says it)
  const char* meaning;  // one line for the help
};
// The DOOR_* variables. DOOR_COM1 stands for DOOR_COM1 to DOOR_COM8.
const std::vector<SettingHelp>& MachineSettingsHelp();
// The line kinds of DOOR_COMn (telnet-listen, ...) and the options after their comma (utf8, ...).
const std::vector<SettingHelp>& LineKindsHelp();
const std::vector<SettingHelp>& LineOptionsHelp();
// The help's section on the machine settings, formatted from the three lists.
std::string MachineSettingsHelpText();

}  // namespace platform
