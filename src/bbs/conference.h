// Look-ups in the board's conference list (CONFCFG.<node>), the conference data files and the
// conference access files.
#pragma once

#include <cstdint>

#include "platform/pstring.h"

PString ConferenceDir(uint8_t conference);
uint8_t ConferenceLastDir(uint8_t conference);
// The conference's place among the numbered conferences of the caller's access file
// (<ConfAccess>.NFO): 0 for conference 0, -1 when it is not listed or the file is missing.
int16_t ConferenceOrdinal(uint8_t conference);
// The conference's name from the conference list, underscores shown as spaces; empty when the
// conference or the list is missing.
PString ConferenceName(uint8_t conference);
