// The report screen: both league tables and the grand total in the sysop's colours.
#pragma once

#include "platform/pstring.h"

extern PString ColourSlots[10];  // slots 1..9
void LoadColours();
void ShowReport();
// The whole program after start-up: the league tables emptied, LoadColours, RankChatters,
// ShowReport.
void YakrankMain();
