// Fuzzes the parsers of outside input in the machine's core: the machine settings (every DOOR_*
// variable), DOS path splitting, wildcards and the path split.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "platform/dos_paths.h"
#include "platform/files.h"
#include "platform/machine_settings.h"

namespace {

const char* const kVariables[] = {"DOOR_COM1",  "DOOR_COM2",   "DOOR_COM8",  "DOOR_FOSSIL",  "DOOR_DRIVES",
                                  "DOOR_CLOCK", "DOOR_SCREEN", "DOOR_TRACE", "DOOR_KEYBOARD"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  // The input is cut at NUL bytes into the values of the variables, in order.
  std::map<std::string, std::string> env;
  size_t start = 0;
  for (const char* variable : kVariables) {
    size_t end = input.find('\0', start);
    env[variable] = input.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::string error;
  platform::MachineSettings settings = platform::ParseMachineSettings(
      [&](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
      },
      true, true, error);
  // A value that parsed must come back as a setting; one that failed must say which variable.
  if (!error.empty() && error.find("DOOR_") != 0) __builtin_trap();
  if (error.empty() && settings.clock_start) {
    platform::ClockStart clock;
    if (!platform::ParseClockStart(*settings.clock_start, clock)) __builtin_trap();
  }

  platform::DosPathParts parts = platform::SplitDosPath(input);
  for (const std::string& component : parts.components)
    if (component.empty() || component.find('\\') != std::string::npos || component.find('/') != std::string::npos)
      __builtin_trap();

  size_t half = size / 2;
  platform::WildcardMatch(input.substr(0, half), input.substr(half));
  if (!platform::WildcardMatch(input, input) && input.find_first_of("*?") == std::string::npos) __builtin_trap();

  PString path(input);
  PString dir, name, ext;
  platform::FSplit(path, dir, name, ext);
  if ((dir + name + ext) != path) __builtin_trap();
  return 0;
}
