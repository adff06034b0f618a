// The board's text screens: the choice among the .PCB, .ANS and .ASC variants (and the
// conference-group "ALL" names), the display with code expansion and paging, the raw display and
// the existence test that many parts of the door use.
#include "output/text_display.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>

#include "bbs/door.h"
#include "output/code_engine.h"
#include "output/pipeline.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/process.h"
#include "text/text.h"

namespace {

constexpr uint8_t kEndOfFile = 26;  // ^Z; the platform also gives it at the physical end

constexpr size_t kReadBytes = 32 * 1024;  // the display reads its file in blocks of this size
constexpr int kLongestPlainPiece = 254;   // the longest piece ExpandsToItself takes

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

// Reads a text file in the runs it has buffered, so that the display can tell where a line
// ends before it takes a byte. At the end of the file it reads as the end-of-file character,
// which is never consumed. Read errors end the door through the run-time error exit.
class ScreenReader {
 public:
  explicit ScreenReader(platform::TextFile& file) : file_(file) {}

  // The bytes ahead: at least one, or none at the end of the file.
  void Ahead(const uint8_t*& data, size_t& n) { platform::CheckIo(file_.ReadAhead(data, n), file_.Name()); }
  uint8_t Peek() {
    const uint8_t* data = nullptr;
    size_t n = 0;
    Ahead(data, n);
    return n != 0 ? data[0] : kEndOfFile;
  }
  // Moves past n bytes of those Ahead gave.
  void Skip(size_t n) { file_.Skip(n); }
  bool AtEnd() { return Peek() == kEndOfFile; }

 private:
  platform::TextFile& file_;
};

// What a byte of a line means to the display: it ends the line (CR, ^Z), starts a new piece
// (ESC), is left out (LF), or is taken as it stands, and then it may start a code for the
// expansion or not.
enum ByteKind : uint8_t { kTaken, kEndsLine, kStartsPiece, kLeftOut, kTakenMayStartCode };
constexpr auto kByteKind = [] {
  std::array<ByteKind, 256> table{};
  for (int c = 0; c < 256; ++c)
    if (MayStartCode(static_cast<uint8_t>(c))) table[static_cast<size_t>(c)] = kTakenMayStartCode;
  table[ascii::kCr] = kEndsLine;
  table[kEndOfFile] = kEndsLine;
  table[ascii::kEsc] = kStartsPiece;
  table[ascii::kLf] = kLeftOut;
  return table;
}();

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

// The pieces of a line on their way to PrintFromFile. Pieces that the expansion gives back as
// they stand are gathered and printed together (PrintFromFilePlain); any other piece first
// prints those gathered before it.
class PieceOutput {
 public:
  // may_hold_code: a character of the piece may start a code (else ExpandsToItself needs no look).
  void Print(const PString& piece, bool may_hold_code) {
    if (piece.Empty() || (!may_hold_code && piece.Length() <= kLongestPlainPiece) || ExpandsToItself(piece)) {
      const size_t n = static_cast<size_t>(piece.Length());
      if (count_ + n > sizeof plain_) Flush();
      std::memcpy(plain_ + count_, piece.Data(), n);
      count_ += n;
      pending_ = true;
      return;
    }
    Flush();
    PrintFromFile(piece);
  }
  void Flush() {
    if (pending_) PrintFromFilePlain(plain_, count_);
    count_ = 0;
    pending_ = false;
  }

 private:
  uint8_t plain_[4096];
  size_t count_ = 0;
  bool pending_ = false;
};

// Shows one line of the file: pieces of at most 255 characters, a new piece at every ESC so
// that an escape sequence always reaches the code engine whole, CR and LF left out. Every line
// but the first begins by dropping the CR LF that ended the line before; a line that holds only
// its line end (the first line included) prints an empty piece, so blank lines are kept.
void ShowLine(ScreenReader& reader, PString& piece, bool first_line) {
  piece.Clear();
  if (!first_line) {
    if (reader.Peek() == ascii::kCr) reader.Skip(1);
    if (reader.Peek() == ascii::kLf) reader.Skip(1);
  }
  PieceOutput output;
  bool may_hold_code = false;
  // A full piece is printed when one more character comes, and a new one starts at every ESC.
  auto flush_if = [&piece, &output, &may_hold_code](bool now) {
    if (now || piece.Length() == PString::kCapacity) {
      output.Print(piece, may_hold_code);
      piece.Clear();
      may_hold_code = false;
    }
  };
  bool line_end = false;
  while (!line_end) {
    // What was gathered is printed before the file is read again: a read error then ends the
    // door after every piece before it, as it would piece by piece.
    output.Flush();
    const uint8_t* data = nullptr;
    size_t n = 0;
    reader.Ahead(data, n);
    if (n == 0) break;  // the end of the file ends the line
    size_t i = 0;
    while (i < n) {
      const ByteKind kind = kByteKind[data[i]];
      if (kind == kEndsLine) {
        line_end = true;
        break;
      }
      if (kind == kTaken || kind == kTakenMayStartCode) {
        // A run of characters taken as they stand, as much of it at a time as the piece holds.
        size_t end = i;
        bool run_holds_code = false;
        for (; end < n; ++end) {
          const ByteKind k = kByteKind[data[end]];
          if (k == kTakenMayStartCode) {
            run_holds_code = true;
          } else if (k != kTaken) {
            break;
          }
        }
        while (i < end) {
          flush_if(false);
          const size_t take = std::min(end - i, static_cast<size_t>(PString::kCapacity - piece.Length()));
          if (run_holds_code && !may_hold_code) {
            if (take == end - i) {
              may_hold_code = true;
            } else {
              // The run goes on in the next piece: this piece holds a code's start only if its part does.
              for (size_t k = i; k < i + take && !may_hold_code; ++k) may_hold_code = kByteKind[data[k]] != kTaken;
            }
          }
          piece.AppendBytes(data + i, take);
          i += take;
        }
        continue;
      }
      flush_if(kind == kStartsPiece);
      if (kind == kStartsPiece) piece.Append(data[i]);
      ++i;
    }
    reader.Skip(i);
  }
  output.Print(piece, may_hold_code);
  output.Flush();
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
    file.SetTextBuf(kReadBytes);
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
