// The board's text screens: the choice among the .PCB, .ANS and .ASC variants (and the
// conference-group "ALL" names), the display with code expansion and paging, the raw display and
// the existence test that many parts of the door use.
#include "output/text_display.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The bytes at which the scan of a line stops: the line ends (CR, ^Z), LF (left out) and the
// characters that may start a code. ESC, which starts a new piece, is not among them: where a
// piece begins matters only to a piece that holds a code.
constexpr auto kStopsScan = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<size_t>(c)] = MayStartCode(static_cast<uint8_t>(c));
  table[ascii::kCr] = true;
  table[kEndOfFile] = true;
  table[ascii::kLf] = true;
  return table;
}();

#if defined(__SSE2__)
// A bit for each of the 16 bytes of v that is one of bytes (bit i: byte i).
template <typename... Bytes>
inline unsigned BytesOf(__m128i v, Bytes... bytes) {
  __m128i any = _mm_setzero_si128();
  ((any = _mm_or_si128(any, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(bytes))))), ...);
  return static_cast<unsigned>(_mm_movemask_epi8(any));
}
#endif

// The first byte from p on (before end) at which the scan stops, or end; last_esc is the last
// ESC before it (nullptr: none), found on the way, where a piece without a code begins. With
// kCopy, the bytes before the stop are copied to `to` in the same step (16 at a time: up to 15
// bytes past them may be written, as many as lie before end).
template <bool kCopy>
const uint8_t* ScanToStop(const uint8_t* p, const uint8_t* end, const uint8_t*& last_esc, uint8_t* to) {
  last_esc = nullptr;
  const uint8_t* const from = p;
#if defined(__SSE2__)
  static_assert(MayStartCode('@') && MayStartCode(':') && MayStartCode(1));
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if constexpr (kCopy) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + (p - from)), v);
    const unsigned mask = BytesOf(v, ascii::kCr, ascii::kLf, kEndOfFile, '@', ':', 1);
    unsigned escs = BytesOf(v, ascii::kEsc);
    if (mask != 0) {
      const unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
      escs &= (1u << k) - 1;  // those before the stop
      if (escs != 0) last_esc = p + (31 - __builtin_clz(escs));
      return p + k;
    }
    // An ESC in about every other block: chosen without a branch. (escs | 1 keeps clz defined.)
    last_esc = escs != 0 ? p + (31 - __builtin_clz(escs | 1)) : last_esc;
  }
#endif
  for (; p < end && !kStopsScan[*p]; ++p) {
    if constexpr (kCopy) to[p - from] = *p;
    if (*p == ascii::kEsc) last_esc = p;
  }
  return p;
}

const uint8_t* NextStop(const uint8_t* p, const uint8_t* end, const uint8_t*& last_esc) {
  return ScanToStop<false>(p, end, last_esc, nullptr);
}

// The bytes that end the rest of a piece begun by a code start, or make its quick expansion give
// way to the long one: ESC (a new piece), the line ends (CR, ^Z), LF (left out of the piece,
// which is then not the bytes as they lie) and the pause (^A).
constexpr auto kBreaksPiece = [] {
  std::array<bool, 256> table{};
  for (const uint8_t c : {ascii::kEsc, ascii::kCr, kEndOfFile, ascii::kLf, uint8_t{1}}) table[c] = true;
  return table;
}();

// The first byte from p on (before end) that breaks a piece, or end.
const uint8_t* NextPieceBreak(const uint8_t* p, const uint8_t* end) {
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned mask = BytesOf(v, ascii::kEsc, ascii::kCr, ascii::kLf, kEndOfFile, 1);
    if (mask != 0) return p + __builtin_ctz(mask);
  }
#endif
  while (p < end && !kBreaksPiece[*p]) ++p;
  return p;
}

// The display's output on its way to the pipeline. A line is cut into pieces of at most 255
// characters, a new piece at every ESC, so that an escape sequence always reaches the code
// engine whole. A piece without a code is printed as it stands (PrintFromFilePlain); one whose
// codes are colour codes alone is expanded in place (ExpandFilePiece); any other piece goes to
// PrintFromFile after everything before it. The characters go out in runs as long as the
// gathering holds, at the latest at every line end.
class FileOutput {
 public:
  explicit FileOutput(PString& piece) : piece_(piece) {}

  // n characters taken as they stand, none of them a line end, an LF or a code's start; the
  // last ESC among them is at last_esc (nullptr: none).
  void Take(const uint8_t* p, size_t n, const uint8_t* last_esc) {
    // A piece that holds a code ends at the next ESC or when it is full.
    while (n > 0 && piece_code_) {
      if (piece_length_ == kPieceChars) {
        EndPiece();
        break;
      }
      const size_t scan = std::min(n, kPieceChars - piece_length_);
      const void* esc = std::memchr(p, ascii::kEsc, scan);
      const size_t k = esc ? static_cast<size_t>(static_cast<const uint8_t*>(esc) - p) : scan;
      Append(p, k);
      piece_length_ += k;
      p += k;
      n -= k;
      if (esc) EndPiece();
    }
    if (n == 0) return;
    // Pieces without a code: their characters go out as they stand, and only where the last
    // of them begins is kept (at its last ESC, or 255 characters after a piece's start).
    Append(p, n);
    // (The characters of a piece with a code taken above hold no ESC: the last one is among these.)
    TookPlain(p, n, last_esc);
  }

  // The characters from p on (before end) up to the next line end, LF or code start, which is
  // given (or end): taken as Take takes them. Outside a piece with a code, where the gathering
  // has room, they are gathered in the same step as the scan for the stop.
  const uint8_t* TakeToStop(const uint8_t* p, const uint8_t* end) {
    const uint8_t* last_esc = nullptr;
    const size_t room = kGatherBytes - std::min(count_, kGatherBytes);
    if (!piece_code_ && room >= 16) {
      const uint8_t* const limit = p + std::min(room, static_cast<size_t>(end - p));
      const uint8_t* const stop = ScanToStop<true>(p, limit, last_esc, gathered_ + count_);
      const size_t n = static_cast<size_t>(stop - p);
      count_ += n;
      TookPlain(p, n, last_esc);
      if (stop < limit || limit == end) return stop;
      p = stop;  // the gathering is full: the rest the usual way
    }
    const uint8_t* const stop = NextStop(p, end, last_esc);
    if (stop > p) Take(p, static_cast<size_t>(stop - p), last_esc);
    return stop;
  }

  // A character that may start a code.
  void TakeCodeStart(uint8_t c) {
    if (piece_length_ == kPieceChars) EndPiece();
    Append(&c, 1);
    ++piece_length_;
    piece_code_ = true;
  }

  // The code start at p (before end) when it begins to hold a code in a piece: where the rest of
  // the piece lies whole among the bytes up to end, as they stand, and its codes are colour codes
  // that ExpandFilePiece would expand, the piece is expanded straight from them into the
  // gathering (what EndPiece would gather, without collecting the piece first), and the position
  // after it is given. Else nullptr, and nothing is taken: the piece goes the long way.
  const uint8_t* TakeColouredPiece(const uint8_t* p, const uint8_t* end) {
    if (piece_code_ || count_ + kExpandedBytes > sizeof gathered_) return nullptr;
    // A full piece ends before the code start, which then begins the next one.
    const size_t before = piece_length_ == kPieceChars ? 0 : piece_length_;
    const size_t room = kPieceChars - before;
    const size_t ahead = static_cast<size_t>(end - p);
    const uint8_t* const last = p + std::min(room, ahead);
    const uint8_t* const piece_end = NextPieceBreak(p, last);
    if (piece_end == last) {
      if (room > ahead) return nullptr;  // the piece may go on past the bytes at hand
    } else if (*piece_end == ascii::kLf || *piece_end == 1) {
      return nullptr;
    }
    const int n = ExpandFilePieceRest(p, static_cast<size_t>(piece_end - p), ahead, before, gathered_ + count_);
    if (n < 0) return nullptr;
    count_ += static_cast<size_t>(n);
    piece_length_ = 0;
    return piece_end;
  }

  // The line's last piece (empty perhaps) ends.
  void EndLine() { EndPiece(); }

  // The line end after a line: when PrintLineEnd would do no more than print it and count the
  // line (no capture, and the count brings up no page prompt), it is gathered with the lines as
  // the caller receives it (LF CR), which the local screen takes as its own CR and CR LF; else
  // everything gathered is printed and then PrintLineEnd.
  void LineEnd() {
    DoorState& state = State();
    if (DoorRec.CaptureOn == 0 && (state.PauseEnabled == 0 || state.LineCount + 1 < DoorRec.ScreenLines)) {
      static constexpr uint8_t kLineEnd[] = {ascii::kLf, ascii::kCr};
      Append(kLineEnd, sizeof kLineEnd);
      ++state.LineCount;
    } else {
      Flush(0);
      PrintLineEnd();
    }
  }

  // Everything gathered is printed.
  void FlushAll() { Flush(0); }

  // Prints what was gathered before the piece being collected (before the file is read again:
  // a read error then ends the door after every piece before it, as it would piece by piece).
  void FlushBeforePiece() { Flush(piece_length_); }

 private:
  static constexpr size_t kPieceChars = PString::kCapacity;
  static constexpr size_t kGatherBytes = 64 * 1024;

  // The n characters at p, of pieces without a code and their last ESC at last_esc (nullptr:
  // none), have been gathered: where the last of their pieces begins.
  void TookPlain(const uint8_t* p, size_t n, const uint8_t* last_esc) {
    const size_t since_start = last_esc != nullptr ? n - static_cast<size_t>(last_esc - p) : piece_length_ + n;
    piece_length_ = since_start <= kPieceChars ? since_start : (since_start - 1) % kPieceChars + 1;
  }

  // Prints all but the last `keep` bytes gathered, which stay.
  void Flush(size_t keep) {
    if (count_ > keep) {
      PrintFromFilePlain(gathered_, count_ - keep);
      std::memmove(gathered_, gathered_ + count_ - keep, keep);
      count_ = keep;
    }
  }

  // The characters of the piece being collected are the last piece_length_ bytes gathered.
  void Append(const uint8_t* p, size_t n) {
    while (n > 0) {
      // A full gathering keeps as much as the longest piece.
      if (count_ >= kGatherBytes) Flush(kPieceChars);
      const size_t take = std::min(n, kGatherBytes - count_);
      std::memcpy(gathered_ + count_, p, take);
      count_ += take;
      p += take;
      n -= take;
    }
  }

  void EndPiece() {
    if (piece_code_) {
      piece_.Clear();
      piece_.AppendBytes(gathered_ + count_ - piece_length_, piece_length_);
      count_ -= piece_length_;
      if (count_ + kExpandedBytes > sizeof gathered_) Flush(0);
      const int n = ExpandFilePiece(piece_, gathered_ + count_);
      if (n >= 0) {
        count_ += static_cast<size_t>(n);
      } else {
        Flush(0);
        PrintFromFile(piece_);
      }
    }
    piece_length_ = 0;
    piece_code_ = false;
  }

  PString& piece_;
  size_t piece_length_ = 0;  // the characters of the piece being collected
  bool piece_code_ = false;  // one of them may start a code
  size_t count_ = 0;
  uint8_t gathered_[kGatherBytes + kExpandedBytes];
};

// Reads a text file in the runs it has buffered, so that the display can tell where a line
// ends before it takes a byte. At the end of the file it reads as the end-of-file character,
// which is never consumed. Read errors end the door through the run-time error exit; what was
// gathered is printed before each read.
class ScreenReader {
 public:
  ScreenReader(platform::TextFile& file, FileOutput& output) : file_(file), output_(output) {}

  // The bytes ahead: at least one, or none at the end of the file. The file is asked only when
  // those it gave last are used up (until then it would give the same).
  void Ahead(const uint8_t*& data, size_t& n) {
    if (left_ == 0) {
      output_.FlushBeforePiece();
      platform::CheckIo(file_.ReadAhead(data_, left_), file_.Name());
    }
    data = data_;
    n = left_;
  }
  uint8_t Peek() {
    const uint8_t* data = nullptr;
    size_t n = 0;
    Ahead(data, n);
    return n != 0 ? data[0] : kEndOfFile;
  }
  // Moves past n bytes of those Ahead gave.
  void Skip(size_t n) {
    file_.Skip(n);
    data_ += n;
    left_ -= n;
  }
  bool AtEnd() { return Peek() == kEndOfFile; }

 private:
  platform::TextFile& file_;
  FileOutput& output_;
  const uint8_t* data_ = nullptr;  // the buffered run's bytes not yet skipped
  size_t left_ = 0;                // and their number: none, and the next look reads
};

// Shows one line of the file, CR and LF left out. Every line but the first begins by dropping
// the CR LF that ended the line before; a line that holds only its line end (the first line
// included) prints an empty piece, so blank lines are kept.
void ShowLine(ScreenReader& reader, FileOutput& output, bool first_line) {
  if (!first_line) {
    if (reader.Peek() == ascii::kCr) reader.Skip(1);
    if (reader.Peek() == ascii::kLf) reader.Skip(1);
  }
  bool line_end = false;
  while (!line_end) {
    const uint8_t* data = nullptr;
    size_t n = 0;
    reader.Ahead(data, n);
    if (n == 0) break;  // the end of the file ends the line
    const uint8_t* p = data;
    const uint8_t* const end = data + n;
    while (p < end) {
      p = output.TakeToStop(p, end);
      if (p == end) break;
      const uint8_t c = *p;
      if (c == ascii::kCr || c == kEndOfFile) {
        line_end = true;
        break;
      }
      if (c == ascii::kLf) {
        ++p;
      } else if (const uint8_t* after = output.TakeColouredPiece(p, end)) {
        p = after;
      } else {
        ++p;
        output.TakeCodeStart(c);
      }
    }
    reader.Skip(static_cast<size_t>(p - data));
  }
  output.EndLine();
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
      FileOutput output(*piece);
      ScreenReader reader(file, output);
      DoorState& state = State();
      bool stopped = false;
      for (bool first_line = true; !reader.AtEnd() && !stopped && state.FileDisplayMode == 0; first_line = false) {
        ShowLine(reader, output, first_line);
        // The line end counts the line and may bring up the page prompt; the last line of the
        // file gets none.
        if (!reader.AtEnd()) output.LineEnd();
        if (state.StopDisplay) {
          state.StopDisplay = 0;
          stopped = true;
        }
      }
      output.FlushAll();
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
