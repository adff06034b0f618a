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
// The live expansion of a text whose only codes are colour codes ("@X" and the two characters
// after it; ":" and every other character taken as it stands): its parts one after the other,
// written at out (room for kExpandedBytes: the parts and 16 bytes that a colour sequence's
// copy may overrun), and their length. -1 for any other text (an
// information code, a pause, an "@" that starts no colour code): only ExpandCodes carries
// those out. A text of this kind has no effect beyond its parts.
constexpr size_t kExpandedBytes = 3 * 255 + 16;
int ExpandColourCodes(const PString& text, uint8_t* out);
// A part takes a colour sequence up to this length: an expansion of no more is its first part.
constexpr int kColourLimit = 253;
// ExpandColourCodes' expansion of the length (at most 255) characters at chars as one run, not
// laid out in parts: its length (written at out, with the same room), or -1 for a text of any
// other kind. When it is no longer than kColourLimit, it is what ExpandColourCodes gives.
// `readable` bytes (length or more) may be read at chars: the bytes past the text are never
// used, but reading them lets the copy take 16 at a time.
int ExpandColourText(const uint8_t* chars, size_t length, size_t readable, uint8_t* out);
// The heap that ExpandCodes counts for its working record while it runs.
size_t ExpansionHeapBytes();
