// boardtool attach and the node's console socket: the node's local screen in the sysop's
// terminal, the sysop's keys to the door, and a status query for boardtool nodes.
#pragma once

#include <string>
#include <vector>

namespace boardtool {

// Where a board's node serves its console (boardtool init prints the setting that makes it).
std::string ConsoleSocketPath(const std::string& board_dir, int node);

struct AttachOptions {
  std::string path;
  bool watch = false;  // read-only: no keys, never the keyboard
};

// Shows the console until the sysop detaches (Ctrl-] then q) or the door ends: 0; 1 with error
// set when the console cannot be reached or its terminal used.
int Attach(const AttachOptions& options, std::string& error);

struct ConsoleViewer {
  std::string uid;
  std::string user;
  bool keyboard = false;
};

// Asks a console who is attached; false with error when nobody serves it.
bool QueryConsole(const std::string& path, std::vector<ConsoleViewer>& viewers, std::string& error);

}  // namespace boardtool
