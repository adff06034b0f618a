// FIXME: placeholder until the helpers land.
#include "report/ranking.h"
#include "report/report.h"
// Empty bodies for functions ranking.cpp and report.cpp also define; linking both sets would give
// duplicate definitions.
ChatTable RecordTable, TotalTable;
int32_t GrandTotalMinutes = 0;
void ResetRanking() {}
void EnterInTable(ChatTable&, const PString&, int32_t) {}
void RankChatters() {}
PString ColourSlots[10];
void LoadColours() {}
void ShowReport() {}
void YakrankMain() {}
