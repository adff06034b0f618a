// The report screen: both league tables and the grand total in the sysop's colours.
#pragma once

#include "platform/pstring.h"

// The report's layout: its columns and its own texts, as the caller reads them. boardtool
// league draws the same rows from these, without the colours.
namespace report {

constexpr int kColumns = 80;
constexpr int kHourColumns = 4;     // the hours right-aligned in these, then "h "
constexpr int kNoHourColumns = 6;   // the columns moved over when there are no hours
constexpr int kTimeColumnBack = 5;  // the move back before the grand total's time column
// The header of the two tables: each title between the texts before and after it.
constexpr const char* kRecordHeadBefore = " # hANDLE   .:[";
constexpr const char* kRecordTitle = "cHAT rECORD";
constexpr const char* kRecordHeadAfter = "]:.      tIME  #";
constexpr const char* kTotalHeadBefore = " hANDLE    .:[";
constexpr const char* kTotalTitle = "cHAT tOTAL";
constexpr const char* kTotalHeadAfter = "]:.      tIME ";
// The program's banner and the grand-total label: 73 columns together, so that the cursor move
// back by five puts the total's time column under the right table's time column (69 to 79).
// The label ends in spaces where the time column skips columns instead of writing them.
constexpr const char* kBanner = " yAKRANK  .:[tHE bOARD'S cHAT lEAGUE]:.";
constexpr const char* kTotalLabel = "                 gRAND tOTAL:     ";

}  // namespace report

// The report's colours from YAKRANK.INI, slots 1..9. LoadColours sets every slot before each
// report, so no reset is needed and they stay outside a state struct.
extern PString ColourSlots[10];
void LoadColours();
void ShowReport();
// The whole program after start-up: the league tables emptied, LoadColours, RankChatters,
// ShowReport.
void YakrankMain();
