// The board's text screens: the choice among the .PCB, .ANS and .ASC variants (and the
// conference-group "ALL" names), the display with code expansion and paging, the raw display and
// the existence test that many parts of the door use.
#include "output/text_display.h"

#include <cstdint>
#include <new>

#include "bbs/door.h"
#include "output/pipeline.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/process.h"
#include "text/text.h"

namespace {

constexpr uint8_t kEndOfFile = 26;  // ^Z; the platform also gives it at the physical end

constexpr const char* kVariantExtensions[] = {".PCB", ".ANS", ".ASC"};

bool EndsInAll(const PString& name) {
  return name.Length() >= 3 && UpperCase(name.Copy(name.Length() - 2, 3)) == PString("ALL");
}

// The name without its "ALL", followed by the caller's conference group.
PString GroupName(const PString& name) { return name.Copy(1, name.Length() - 3) + DoorRec.ConfAccess.Get(); }

bool HasVariant(const PString& base) {
  for (const char* ext : kVariantExtensions)
    if (FileFound(base + ext)) return true;
  return false;
}

// A name given without extension becomes its .PCB variant when there is one, for every caller;
// otherwise the variant of the caller's terminal kind, whether it exists or not.
PString ApplyExtensionRule(const PString& name) {
  PString dir, base, ext;
  platform::FSplit(name, dir, base, ext);
  if (!ext.Empty()) return name;
  if (FileFound(name + ".PCB")) return name + ".PCB";
  return name + "." + DoorRec.Emulation.Get();
}

// Turns paging back on at the end of every display; a counter left from a display without
// paging starts again at the top of the page.
void SwitchPagingOn() {
  DoorState& state = State();
  if (state.PauseEnabled == 0) state.LineCount = 1;
  state.PauseEnabled = 1;
}

// Reads a text file a byte at a time with one byte of look-ahead, so that the display can tell
// where a line ends before it takes the byte. Read errors end the door through the run-time
// error exit.
class ScreenReader {
 public:
  explicit ScreenReader(platform::TextFile& file) : file_(file) {}

  uint8_t Peek() {
    if (!have_next_) {
      platform::CheckIo(file_.ReadChar(next_), file_.Name());
      have_next_ = true;
    }
    return next_;
  }
  uint8_t Take() {
    uint8_t c = Peek();
    // The end-of-file character is never consumed: the file stays at its end.
    if (c != kEndOfFile) have_next_ = false;
    return c;
  }
  bool AtEnd() { return Peek() == kEndOfFile; }
  // A line ends before a CR, at ^Z and at the end of the file; an LF alone ends nothing.
  bool AtLineEnd() {
    uint8_t c = Peek();
    return c == ascii::kCr || c == kEndOfFile;
  }

 private:
  platform::TextFile& file_;
  uint8_t next_ = 0;
  bool have_next_ = false;
};

// The piece being collected lives in a heap block for the length of one display; the block is
// given back also when the call ends inside the display (at a page prompt).
class PieceBlock {
 public:
  PieceBlock() : piece_(new (platform::GetMem(sizeof(PString))) PString()) {}
  ~PieceBlock() { platform::FreeMem(piece_, sizeof(PString)); }
  PieceBlock(const PieceBlock&) = delete;
  PieceBlock& operator=(const PieceBlock&) = delete;
  PString& operator*() { return *piece_; }

 private:
  PString* piece_;
};

// Shows one line of the file: pieces of at most 255 characters, a new piece at every ESC so
// that an escape sequence always reaches the code engine whole, CR and LF left out. Every line
// but the first begins by dropping the CR LF that ended the line before; a line that holds only
// its line end (the first line included) prints an empty piece, so blank lines are kept.
void ShowLine(ScreenReader& reader, PString& piece, bool first_line) {
  piece.Clear();
  if (!first_line) {
    if (reader.Peek() == ascii::kCr) reader.Take();
    if (reader.Peek() == ascii::kLf) reader.Take();
  }
  while (!reader.AtLineEnd()) {
    uint8_t c = reader.Take();
    if (piece.Length() == PString::kCapacity || c == ascii::kEsc) {
      PrintFromFile(piece);
      piece.Clear();
    }
    if (c != ascii::kLf) piece.Append(c);
  }
  PrintFromFile(piece);
}

}  // namespace

bool FileFound(const PString& path) { return platform::FindFirst(path, platform::kAttrArchive); }

bool ShowTextFile(PString name) {
  // A conference-group name is taken as soon as any one of its variants exists.
  if (EndsInAll(name)) {
    PString group = GroupName(name);
    if (HasVariant(group)) name = group;
  }
  name = ApplyExtensionRule(name);

  bool opened = false;
  {
    platform::TextFile file;
    file.Assign(name);
    if (file.Reset() == 0) {
      opened = true;
      PieceBlock piece;
      ScreenReader reader(file);
      DoorState& state = State();
      bool stopped = false;
      for (bool first_line = true; !reader.AtEnd() && !stopped && state.FileDisplayMode == 0; first_line = false) {
        ShowLine(reader, *piece, first_line);
        // The line end counts the line and may bring up the page prompt; the last line of the
        // file gets none.
        if (!reader.AtEnd()) PrintLn(PString());
        if (state.StopDisplay) {
          state.StopDisplay = 0;
          stopped = true;
        }
      }
      file.Close();
    }
  }
  SwitchPagingOn();
  return opened;
}

bool ShowRawTextFile(PString name) {
  // The raw display keeps a name ending in ALL as long as it has a variant of its own.
  if (EndsInAll(name) && !HasVariant(name)) name = GroupName(name);
  name = ApplyExtensionRule(name);

  bool opened = false;
  {
    platform::TextFile file;
    file.Assign(name);
    if (file.Reset() == 0) {
      opened = true;
      DoorState& state = State();
      bool stopped = false;
      PString line;
      while (!file.Eof() && !stopped && state.FileDisplayMode == 0) {
        platform::CheckIo(file.ReadLn(line), file.Name());
        PrintRawLn(line);
        if (state.StopDisplay) {
          state.StopDisplay = 0;
          stopped = true;
        }
      }
      file.Close();
    }
  }
  State().PauseEnabled = 1;
  return opened;
}
