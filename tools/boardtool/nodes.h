// boardtool nodes: who is where on a board, from its NODE.n files and console sockets.
#pragma once

#include <string>

namespace boardtool {

// The board's nodes (one per CONFIG.n in dir) as a text table, or JSON when json is set; false
// with error when dir holds no board.
bool ListNodes(const std::string& dir, bool json, std::string& out, std::string& error);

}  // namespace boardtool
