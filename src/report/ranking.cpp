// The chat league: the board's user file read once, first record to last, into the two top-ten
// tables (longest single chat, total chat time) and the board's grand total of chat minutes.
#include "report/ranking.h"

#include <cstddef>
#include <cstring>

#include "bbs/door.h"
#include "bbs/records.h"
#include "platform/files.h"
#include "platform/process.h"
#include "text/text.h"

constinit ChatTable RecordTable;
constinit ChatTable TotalTable;
int32_t GrandTotalMinutes = 0;

namespace {

constexpr int kNameColumns = 25;

}  // namespace

void ResetRanking() {
  RecordTable = ChatTable{};
  TotalTable = ChatTable{};
  GrandTotalMinutes = 0;
}

void EnterInTable(ChatTable& table, const PString& name, int32_t minutes) {
  // Equal figures keep the order of the user file: a newcomer goes below them.
  if (minutes <= table.places[kLeaguePlaces].minutes) return;
  const ChatPlace entry{FitText(name, kNameColumns, true), minutes};
  for (int p = 1; p < kLeaguePlaces; ++p) {
    if (table.places[p].minutes < minutes) {
      for (int q = kLeaguePlaces; q > p; --q) table.places[q] = table.places[q - 1];
      table.places[p] = entry;
      return;
    }
  }
  table.places[kLeaguePlaces] = entry;
}

namespace {

// One user's figures in both tables and the grand total. Most users of a large board enter
// neither table, so the name is only looked at for one who does.
template <typename NameOf>
void RankFigures(int32_t chat_record, int32_t chat_total, NameOf name_of) {
  // Each user's seconds beyond whole minutes are dropped before anything is added.
  const int32_t record_minutes = chat_record / kSecondsPerMinute;
  const int32_t total_minutes = chat_total / kSecondsPerMinute;
  GrandTotalMinutes =
      static_cast<int32_t>(static_cast<uint32_t>(GrandTotalMinutes) + static_cast<uint32_t>(total_minutes));
  if (record_minutes <= RecordTable.places[kLeaguePlaces].minutes &&
      total_minutes <= TotalTable.places[kLeaguePlaces].minutes)
    return;
  const PString name = name_of();
  EnterInTable(RecordTable, name, record_minutes);
  EnterInTable(TotalTable, name, total_minutes);
}

// A record of the user file as it lies in the file's block: only the fields the ranking needs
// are taken out of it.
void RankRecordBytes(const uint8_t* record) {
  int32_t chat_record;
  int32_t chat_total;
  std::memcpy(&chat_record, record + offsetof(UserRecord, ChatRecord), sizeof chat_record);
  std::memcpy(&chat_total, record + offsetof(UserRecord, ChatTotal), sizeof chat_total);
  RankFigures(chat_record, chat_total, [record] {
    decltype(UserRecord::UserName) field;
    std::memcpy(&field, record + offsetof(UserRecord, UserName), sizeof field);
    return field.Get();
  });
}

}  // namespace

void RankUser(const UserRecord& user) {
  RankFigures(user.ChatRecord, user.ChatTotal, [&user] { return user.UserName.Get(); });
}

void RankChatters() {
  platform::RecordFile users(sizeof(UserRecord));
  const PString path = StripTrailingBackslash(Config.NodeDir.Get()) + "\\users.dat";
  users.Assign(path);
  platform::CheckIo(users.Reset(), path);
  // Every record up to the end of the file. The end is counted in bytes: a file that is not a
  // whole number of records holds a part of a record at its end, and reading it fails as reading
  // past the end of the file would.
  while (!users.Eof()) {
    const uint8_t* record = nullptr;
    platform::CheckIo(users.ReadView(record), path);
    RankRecordBytes(record);
  }
  platform::CheckIo(users.Close(), path);
}
