// Each node as it is now: whether a door runs on it (the door's lock on CONFIG.n, or a console
// that answers), the caller and the time left from the call's drop record, the activity, and
// who is attached to its console. NODE.n alone says only what the last door wrote.
#include "boardtool/nodes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "bbs/door.h"
#include "bbs/node_status.h"
#include "bbs/records.h"
#include "boardtool/attach.h"
#include "boardtool/league.h"
#include "boardtool/new_board.h"
#include "platform/cp437.h"
#include "platform/door_lock.h"
#include "platform/machine_settings.h"
#include "text/text.h"

namespace boardtool {
namespace {

struct NodeRow {
  int node = 0;
  bool door = false;  // a door runs on the node now
  std::string caller;
  std::string activity;
  int time_left_minutes = -1;  // -1: not known
  bool console = false;
  std::vector<ConsoleViewer> viewers;
};

// Joins the viewers into one cell, such as "ann (keyboard), bob (watching)"; the result is empty
// when there are none.
std::string Attached(const NodeRow& row) {
  std::string text;
  for (const ConsoleViewer& v : row.viewers)
    text += (text.empty() ? "" : ", ") + v.user + (v.keyboard ? " (keyboard)" : " (watching)");
  return text;
}

// Whether the file at a was written after the one at b (both there).
bool NewerThan(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  if (sa.st_mtim.tv_sec != sb.st_mtim.tv_sec) return sa.st_mtim.tv_sec > sb.st_mtim.tv_sec;
  return sa.st_mtim.tv_nsec >= sb.st_mtim.tv_nsec;
}

NodeRow ReadNode(const std::string& dir, int node, const std::string& config_path) {
  NodeRow row;
  row.node = node;
  std::string error;
  const platform::DoorLock lock = platform::DoorLockOn(config_path, error);
  const std::string socket = ConsoleSocketPath(dir, node);
  struct stat st {};
  if (lstat(socket.c_str(), &st) == 0) row.console = QueryConsole(socket, row.viewers, error);
  row.door = lock == platform::DoorLock::kHeld || row.console;
  if (!row.door) {
    // Whatever NODE.n says is the last door's: nobody is in a door on this node now.
    row.activity = lock == platform::DoorLock::kUnknown ? "not known (CONFIG." + std::to_string(node) + " unreadable)"
                                                        : "free";
    return row;
  }
  BbsConfig config;
  NodeStatusRecord status;
  DoorRecord drop;
  std::string status_path, drop_path;
  const std::string n = std::to_string(node);
  const bool have_config = ReadRecord(config_path, config, error);
  const std::string node_dir = have_config ? config.NodeDir.Get().Str() : "";
  const bool have_status = have_config && BoardHostPath(dir, "", node_dir + "\\NODE." + n, status_path, error) &&
                           ReadRecord(status_path, status, error);
  const bool have_drop = have_config && BoardHostPath(dir, "", node_dir + "\\VELDOOR." + n, drop_path, error) &&
                         ReadRecord(drop_path, drop, error);
  // The door writes NODE.n when a chat starts; one written before this call's drop record is an
  // earlier call's.
  const bool chatting = have_status && have_drop && status.NodeActivity == kActivityChat &&
                        NewerThan(status_path, drop_path);
  row.activity = chatting ? "chatting with the sysop" : "in the door";
  if (have_drop) {
    row.caller = platform::cp437::ToUtf8(drop.UserName.Get().Str());
    // The door counts the call's time from the drop record's TimeOn, as here.
    const int32_t left = SaturatingSub(drop.TimeLeft, SecondsBetween(drop.TimeOn.Get(), PString(ClockTime())));
    row.time_left_minutes = std::max<int32_t>(left, 0) / kSecondsPerMinute;
  }
  return row;
}

}  // namespace

bool ListNodes(const std::string& dir, bool json, std::string& out, std::string& error) {
  std::vector<NodeRow> rows;
  for (int node = kLowestNode; node <= kHighestNode; ++node) {
    const std::string config = FindConfig(dir, node);
    if (!config.empty()) rows.push_back(ReadNode(dir, node, config));
  }
  if (rows.empty()) {
    error = dir + ": no board here (no CONFIG.n)";
    return false;
  }
  if (json) {
    out = "[\n";
    for (size_t i = 0; i < rows.size(); ++i) {
      const NodeRow& r = rows[i];
      std::string viewers;
      for (const ConsoleViewer& v : r.viewers)
        viewers += std::string(viewers.empty() ? "" : ", ") + "{\"user\": " + JsonString(v.user) +
                   ", \"uid\": " + v.uid + ", \"keyboard\": " + (v.keyboard ? "true" : "false") + "}";
      out += "  {\"node\": " + std::to_string(r.node) + ", \"door\": " + (r.door ? "true" : "false") +
             ", \"caller\": " + JsonString(r.caller) + ", \"activity\": " + JsonString(r.activity) +
             ", \"time_left_minutes\": " +
             (r.time_left_minutes < 0 ? std::string("null") : std::to_string(r.time_left_minutes)) +
             ", \"console\": " + (r.console ? "true" : "false") + ", \"attached\": [" + viewers + "]}" +
             (i + 1 < rows.size() ? ",\n" : "\n");
    }
    out += "]\n";
    return true;
  }
  char line[256];
  std::snprintf(line, sizeof line, "%-4s  %-30s  %-30s  %-9s  %-7s  %s\n", "Node", "Caller", "Activity", "Time left",
                "Console", "Attached");
  out = line;
  for (const NodeRow& r : rows) {
    const std::string left = r.time_left_minutes < 0 ? "-" : std::to_string(r.time_left_minutes) + " min";
    std::snprintf(line, sizeof line, "%-4d  %-30s  %-30s  %-9s  %-7s  %s\n", r.node,
                  r.caller.empty() ? "-" : r.caller.c_str(), r.activity.c_str(), left.c_str(), r.console ? "yes" : "no",
                  Attached(r).c_str());
    out += line;
  }
  return true;
}

}  // namespace boardtool
