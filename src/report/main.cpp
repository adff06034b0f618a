// yakrank: the board's chat league door.
#include <cstdio>
#include <cstring>

#include "bbs/door.h"
#include "comm/uart_driver.h"
#include "platform/process.h"
#include "report/report.h"

namespace {

// Answers the help and version queries at once and hands other command lines to
// platform::RunProgram with Program as the door's body. Program resets the UART driver before
// start-up and runs the league last, because YakrankMain builds the user file's path from Config
// and prints through the door's output. The report ends in platform::Halt(0), so a normal run
// finishes there.
void Program() {
  UartReset();
  DoorStartUp();
  YakrankMain();
}

const char kUsage[] =
    "Usage: yakrank NODE [QUICK]\n"
    "The chat league door for VELTOR boards. The board starts it with the node number (1-225);\n"
    "QUICK skips the node's string table. VELTOR names the board's main directory, where\n"
    "CONFIG.<node> lies.\n"
    "\n"
    "Machine settings (environment):\n"
    "  DOOR_COM1..DOOR_COM8  the caller's line: telnet-listen:HOST:PORT, tcp-listen:HOST:PORT,\n"
    "                        telnet-fd:N, fd:N, tty:DEVICE or stdio (options ,utf8 ,auto\n"
    "                        ,lock=BPS ,base=HEX,irq=N)\n"
    "  DOOR_FOSSIL=1         a FOSSIL driver is resident (for CommDriver 1)\n"
    "  DOOR_DRIVES           host folders of the DOS drives, e.g. C=/srv/bbs;D=/mnt/cd\n"
    "  DOOR_SCREEN           terminal, none or dump:FILE (the local screen)\n"
    "  DOOR_KEYBOARD         terminal, none or fd:N (the sysop's keys)\n"
    "  DOOR_CLOCK            YYYY-MM-DDTHH:MM:SS[*N], a virtual clock\n"
    "  DOOR_TRACE            FILE, a trace of the line and the closes\n"
    "\n"
    "Exit codes: 0 normal end, 1 refused start, 100 sysop exit, other codes for run-time errors,\n"
    "128 + N when signal N ended the door.\n";

}  // namespace

int main(int argc, char** argv) {
  // Only a sysop asks these; a board passes the node number.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    // fputs adds no newline, so kUsage must end in its own.
    std::fputs(kUsage, stdout);
    return 0;
  }
  // A query must be the sole argument: yakrank 5 --version has argc 3 and goes on to RunProgram.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("yakrank %s\n", YAK_VERSION);
    return 0;
  }
  return platform::RunProgram(argc, argv, Program);
}
