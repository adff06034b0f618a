// yakrank: the board's chat league door.
#include "bbs/door.h"
#include "comm/port.h"
#include "platform/process.h"
#include "report/report.h"

namespace {
void Program() {
  UartReset();
  DoorStartUp();
  YakrankMain();
}
}  // namespace

int main(int argc, char** argv) { return platform::RunProgram(argc, argv, Program); }
