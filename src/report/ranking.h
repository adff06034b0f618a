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

// The league as ranked so far. Not a subsystem's state but the program's result, which the report
// screen, boardtool league and the tests read by name; so it stays outside a state struct, and
// ResetDoor leaves it alone.
extern ChatTable RecordTable;
extern ChatTable TotalTable;
extern int32_t GrandTotalMinutes;

// Both tables empty and the grand total 0: the report's start and whoever else ranks users call
// this first.
void ResetRanking();
void EnterInTable(ChatTable& table, const PString& name, int32_t minutes);
void RankChatters();
// One user's figures entered in both tables and the grand total, as RankChatters does for each
// record of the user file: for tools that read the user file themselves (boardtool league).
void RankUser(const UserRecord& user);
