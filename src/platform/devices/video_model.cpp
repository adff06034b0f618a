#include "platform/devices/video_model.h"

#include <algorithm>
#include <cstring>

#include "platform/console.h"
#include "platform/constant_init.h"
#include "platform/memory.h"
#include "platform/video_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::internal {
namespace {

// The two text buffers, each on pages of its own.
YAK_LARGE_ZEROS alignas(4096) uint8_t colour_buffer[kVideoMemoryBytes];
YAK_LARGE_ZEROS alignas(4096) uint8_t mono_buffer[kVideoMemoryBytes];
// How much of a text buffer has been written. Its pages come in only where it is written, so
// the part past the rows a mode shows stays the zeros the program was loaded with until someone
// may read it: a mode set, which clears the whole buffer, writes the blanks of the rows it shows
// at once, and those of the rest when the whole buffer is handed out (VideoBuffer), the only way
// to reach it. At start-up that is the one or two pages the screen shows instead of eight.
struct Written {
  // From here to the end the bytes are still zero in memory,
  size_t zero_from = 0;
  // and stand for blank cells in the normal attribute (a mode set cleared them), not zeros.
  bool zeros_are_blank = false;
};
// The adapter and the bookkeeping of the buffers, side by side on one page.
struct VideoMemoryState {
  VideoAdapter adapter;
  Written colour, mono;
};
VideoMemoryState video;
VideoAdapter& adapter = video.adapter;
uint8_t keyboard_flags[2];

bool IsMonoMode(int mode) {
  constexpr int kModeHercules = 7;
  int base = mode & 0xFF;
  return base == kModeMono || base == kModeHercules;
}

size_t Offset(int x, int y) {
  return (static_cast<size_t>(y - 1) * kColumns + static_cast<size_t>(x - 1)) * kBytesPerCell;
}

bool OnScreen(int x, int y) { return x >= 1 && x <= kColumns && y >= 1 && y <= adapter.rows; }

constexpr size_t kRowBytes = static_cast<size_t>(kColumns) * kBytesPerCell;
static_assert(kRowBytes == static_cast<size_t>(kVideoRowBytes));

// Moves bytes from src to the lower address dst, the two at least a row apart. A scroll moves a
// window's rows on every line feed at its bottom: 32 bytes a step in SSE2 registers (which every
// x86-64 processor has) is several times as fast as memmove on these short overlapping blocks.
// No processor check: asking the processor which extensions it has costs tens of microseconds
// at every start on a virtual machine, more than a call's scrolling gains from wider ones.
void MoveDown(uint8_t* dst, const uint8_t* src, size_t bytes) {
#if defined(__SSE2__)
  size_t i = 0;
  for (; i + 32 <= bytes; i += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 16), b);
  }
  for (; i < bytes; ++i) dst[i] = src[i];
#else
  std::memmove(dst, src, bytes);
#endif
}

// Blanks n cells from cell on in attr.
void BlankCells(uint8_t* cell, size_t n, uint8_t attr) {
  // Four cells to a 64-bit store, in memory order, then the cells left over.
  const uint8_t blank[8] = {kBlank, attr, kBlank, attr, kBlank, attr, kBlank, attr};
  uint64_t four;
  std::memcpy(&four, blank, sizeof four);
  size_t x = 0;
  for (; x + 4 <= n; x += 4) std::memcpy(cell + x * kBytesPerCell, &four, sizeof four);
  for (; x < n; ++x) {
    cell[x * kBytesPerCell] = kBlank;
    cell[x * kBytesPerCell + 1] = attr;
  }
}

// The bytes of the buffer of segment, written out up to end: the blanks that its zeros there
// stand for are written, and from then on they may be written to.
uint8_t* WrittenUpTo(uint16_t segment, size_t end) {
  const bool mono = segment == kMonoSegment;
  uint8_t* bytes = mono ? mono_buffer : colour_buffer;
  Written& written = mono ? video.mono : video.colour;
  if (written.zero_from < end) {
    if (written.zeros_are_blank)
      BlankCells(bytes + written.zero_from, (end - written.zero_from) / kBytesPerCell, kNormalAttr);
    written.zero_from = end;
  }
  return bytes;
}

// The buffer of the current mode, for the cells of the rows it shows.
uint8_t* ScreenBuffer() { return WrittenUpTo(ActiveVideoSegment(), static_cast<size_t>(adapter.rows) * kRowBytes); }

}  // namespace

VideoAdapter& VideoState() { return adapter; }

void PowerOnVideo(bool font8x8) {
  std::memset(colour_buffer, 0, video.colour.zero_from);
  std::memset(mono_buffer, 0, video.mono.zero_from);
  video = VideoMemoryState{};
  std::memset(keyboard_flags, 0, sizeof keyboard_flags);
  SetVideoMode(kModeColour + (font8x8 ? kModeFont8x8 : 0));
}

void SetVideoMode(int mode) {
  adapter.mode = mode;
  adapter.rows = (mode & kModeFont8x8) ? kRowsFont8x8 : kRowsNormal;
  adapter.win_x1 = 1;
  adapter.win_y1 = 1;
  adapter.win_x2 = kColumns;
  adapter.win_y2 = adapter.rows;
  adapter.cursor_x = 1;
  adapter.cursor_y = 1;
  adapter.attr = kNormalAttr;
  adapter.cursor_shape = kCursorNormalShape;
  // A mode set clears the whole text buffer of the mode, not only the rows it shows: all that
  // was written is blanked now, the zeros past it stand for blanks from now on.
  const bool mono = ActiveVideoSegment() == kMonoSegment;
  Written& written = mono ? video.mono : video.colour;
  BlankCells(mono ? mono_buffer : colour_buffer, written.zero_from / kBytesPerCell, kNormalAttr);
  written.zeros_are_blank = true;
  ScreenBuffer();
}

// Whoever holds the whole buffer may read and write any of it.
uint8_t* VideoBuffer(uint16_t segment) { return WrittenUpTo(segment, kVideoMemoryBytes); }

uint16_t ActiveVideoSegment() { return IsMonoMode(adapter.mode) ? kMonoSegment : kColourSegment; }

uint8_t* ActiveVideoBuffer() { return ScreenBuffer(); }

bool CursorVisible() { return ((adapter.cursor_shape >> 8) & kCursorOffBit) == 0; }

void PutCell(int x, int y, uint8_t ch, uint8_t attr) {
  if (!OnScreen(x, y)) return;
  uint8_t* cell = ScreenBuffer() + Offset(x, y);
  cell[0] = ch;
  cell[1] = attr;
}

uint8_t CellChar(int x, int y) { return OnScreen(x, y) ? ActiveVideoBuffer()[Offset(x, y)] : 0; }

uint8_t CellAttr(int x, int y) { return OnScreen(x, y) ? ActiveVideoBuffer()[Offset(x, y) + 1] : 0; }

void FillCells(int x1, int y1, int x2, int y2, uint8_t attr) {
  // Only the cells on the screen are filled; each row of them is one run of memory.
  x1 = std::max(x1, 1);
  y1 = std::max(y1, 1);
  x2 = std::min(x2, kColumns);
  y2 = std::min(y2, adapter.rows);
  if (x1 > x2 || y1 > y2) return;
  uint8_t* mem = ActiveVideoBuffer();
  const int cells = x2 - x1 + 1;  // 1..80 after the clipping above
  for (int y = y1; y <= y2; ++y) BlankCells(mem + Offset(x1, y), static_cast<size_t>(cells), attr);
}

void ScrollCellsUp(int x1, int y1, int x2, int y2, uint8_t attr) {
  if (x1 > x2 || y1 > y2) return;
  uint8_t* mem = ActiveVideoBuffer();
  if (x1 == 1 && x2 == kColumns && y1 >= 1 && y2 <= adapter.rows) {
    // Full-width rows lie one after another: one move of them all.
    uint8_t* top = mem + Offset(1, y1);
    MoveDown(top, top + kRowBytes, static_cast<size_t>(y2 - y1) * kRowBytes);
  } else {
    size_t width_bytes = static_cast<size_t>(x2 - x1 + 1) * kBytesPerCell;
    for (int y = y1; y < y2; ++y) std::memmove(mem + Offset(x1, y), mem + Offset(x1, y + 1), width_bytes);
  }
  FillCells(x1, y2, x2, y2, attr);
}

}  // namespace platform::internal

namespace platform {

uint8_t* VideoMemory(uint16_t segment) { return internal::VideoBuffer(segment); }
uint8_t* ActiveVideoMemory() { return internal::ActiveVideoBuffer(); }

void ScrollRowsUp(int first, int last, uint8_t attr) {
  first = std::max(first, 1);
  last = std::min(last, internal::VideoState().rows);
  if (first <= last) internal::ScrollCellsUp(1, first, internal::kColumns, last, attr);
}
uint8_t& KeyboardFlags() { return internal::keyboard_flags[0]; }
uint8_t& KeyboardFlags2() { return internal::keyboard_flags[1]; }

}  // namespace platform
