// Look-ups in the board's conference files: a conference's directory and name from the node's
// conference list, the highest file directory number from that directory's conference data file,
// and a conference's place in the caller's access file. Every one of these files is optional; a
// missing one gives the empty answer.
#include "bbs/conference.h"

#include "bbs/door.h"
#include "platform/files.h"
#include "platform/process.h"
#include "text/text.h"

namespace {

constexpr size_t kConferenceBufferBytes = 4000;

// A conference file name: the directory, then the name. The board may store the directory with
// or without its final backslash; one is put between them when it is missing.
PString JoinDir(const PString& dir, const char* name) {
  PString path = dir;
  if (!path.Empty() && path.Last() != '\\' && path.Last() != ':') path += '\\';
  return path + name;
}

// The conference list: the text directory, then its name.
PString ConferenceListName() { return JoinDir(Config.TextDir.Get(), "CONFCFG.") + IntToStr(CommandNode, 0); }

// Opens a conference text file; false when it is not there (the conference files are optional).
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

int16_t ConferenceOrdinal(uint8_t conference) {
  platform::TextFile file;
  PString path = StripTrailingBackslash(Config.ConfInfoDir.Get()) + "\\" + DoorRec.ConfAccess.Get() + ".NFO";
  if (!OpenForReading(file, path)) return conference == 0 ? 0 : -1;
  int16_t result = -1;
  if (conference == 0) {
    result = 0;
  } else {
    int16_t count = 1;
    PString line;
    while (!file.Eof()) {
      ReadLine(file, line);
      if (line.Empty()) break;
      if (UpperCase(WordAt(line, 1)) == PString("CONFERENCE")) {
        int16_t number = StrToInt(WordAt(line, 2));
        if (number == conference) result = count;
        if (number != 0) ++count;
      }
    }
  }
  file.Close();
  return result;
}

PString ConferenceName(uint8_t conference) {
  platform::TextFile file;
  PString path = JoinDir(Config.TextDir.Get(), "CONFCFG.") + IntToStr(DoorRec.NodeNumber, 0);
  if (!OpenForReading(file, path)) return PString();
  PString result;
  PString line;
  while (!file.Eof()) {
    ReadLine(file, line);
    if (line.Empty()) break;
    if (line[0] == ';') continue;
    if (FitText(line, 10, true) != PString("CONFERENCE")) continue;
    if (StrToInt(line.Copy(14, 3)) != conference) continue;
    PString name = line.Copy(20, 20);
    int space = name.Pos(PString(" "));
    if (space > 0) name.SetLength(space - 1);
    for (int i = 1; i <= name.Length(); ++i)
      if (name.At(i) == '_') name.Set(i, ' ');
    result = name;
    break;
  }
  file.Close();
  return result;
}
