// The board's colour codes (@Xbf) and information codes (@NAME@) expanded into what is sent.
#pragma once

#include <cstdint>

#include "platform/pstring.h"

// live = 1: the pass that is shown; live = 0: the capture pass.
void ExpandCodes(const PString& text, PString& part1, PString& part2, PString& part3, uint8_t live);
int16_t ConferenceOrdinal(uint8_t conference);
PString ConferenceName(uint8_t conference);

// A text from a caller's record as the characters it holds: every control byte (and DEL) shows
// as "?" and takes its one column, so a field cannot move the cursor, clear the screen or end a
// line on the caller's terminal or the sysop's screen.
PString ShownAsText(const PString& text);
