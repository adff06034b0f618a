// DOS paths on the host: the drive map and the translation that HostPath does, in its parts.
// boardtool finds the board through the same drive map; the tests and fuzz targets take paths
// apart with it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pstring.h"

namespace platform {

// The host folder of each DOS drive letter (upper case). Tests set it directly; BootMachine sets
// it from DOOR_DRIVES; BootTestMachine takes DOOR_DRIVES from the environment when it is set.
void SetDriveMap(const std::map<char, std::string>& drives);
const std::map<char, std::string>& DriveMap();

// A DOS path taken apart, before any look at the disk.
struct DosPathParts {
  char drive = 0;                       // upper-case letter, or 0 when the path names none
  bool host_absolute = false;           // began with '/' (a host path as it is) or with a drive
  bool current_drive_root = false;      // began with a backslash and names no drive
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

// The host path that ResolveDosPath gives when every component exists as written (no other
// spelling taken), found without looking at the file system; the same checks and errors.
// An open that succeeds on it has opened what the full resolution would have named.
int DosPathAsWritten(std::string_view dos_path, std::string& host_path);

// True for a byte that DOS allows in no file or directory name.
bool ForbiddenInDosName(uint8_t c);

// The DOS error number for a failed host call (errno), given the host path it worked on.
int DosErrorFromErrno(int err, const std::string& host_path);

// DOS wildcard match of a file name, case-insensitive: '*' any run, '?' any one character, and
// a pattern ending in ".*" also matches a name without extension.
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace platform
