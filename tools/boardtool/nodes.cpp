// Each node's status record (the caller, the activity, the time left when it was written) and
// its console: whether a door serves it and who is attached.
#include "boardtool/nodes.h"

#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "bbs/door.h"
#include "bbs/node_status.h"
#include "bbs/records.h"
#include "boardtool/attach.h"
#include "boardtool/league.h"
#include "boardtool/new_board.h"
#include "platform/cp437.h"
#include "text/text.h"

namespace boardtool {
namespace {

// One line of the listing. The defaults stand for what could not be read: an empty caller prints
// as "-" in the table, and an unknown time as "-" there or null in JSON.
struct NodeRow {
  int node = 0;
  bool has_status = false;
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

// A record that can't be read only leaves its part of the row at the default. The error text is
// scratch and is dropped, so one bad node doesn't stop the listing.
NodeRow ReadNode(const std::string& dir, int node, const std::string& config_path) {
  NodeRow row;
  row.node = node;
  BbsConfig config;
  std::string error, path;
  NodeStatusRecord status;
  DoorRecord drop;
  const std::string n = std::to_string(node);
  const bool have_config = ReadRecord(config_path, config, error);
  const std::string node_dir = have_config ? config.NodeDir.Get().Str() : "";
  // The && order matters: path is filled by BoardHostPath before ReadRecord uses it, and status
  // may be read only when has_status is true. The drop record below follows the same pattern and
  // reuses path.
  row.has_status = have_config && BoardHostPath(dir, "", node_dir + "\\NODE." + n, path, error) &&
                   ReadRecord(path, status, error);
  const bool have_drop = have_config && BoardHostPath(dir, "", node_dir + "\\VELDOOR." + n, path, error) &&
                         ReadRecord(path, drop, error);
  const std::string socket = ConsoleSocketPath(dir, node);
  struct stat st {};
  // lstat only checks that something exists at the socket path, so a node without one is not
  // queried. The console counts as present only if the query succeeds.
  if (lstat(socket.c_str(), &st) == 0) row.console = QueryConsole(socket, row.viewers, error);
  // The door writes NODE.n when a chat starts and when it closes; while its console answers, the
  // call is the drop record's.
  const bool chatting = row.has_status && status.NodeActivity == kActivityChat;
  if (row.console) {
    if (have_drop) row.caller = platform::cp437::ToUtf8(drop.UserName.Get().Str());
    row.activity = chatting ? "chatting with the sysop" : "in the door";
    // Set only during a chat, since NODE.n was then written for this call; otherwise its time
    // could belong to an earlier one and stays unknown.
    if (chatting) row.time_left_minutes = status.NodeTimeLeft / kSecondsPerMinute;
  } else if (row.has_status) {
    row.caller = platform::cp437::ToUtf8(status.NodeUserName.Get().Str());
    row.activity = chatting ? "no console (last: chatting)" : "no console (last: door closed)";
    // The time left when the record was written, in whole minutes; it does not count down.
    row.time_left_minutes = status.NodeTimeLeft / kSecondsPerMinute;
  } else {
    row.activity = "no console";
  }
  return row;
}

}  // namespace

bool ListNodes(const std::string& dir, bool json, std::string& out, std::string& error) {
  std::vector<NodeRow> rows;
  for (int node = kLowestNode; node <= kHighestNode; ++node) {
    const std::string config = FindConfig(dir, node);
    // Node numbers without a CONFIG are skipped, so the rows ascend but may have gaps.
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
      // The uid goes in without quotes, so it has to be the text of a number for the JSON to
      // parse.
      for (const ConsoleViewer& v : r.viewers)
        viewers += std::string(viewers.empty() ? "" : ", ") + "{\"user\": " + JsonString(v.user) +
                   ", \"uid\": " + v.uid + ", \"keyboard\": " + (v.keyboard ? "true" : "false") + "}";
      out += "  {\"node\": " + std::to_string(r.node) + ", \"caller\": " + JsonString(r.caller) +
             ", \"activity\": " + JsonString(r.activity) + ", \"time_left_minutes\": " +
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
    // Keep these column widths equal to the header's. They pad but do not cut, so a longer name
    // pushes the later columns right.
    std::snprintf(line, sizeof line, "%-4d  %-30s  %-30s  %-9s  %-7s  %s\n", r.node,
                  r.caller.empty() ? "-" : r.caller.c_str(), r.activity.c_str(), left.c_str(), r.console ? "yes" : "no",
                  Attached(r).c_str());
    out += line;
  }
  return true;
}

}  // namespace boardtool
