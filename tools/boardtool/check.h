// boardtool check: the door's own start-up reading of a node, without a caller, so that a sysop
// knows before the first call that the node will take one.
#pragma once

#include <string>

namespace boardtool {

struct CheckOptions {
  std::string dir;  // the board's directory (where VELTOR points): CONFIG.<node> lies there
  int node = 1;
  std::string drives;  // the drive map as DOOR_DRIVES; empty: DOOR_DRIVES, else C: = dir
};

// Reads what the door reads for the node: CONFIG.<node> and every directory it names through
// the drive map, the drop record (whole, and its TimeOn fresh on the door's clock), the string
// table, users.dat, the text screens, the rights to write NODE.<node>, the log and the capture,
// and the machine settings of the line (DOOR_COMn for a remote node, DOOR_FOSSIL). report
// gets one line for each fault (the node cannot take a caller) and each note (it can, but
// something is amiss), each with its fix, and a last line with the verdict. Returns whether
// the node can take a caller.
bool CheckNode(const CheckOptions& options, std::string& report);

}  // namespace boardtool
