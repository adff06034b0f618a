// yakrank: the board's chat league door.
#include <cstdio>
#include <cstring>

#include "comm/uart_driver.h"
#include "door/startup.h"
#include "platform/machine_settings.h"
#include "platform/process.h"
#include "report/report.h"

namespace {

// RunProgram calls this once the machine is booted. A Halt in any of the three steps unwinds
// through here to RunProgram, so nothing may catch it on the way.
void Program() {
  UartReset();
  DoorStartUp();
  YakrankMain();
}

const char kUsageHead[] =
    "Usage: yakrank NODE [QUICK]\n"
    "The chat league door for VELTOR boards. The board starts it with the node number (1-225);\n"
    "QUICK skips the node's string table. VELTOR names the board's main directory, where\n"
    "CONFIG.<node> lies.\n"
    "\n";

// Printed after the machine settings' help, hence the leading blank line. For signals, SIGTERM
// (15) gives 128 + 15 = 143.
const char kUsageTail[] =
    "\n"
    "Exit codes: 0 normal end, 1 refused start, 100 sysop exit, other codes for run-time errors,\n"
    "128 + N when signal N ended the door.\n";

}  // namespace

int main(int argc, char** argv) {
  // Only a sysop asks these; a board passes the node number.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsageHead, stdout);
    std::fputs(platform::MachineSettingsHelpText().c_str(), stdout);
    std::fputs(kUsageTail, stdout);
    return 0;
  }
  // Like the help, answered before RunProgram boots the machine, so a malformed setting cannot
  // prevent it.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("yakrank %s\n", YAK_VERSION);
    return 0;
  }
  return platform::RunProgram(argc, argv, Program);
}
