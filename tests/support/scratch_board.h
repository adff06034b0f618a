// A throwaway board for fuzz targets and benchmarks (which run without GoogleTest): a temporary
// directory mapped as drive C:, VELTOR = "C:\", and a local node 1 to start the door on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bbs/records.h"

namespace yaktest {

// Makes the directory (/tmp/<prefix>-XXXXXX) and sets DOOR_DRIVES and VELTOR for it; returns
// its host path. Boot the test machine after this, so that it sees the drive map.
std::string MakeScratchBoard(const char* prefix);
void WriteBoardFile(const std::string& board, const std::string& name, const void* data, size_t size);
void WriteBoardFile(const std::string& board, const std::string& name, const std::string& bytes);

// A fresh test machine with no caller wired and a clean door: the start of every fuzz input
// and benchmark run.
void BootLocalMachine();

// A local node (BaudRate 0) whose directories are all the board root, 25 lines.
BbsConfig LocalNodeConfig();
// Makes config a remote node on COM1 at 38400 bits per second, 8N1, through the given driver
// (2 the UART driver, 1 a FOSSIL driver).
void UseRemoteCom1(BbsConfig& config, uint8_t comm_driver = 2);
// A caller on node 1 with an ANSI terminal, an hour left from 10:00:00.
DoorRecord LocalCaller(const char* name);

}  // namespace yaktest
