// The machine's core behind the door's face: DOS path translation, the drive map, the parsers of
// the machine settings, and the seams between process, clock, idle and machine. Only
// src/platform, the tests and the fuzz targets include this.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "platform/pstring.h"

namespace platform {

// The host folder of each DOS drive letter (upper case). Tests set it directly; BootMachine sets
// it from DOOR_DRIVES; BootTestMachine takes DOOR_DRIVES from the environment when it is set.
void SetDriveMap(const std::map<char, std::string>& drives);
const std::map<char, std::string>& DriveMap();

// A DOS path taken apart, before any look at the disk.
struct DosPathParts {
  char drive = 0;             // upper-case letter, or 0 when the path names none
  bool host_absolute = false;  // began with '/' (a host path as it is) or with a drive
  bool current_drive_root = false;  // began with a backslash and names no drive
  std::vector<std::string> components;  // the names between separators, empty ones dropped
  bool trailing_separator = false;
};
DosPathParts SplitDosPath(std::string_view dos_path);

// Translates a DOS path to a host path: backslashes to '/', a drive letter through the drive
// map, and each existing component matched case-insensitively when the exact name is missing
// (a missing component keeps the name as given, so new files get the name the door wrote).
// A path rooted without a drive (\BBS\NODE) lies on the current drive: the drive whose
// folder holds the host's current directory, else C:. Returns 0, or kErrPathNotFound (and an
// empty host path) for a drive that is not mapped or a name with a byte DOS forbids in names
// (control bytes such as NUL, '"', '*', ':' past the drive, '<', '>', '?', '|').
int ResolveDosPath(std::string_view dos_path, std::string& host_path);

// True for a byte that DOS allows in no file or directory name.
bool ForbiddenInDosName(uint8_t c);

// The DOS error number for a failed host call (errno), given the host path it worked on.
int DosErrorFromErrno(int err, const std::string& host_path);

// DOS wildcard match of a file name, case-insensitive: '*' any run, '?' any one character, and
// a pattern ending in ".*" also matches a name without extension.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// Parsers of the machine settings. Each returns false and sets error to a message naming the
// variable and its value when the value is malformed.
bool ParseLineSetting(const std::string& variable, const std::string& value, LineSetting& line,
                      std::string& error);
bool ParseDriveMap(const std::string& value, std::map<char, std::string>& drives, std::string& error);
bool ParseClockSetting(const std::string& value, std::string& start, int& rate, std::string& error);
// Reads every DOOR_* variable through lookup (nullptr = unset). have_screen_tty / have_key_tty
// give the defaults of DOOR_SCREEN and DOOR_KEYBOARD.
MachineSettings ParseMachineSettings(const std::function<const char*(const char*)>& lookup,
                                     bool have_screen_tty, bool have_key_tty, std::string& error);

// A local date and time parsed from YYYY-MM-DDTHH:MM:SS; false when malformed or out of range.
struct ClockStart {
  int year, month, day, hour, minute, second;
};
bool ParseClockStart(const std::string& text, ClockStart& start);

namespace core {

// The virtual clock's step per idle wait in test mode (0: idle waits really wait).
void SetIdleStepMs(int step_ms);
int IdleStepMs();

// Whether the local screen is the sysop's terminal (run-time error reports then go to stderr too
// when it is not).
bool ScreenIsTerminal();

// Forgets every exit procedure (a fresh test machine).
void ClearExitChain();

// Sets the program's parameters (ParamStr(0) is the program name).
void SetParams(const std::vector<std::string>& params);

}  // namespace core

}  // namespace platform
