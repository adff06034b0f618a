// The output pipeline: one printed text reaches the local screen (through the ANSI emulator),
// the capture file (expanded again without colours) and the caller's line, and printed lines
// are counted for the page prompt.
#include "output/pipeline.h"

#include <algorithm>
#include <cstring>

#include "bbs/door.h"
#include "comm/port.h"
#include "input/prompts.h"
#include "output/ansi_local.h"
#include "output/code_engine.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/process.h"
#include "text/text.h"

namespace {

constexpr size_t kPartBytes = 256;

struct Parts {
  PString* part[3];
};

// The empty text the line ends are sent with, made once (a PString() would be zeroed each time).
constinit const PString kNoText;

bool Capturing() { return DoorRec.CaptureOn != 0; }
bool Remote() { return DoorRec.LocalMode == 0; }

void SendParts(const Parts& live) {
  SendRemote(*live.part[0]);
  if (!live.part[1]->Empty()) SendRemote(*live.part[1]);
  if (!live.part[2]->Empty()) SendRemote(*live.part[2]);
}

// The capture pass: the text without its colour codes, expanded again into its own parts.
void CaptureText(const PString& text, const Parts& capture, bool line_end) {
  ExpandCodes(StripColourCodes(text), *capture.part[0], *capture.part[1], *capture.part[2], 0);
  CaptureWrite(*capture.part[0]);
  CaptureWrite(*capture.part[1]);
  CaptureWrite(*capture.part[2]);
  if (line_end) CaptureWriteLn(kNoText);
}

// The steps that Print, PrintLn and PrintFromFile share, on parts the caller owns (capture
// nullptr: the capture pass, when there is one, has its parts on the stack).
void PrintThrough(const PString& text, const Parts& live, const Parts* capture, bool line_end) {
  ExpandCodes(text, *live.part[0], *live.part[1], *live.part[2], 1);
  EchoLocal(*live.part[0]);
  EchoLocal(*live.part[1]);
  EchoLocal(*live.part[2]);
  if (line_end) EchoLocalLn(PString::Char(ascii::kCr));
  if (Capturing()) {
    if (capture) {
      CaptureText(text, *capture, line_end);
    } else {
      PString capture1, capture2, capture3;
      CaptureText(text, Parts{{&capture1, &capture2, &capture3}}, line_end);
    }
  }
  if (Remote()) {
    SendParts(live);
    if (line_end) SendRemoteLn(kNoText);
  }
}

void PrintOnStack(const PString& text, bool line_end) {
  PString live1, live2, live3;
  PrintThrough(text, Parts{{&live1, &live2, &live3}}, nullptr, line_end);
}

// A printed line counts towards the page, and a full page brings up the page prompt.
void CountLine() {
  DoorState& state = State();
  ++state.LineCount;
  if (state.LineCount >= DoorRec.ScreenLines && state.PauseEnabled != 0) {
    state.LineCount = 1;
    MorePrompt();
  }
}

PString CursorSequence(const PString& numbers, char final_letter) {
  return PString::Char(ascii::kEsc) + "[" + numbers + final_letter;
}

}  // namespace

void Print(PString text) {
  // Cursor moves, typed characters and other plain texts: what the expansion would give, without
  // its work.
  if (ExpandsToItself(text)) {
    EchoLocal(text);
    if (Capturing()) CaptureWrite(text);
    if (Remote()) SendRemote(text);
    return;
  }
  PrintOnStack(text, false);
}

void PrintLn(PString text) {
  if (text.Empty()) {
    PrintLineEnd();
    return;
  }
  PrintOnStack(text, true);
  CountLine();
}

void PrintLineEnd() {
  // What the expansion of no text gives, without its work.
  platform::HeapTake(ExpansionHeapBytes());
  platform::HeapGiveBack(ExpansionHeapBytes());
  EchoLocalLn(PString::Char(ascii::kCr));
  if (Capturing()) CaptureWriteLn(kNoText);
  if (Remote()) SendRemoteLn(kNoText);
  CountLine();
}

void PrintFromFile(const PString& text) {
  // The text file display calls this for every piece of every line. Its six parts count
  // against the door's heap as six blocks of kPartBytes, as the heap figure and running out
  // show; they live on the stack, and only their lengths are set (nothing reads past a length).
  static_assert(sizeof(PString) <= kPartBytes);
  platform::HeapTake(6 * kPartBytes);
  PString live1, live2, live3, capture1, capture2, capture3;
  const Parts capture{{&capture1, &capture2, &capture3}};
  PrintThrough(text, Parts{{&live1, &live2, &live3}}, &capture, false);
  platform::HeapGiveBack(6 * kPartBytes);
}

void PrintFromFilePlain(const uint8_t* chars, size_t n) {
  // The heap as each piece's PrintFromFile and expansion take it: what runs out, runs out here.
  platform::HeapTake(6 * kPartBytes);
  platform::HeapTake(ExpansionHeapBytes());
  platform::HeapGiveBack(ExpansionHeapBytes());
  // Each piece reaches the local screen, the capture file and the line as it stands; the three
  // are apart, so the characters of several pieces go to each at once.
  if (n > 0) {
    AnsiLocalWrite(chars, n);
    if (Capturing()) {
      for (size_t at = 0; at < n; at += PString::kCapacity) {
        const size_t take = std::min(n - at, static_cast<size_t>(PString::kCapacity));
        CaptureWrite(PString(reinterpret_cast<const char*>(chars + at), take));
      }
    }
    if (Remote()) SendRemoteBytes(chars, n);
  }
  platform::HeapGiveBack(6 * kPartBytes);
}

int ExpandFilePiece(const PString& text, uint8_t* out) {
  // The capture pass expands the text again without its colours: that takes PrintFromFile.
  if (Capturing()) return -1;
  return ExpandColourCodes(text, out);
}

int ExpandFilePieceRest(const uint8_t* chars, size_t n, size_t readable, size_t before, uint8_t* out) {
  if (Capturing()) return -1;
  const int expanded = ExpandColourText(chars, n, readable, out);
  if (expanded < 0 || before + static_cast<size_t>(expanded) > static_cast<size_t>(kColourLimit)) return -1;
  return expanded;
}

void PrintRaw(PString text) {
  if (Capturing()) CaptureWrite(text);
  platform::WriteText(text);
  if (Remote()) SendRemote(text);
}

void PrintRawLn(PString text) {
  if (Capturing()) CaptureWriteLn(text);
  platform::WriteLn(text);
  ++State().LineCount;
  if (Remote()) SendRemoteLn(text);
}

void EchoLocal(const PString& text) { AnsiLocalWrite(text.Data(), static_cast<size_t>(text.Length())); }

void EchoLocalLn(const PString& text) {
  EchoLocal(text);
  platform::WriteLn();
}

void CaptureWrite(const PString& text) {
  if (text.Empty()) return;
  platform::CheckIo(CaptureFile.Write(text), CaptureFile.Name());
}

void CaptureWriteLn(const PString& text) { platform::CheckIo(CaptureFile.WriteLn(text), CaptureFile.Name()); }

PString StripColourCodes(const PString& text) {
  PString result;
  const uint8_t* chars = text.Data();
  const int length = text.Length();
  int i = 1;
  // The whole text: the capture keeps every character that was printed, however long the line.
  while (i <= length) {
    const uint8_t next = text.At(i + 1);
    if (chars[i - 1] == '@' && (next == 'X' || next == 'x')) {
      i += 4;  // the code and its two digits; a code cut short by the end is dropped whole
      continue;
    }
    // The characters up to the next "@" go over as they stand.
    const void* at = std::memchr(chars + i, '@', static_cast<size_t>(length - i));
    const int end = at ? static_cast<int>(static_cast<const uint8_t*>(at) - chars) + 1 : length + 1;
    result.AppendBytes(chars + i - 1, static_cast<size_t>(end - i));
    i = end;
  }
  return result;
}

void CursorLeft(int16_t n) { Print(CursorSequence(IntToStr(n, 0), 'D')); }

void CursorRight(int16_t n) { Print(CursorSequence(IntToStr(n, 0), 'C')); }

void CursorTo(int16_t x, int16_t y) { Print(CursorSequence(IntToStr(y, 0) + ";" + IntToStr(x, 0), 'H')); }

void OpenCaptureFile() {
  // Other nodes' doors and the board may have the same files open: share them.
  platform::SetFileMode(platform::kFileModeShared);
  PString name = StripTrailingBackslash(Config.LogDir.Get()) + "\\VELCAP." + IntToStr(DoorRec.NodeNumber, 0);
  if (CaptureFile.IsOpen()) CaptureFile.Close();
  CaptureFile.Assign(name);
  // Appended to when it exists, else created, in one open: nothing captured before is cut away.
  platform::CheckIo(CaptureFile.AppendOrCreate(), name);
}

void CloseCaptureFile() {
  if (!CaptureFile.IsOpen()) return;
  platform::CheckIo(CaptureFile.Close(), CaptureFile.Name());
}
