// The line chat's replacement table, read from the board's text directory at the start of every
// chat.
#include "chat/word_wrap_table.h"

#include "bbs/door.h"
#include "platform/files.h"
#include "platform/process.h"
#include "text/text.h"

namespace {

PString UnderscoresToSpaces(PString text) {
  for (int i = 1; i <= text.Length(); ++i)
    if (text.At(i) == '_') text.Set(i, ' ');
  return text;
}

// An empty line counts too, since the loop then finds nothing to object to.
bool OnlySpaces(const PString& line) {
  for (int i = 1; i <= line.Length(); ++i)
    if (line.At(i) != ' ') return false;
  return true;
}

}  // namespace

bool AddReplacementLine(ReplacementTable& table, const PString& line) {
  if (table.count >= kReplacementEntries || OnlySpaces(line)) return false;
  table.entries[table.count++] = FitText(line, kReplacementEntryLength, true);
  // False can also follow a line that was stored: the 25th goes in, count reaches 25, and the
  // caller stops before reading a 26th.
  return table.count < kReplacementEntries;
}

ReplacementTable LoadReplacementTable() {
  ReplacementTable table;
  platform::TextFile file;
  file.Assign(Config.TextDir.Get() + "\\WORDWRAP.CFG");
  // Any error on opening, not just a missing file, leaves count at 0, so the chat runs without
  // replacements.
  if (file.Reset() != 0) return table;
  while (!file.Eof()) {
    PString line;
    platform::CheckIo(file.ReadLn(line), file.Name());
    if (!AddReplacementLine(table, line)) break;
  }
  file.Close();
  return table;
}

// The word is cut out before "_" becomes a space, so "_btw" yields " BTW" with its leading space
// kept. Capitals are needed because the chat compares it with upper-cased typing.
PString ReplacementKey(const PString& entry) { return UnderscoresToSpaces(UpperCase(WordAt(entry, 1))); }

PString ReplacementText(const PString& entry) { return UnderscoresToSpaces(WordAt(entry, 2)); }
