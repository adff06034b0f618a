// The test machine's boot.
#include "platform/testing.h"

#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/dos_paths.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/machine.h"
#include "platform/machine/seams.h"
#include "platform/machine_settings.h"

namespace platform::testing {

void BootTestMachine(const TestMachineConfig& config) {
  PowerOff();
  ResetHeap();
  MachineSettings settings;
  ClockStart start;
  if (!ParseClockStart(config.clock_start, start)) {
    std::fprintf(stderr, "BootTestMachine: malformed clock_start \"%s\"\n", config.clock_start.c_str());
    std::abort();
  }
  settings.clock_start = config.clock_start;
  settings.clock_rate = 0;  // stands still; idle waits move it on
  internal::BootClock(settings);
  internal::SetIdleStepMs(config.idle_step_ms);
  SetFileMode(kFileModeReadWrite);
  internal::ClearExitChain();
  internal::SetParams({});
  // A test may map its drives through the environment before the boot, or with SetDriveMap.
  std::map<char, std::string> drives;
  std::string error;
  const char* map = std::getenv("DOOR_DRIVES");
  if (map && !ParseDriveMap(map, drives, error)) std::fprintf(stderr, "BootTestMachine: %s\n", error.c_str());
  SetDriveMap(drives);
  internal::ResetInterrupts();
  internal::BootTestConsole(config.screen_rows_available);
  internal::BootTestLines(config.caller_on_com1, config.fossil);
}

}  // namespace platform::testing
