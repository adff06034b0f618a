// The chat league: the board's user file read once, first record to last, into the two top-ten
// tables (longest single chat, total chat time) and the board's grand total of chat minutes.
#include "report/ranking.h"

#include "bbs/door.h"
#include "bbs/records.h"
#include "platform/files.h"
#include "platform/process.h"
#include "text/text.h"

ChatTable RecordTable;
ChatTable TotalTable;
int32_t GrandTotalMinutes = 0;

namespace {

constexpr int kPlaces = 10;
constexpr int kNameColumns = 25;
constexpr int32_t kSecondsPerMinute = 60;

}  // namespace

void ResetRanking() {
  RecordTable = ChatTable{};
  TotalTable = ChatTable{};
  GrandTotalMinutes = 0;
}

void EnterInTable(ChatTable& table, const PString& name, int32_t minutes) {
  // Equal figures keep the order of the user file: a newcomer goes below them.
  if (minutes <= table.places[kPlaces].minutes) return;
  const ChatPlace entry{FitText(name, kNameColumns, true), minutes};
  for (int p = 1; p < kPlaces; ++p) {
    if (table.places[p].minutes < minutes) {
      for (int q = kPlaces; q > p; --q) table.places[q] = table.places[q - 1];
      table.places[p] = entry;
      return;
    }
  }
  table.places[kPlaces] = entry;
}

namespace {

// The file's length in bytes, through a file of one-byte records.
long FileBytes(const PString& path) {
  platform::RecordFile bytes(1);
  bytes.Assign(path);
  platform::CheckIo(bytes.Reset(), path);
  long length = bytes.FileSize();
  bytes.Close();
  return length;
}

}  // namespace

void RankUser(const UserRecord& user) {
  // Each user's seconds beyond whole minutes are dropped before anything is added.
  const int32_t record_minutes = user.ChatRecord / kSecondsPerMinute;
  const int32_t total_minutes = user.ChatTotal / kSecondsPerMinute;
  const PString name = user.UserName.Get();
  EnterInTable(RecordTable, name, record_minutes);
  GrandTotalMinutes = static_cast<int32_t>(static_cast<uint32_t>(GrandTotalMinutes) +
                                           static_cast<uint32_t>(total_minutes));
  EnterInTable(TotalTable, name, total_minutes);
}

void RankChatters() {
  platform::RecordFile users(sizeof(UserRecord));
  const PString path = StripTrailingBackslash(Config.NodeDir.Get()) + "\\users.dat";
  users.Assign(path);
  platform::CheckIo(users.Reset(), path);
  // A file that is not a whole number of records holds a part of a record at its end: reading
  // it fails as reading past the end of the file would.
  const long records = users.FileSize();
  const bool partial = FileBytes(path) % static_cast<long>(sizeof(UserRecord)) != 0;
  UserRecord user{};
  for (long i = 0; i < records + (partial ? 1 : 0); ++i) {
    platform::CheckIo(users.Read(&user), path);
    RankUser(user);
  }
  platform::CheckIo(users.Close(), path);
}
