/*
 * Puts a board directory under /tmp and builds the machine, node and caller records a door is
 * started with. MakeScratchBoard sets the environment that the boot in BootLocalMachine depends
 * on, so it goes first. A directory or file that cannot be created aborts the process, which stops
 * the run at once instead of going on with an incomplete board.
 */
#include "support/scratch_board.h"

#include <cstdio>
#include <cstdlib>

#include "bbs/records.h"
#include "door/reset.h"
#include "platform/testing.h"

namespace yaktest {

std::string MakeScratchBoard(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  // mkdtemp fills in the X's in place, so from here on pattern is the real path.
  if (!mkdtemp(pattern.data())) std::abort();
  setenv("DOOR_DRIVES", ("C=" + pattern).c_str(), 1);
  setenv("VELTOR", "C:\\", 1);
  return pattern;
}

void WriteBoardFile(const std::string& board, const std::string& name, const void* data, size_t size) {
  FILE* f = std::fopen((board + "/" + name).c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

void WriteBoardFile(const std::string& board, const std::string& name, const std::string& bytes) {
  WriteBoardFile(board, name, bytes.data(), bytes.size());
}

void BootLocalMachine() {
  platform::testing::TestMachineConfig machine;
  machine.caller_on_com1 = false;
  platform::testing::BootTestMachine(machine);
  ResetDoor();
}

BbsConfig LocalNodeConfig() {
  BbsConfig config{};
  config.TextDir = "C:\\";
  config.NodeDir = "C:\\";
  config.LogDir = "C:\\";
  config.Lines25 = 1;
  return config;
}

void UseRemoteCom1(BbsConfig& config, uint8_t comm_driver) {
  config.BaudRate = 38400;
  config.CommDriver = comm_driver;
  config.ComPort = 1;
  config.DataBits = 8;
  config.Parity = 'N';
  config.StopBits = 1;
}

DoorRecord LocalCaller(const char* name) {
  DoorRecord door{};
  door.UserName = name;
  door.NodeNumber = 1;
  door.Emulation = "ANS";
  door.TimeOn = "10:00:00";
  door.TimeLeft = 3600;
  return door;
}

}  // namespace yaktest
