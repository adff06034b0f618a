// The chat's replacement table WORDWRAP.CFG: short keys that turn into longer texts as they are
// typed in the line chat.
#pragma once

#include "platform/pstring.h"

constexpr int kReplacementEntries = 25;
constexpr int kReplacementEntryLength = 45;

// The entries as the file gives them: each line cut or padded with spaces to 45 characters.
// Word 1 is the key, word 2 the replacement; "_" in either stands for a space.
struct ReplacementTable {
  PString entries[kReplacementEntries];
  int count = 0;
};

// Takes one line of the file into the table. Returns false when the line ends the table (an
// empty line or one of spaces only, which is no entry) or the table is full.
bool AddReplacementLine(ReplacementTable& table, const PString& line);

// Reads TextDir\WORDWRAP.CFG afresh. A missing file gives an empty table; a read error once the
// file is open ends the door through the run-time error exit.
ReplacementTable LoadReplacementTable();

// The key of an entry in capitals, with "_" turned into spaces; empty for an entry that has no
// usable key.
PString ReplacementKey(const PString& entry);
// The replacement of an entry as written, with "_" turned into spaces.
PString ReplacementText(const PString& entry);
