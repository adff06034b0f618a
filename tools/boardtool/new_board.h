// A new board for the door in one command, and a fresh drop record for a test call.
#pragma once

#include <cstring>
#include <string>

#include "boardtool/board_files.h"

namespace boardtool {

struct InitOptions {
  std::string dir;
  int nodes = 1;
  int first_port = 2323;  // telnet port of node 1 in the printed start lines; node n uses + n - 1
};

// Writes the board: for every node CONFIG.n, VELDOOR.n, EVENTS.n, TEXT/STRS1.n, TEXT/CONFCFG.n
// and CONF/MAIN/CONFDATA.n, and once users.dat, YAKRANK.INI, the text screens and the log
// directory. Each binary file has its readable source beside it (CONFIG.1.txt ...). Refuses a
// directory that already holds a CONFIG.n of these nodes, users.dat or YAKRANK.INI, so nothing
// is overwritten. On success, how to start the door and call each node is in report.
bool InitBoard(const InitOptions& options, std::string& report, std::string& error);

struct CallOptions {
  std::string dir;
  int node = 1;
  std::string name;     // empty: keep the caller's name
  int minutes = 60;     // the time the caller has
  std::string time_on;  // hh:mm:ss; empty: now (on DOOR_CLOCK's clock when that is set)
  std::string drives;   // drive map as DOOR_DRIVES; empty: DOOR_DRIVES, else C: = dir
};

// Writes the node's drop record for a call that starts at time_on: TimeOn, TimeLeft, the node
// number and the name given, over the caller of the node's VELDOOR.n.txt (in its NodeDir, else
// in dir), else of the drop record there, else a plain test caller. The drop record lies in the
// node's NodeDir, found through CONFIG.n; report names it and notes a local node or an
// SXDOOR.n the door would read instead.
bool WriteCall(const CallOptions& options, std::string& report, std::string& error);

// The host path of a board path (a DOS path through the drive map, or a host path), for the
// board in dir; false with a message naming the drive when it is not mapped.
bool BoardHostPath(const std::string& dir, const std::string& drives, const std::string& board_path,
                   std::string& host_path, std::string& error);

// The board's user file: where path is a file, that file; else users.dat in the NodeDir of the
// CONFIG.<node> in the directory path (its drives through drives, as for BoardHostPath), or
// users.dat in path itself when it holds no CONFIG.
bool FindUsersFile(const std::string& path, int node, const std::string& drives, std::string& users,
                   std::string& error);

// A file in dir whose name matches, without regard to letter case; "" when there is none.
std::string FindNoCase(const std::string& dir, const std::string& name);

// Today on the door's clock (YYYY-MM-DD): DOOR_CLOCK's start when a virtual clock is set, else
// the host's date.
std::string ClockDate();
// The time of day on the door's clock (hh:mm:ss), likewise.
std::string ClockTime();

// A file of exactly one record.
template <typename Record>
bool ReadRecord(const std::string& path, Record& record, std::string& error) {
  std::string bytes;
  if (!boardfiles::ReadHostFile(path, bytes, error)) return false;
  if (bytes.size() != sizeof(Record)) {
    error = path + ": " + std::to_string(bytes.size()) + " bytes, not one record of " + std::to_string(sizeof(Record));
    return false;
  }
  std::memcpy(&record, bytes.data(), sizeof record);
  return true;
}

// The host path of CONFIG.<node> in dir (any letter case), or "" when there is none.
std::string FindConfig(const std::string& dir, int node);

}  // namespace boardtool
