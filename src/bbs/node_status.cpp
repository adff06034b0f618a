// What the door tells the board: the node status record, rewritten whole when the door's
// activity changes, and the node's activity log, one time-stamped line per event. Neither may
// disturb the call: their own errors are dropped on the spot.
#include "bbs/node_status.h"

#include <cstring>

#include "bbs/door.h"
#include "bbs/records.h"
#include "platform/files.h"
#include "text/text.h"

namespace {

constexpr int kNodeTextChars = 20;
constexpr int kLogRuleChars = 29;

}  // namespace

void WriteNodeStatus(uint8_t activity, const PString& text) {
  NodeStatusRecord record;
  std::memset(&record, 0, sizeof record);
  record.NodeUserName = DoorRec.UserName.Get();
  record.NodeLocation = DoorRec.Location.Get();
  record.NodeLong1 = DoorRec.NodeStatusLong1;
  record.NodeBaudRate = Config.BaudRate;
  record.NodeShowInWho = DoorRec.ShowInWho;
  record.NodeActivity = activity;
  record.NodeText = FitText(text, kNodeTextChars, false);
  record.NodeTimeLeft = DoorRec.TimeLeft;
  record.NodeLong2 = DoorRec.NodeStatusLong2;
  record.NodeConference = DoorRec.Conference;
  record.NodeByte = DoorRec.NodeStatusByte;

  // The board reads this file at any time: it is replaced whole, so a reader sees the old record
  // or the new one, never a short one. A failure only means the board shows stale status.
  PString name = Config.NodeDir.Get() + "\\NODE." + IntToStr(CommandNode, 0);
  (void)platform::WriteWholeFile(name, &record, sizeof record);
}

void WriteLog(const PString& text) {
  if (DoorRec.LocalMode) return;  // local calls are not logged

  PString line;
  if (text.Empty()) {
    PString rule = PString::Repeat('-', kLogRuleChars);
    line = rule + DateNow() + " " + TimeNow() + rule;
  } else {
    line = TimeNow() + "  " + text;
  }

  PString name = Config.LogDir.Get() + "\\LOG" + IntToStr(DoorRec.NodeNumber, 0) + ".TXT";
  platform::TextFile log;
  log.Assign(name);
  // The board and the door append to the same log: the line goes to the end of the file in one
  // write, and a missing log is created in the same open, so nobody's lines are cut away.
  if (log.AppendOrCreate() != 0) return;
  (void)log.WriteLn(line);
  (void)log.Close();
}
