// The chat league: the users ranked by their longest chat and by their total chat time.
#pragma once

#include <cstdint>

#include "platform/pstring.h"

struct UserRecord;

constexpr int kLeaguePlaces = 10;  // each table's top ten

struct ChatPlace {
  PString name;  // cut or padded to 25 when a user is entered
  int32_t minutes = 0;
};
struct ChatTable {
  ChatPlace places[kLeaguePlaces + 1];  // places[1] .. places[10]; places[0] unused
};

extern ChatTable RecordTable;
extern ChatTable TotalTable;
extern int32_t GrandTotalMinutes;

// Both tables empty and the grand total 0. The door's reset leaves the league alone: the
// report's start and whoever else ranks users call this first.
void ResetRanking();
void EnterInTable(ChatTable& table, const PString& name, int32_t minutes);
void RankChatters();
// One user's figures entered in both tables and the grand total, as RankChatters does for each
// record of the user file: for tools that read the user file themselves (boardtool league).
void RankUser(const UserRecord& user);
