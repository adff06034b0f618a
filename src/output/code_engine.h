// The board's colour codes (@Xbf) and information codes (@NAME@) expanded into what is sent.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bbs/conference.h"  // the conference look-ups that the information codes show
#include "platform/pstring.h"

// live = 1: the pass that is shown; live = 0: the capture pass.
void ExpandCodes(const PString& text, PString& part1, PString& part2, PString& part3, uint8_t live);
// The characters that may start something other than plain text for ExpandCodes: a code ("@"),
// a width modifier (":"), a pause (^A).
constexpr bool MayStartCode(uint8_t c) { return c == '@' || c == ':' || c == 1; }
// A text that ExpandCodes gives back as it stands, in the first part alone: 1 to 254 characters,
// none of which may start a code, a width modifier or a pause.
bool ExpandsToItself(const PString& text);
// The heap that ExpandCodes counts for its working record while it runs.
size_t ExpansionHeapBytes();
