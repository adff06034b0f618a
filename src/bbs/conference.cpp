// Look-ups in the board's conference files: a conference's directory from the node's conference
// list, and the highest file directory number from that directory's conference data file. Both
// files are optional; a missing one gives the empty answer.
#include "bbs/conference.h"

#include "bbs/door.h"
#include "platform/files.h"
#include "platform/process.h"
#include "text/text.h"

namespace {

constexpr size_t kConferenceBufferBytes = 4000;

// The conference list: the text directory, then its name. The board may store the directory
// with or without its final backslash; one is put between them when it is missing.
PString ConferenceListName() {
  PString path = Config.TextDir.Get();
  if (!path.Empty() && path.Last() != '\\' && path.Last() != ':') path += '\\';
  return path + "CONFCFG." + IntToStr(CommandNode, 0);
}

bool OpenForReading(platform::TextFile& file, const PString& path) {
  file.Assign(path);
  file.SetTextBuf(kConferenceBufferBytes);
  return file.Reset() == 0;
}

void ReadLine(platform::TextFile& file, PString& line) { platform::CheckIo(file.ReadLn(line), file.Name()); }

}  // namespace

PString ConferenceDir(uint8_t conference) {
  platform::TextFile file;
  if (!OpenForReading(file, ConferenceListName())) return PString();
  const PString number = IntToStr(conference, 0);
  PString result;
  PString line;
  while (!file.Eof()) {
    ReadLine(file, line);
    if (line.Empty()) break;  // an empty line ends the list
    if (line[0] == ';') continue;
    if (WordAt(line, 2) == number) {
      result = WordAt(line, 4);
      break;
    }
  }
  file.Close();
  return result;
}

uint8_t ConferenceLastDir(uint8_t conference) {
  platform::TextFile file;
  PString path = StripTrailingBackslash(ConferenceDir(conference)) + "\\CONFDATA." + IntToStr(CommandNode, 0);
  if (!OpenForReading(file, path)) return 0;
  uint8_t highest = 0;
  PString line;
  while (!file.Eof()) {
    ReadLine(file, line);
    if (line.Empty() || line[0] == ';') continue;
    if (UpperCase(WordAt(line, 1)) != PString("CONF_FILEPATH")) continue;
    int16_t n = StrToInt(WordAt(line, 2));
    if (n > highest) highest = static_cast<uint8_t>(n & 0xFF);
  }
  file.Close();
  return highest;
}
