/*
 * Replays what a caller received into libvterm and translates the resulting cells back into PC
 * characters and colours. Input is re-encoded as UTF-8 where needed, and Row and Text are built on
 * Cell, so they share its translation. The terminal keeps its state between feeds, so a sequence
 * may be split over two calls.
 */
#include "support/vt_screen.h"

#include <vterm.h>

#include "platform/cp437.h"

namespace yaktest {

namespace {

// Bytes from 80h up are code page 437 glyphs for the caller, but C1 controls or Latin-1 for a
// modern terminal. They are fed as private-use characters and read back as the same bytes.
constexpr uint32_t kGlyphBase = 0xE000;
// ANSI has red in bit 0 and blue in bit 2, the PC the reverse: ANSI 1 (red) gives 4, ANSI 3 gives
// 6.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // Three bytes reach up to FFFFh, enough for the glyph range: E0C9h becomes EE 83 89.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

int PcColour(const VTermColor& colour, bool foreground) {
  if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&colour)) return 7;
  if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&colour)) return 0;
  // The mask folds bright colours onto their base: index 12 becomes 4, PC blue 1.
  if (VTERM_COLOR_IS_INDEXED(&colour)) return kAnsiToPc[colour.indexed.idx & 7];
  return foreground ? 7 : 0;
}

}  // namespace

std::string Shown(const std::string& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      // Steps over the '[' first, since it lies in the range of final bytes itself. The loop stops
      // on the final byte and the outer ++i passes it: ESC[0;33mHi gives "Hi". A sequence cut off
      // at the end is dropped.
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~')) ++i;
      continue;
    }
    text += bytes[i];
  }
  return text;
}

uint8_t VtCell::PcAttr() const {
  int fg = foreground | (bold ? 8 : 0);
  int bg = background;
  if (reverse) {
    int swap = fg;
    fg = bg;
    // A background has three bits, so brightness is lost in the swap: bold 6 on 1 is 1Eh, and
    // reversed 61h.
    bg = swap & 7;
  }
  return static_cast<uint8_t>(fg | (bg << 4) | (blink ? 0x80 : 0));
}

VtScreen::VtScreen(int rows, int columns) : rows_(rows), columns_(columns) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  // The screen belongs to vt_, so the destructor frees vt_ alone.
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

VtScreen::~VtScreen() { vterm_free(vt_); }

void VtScreen::Feed(const std::string& bytes) {
  std::string utf8;
  utf8.reserve(bytes.size() * 3);
  // Bytes below 80h pass unchanged, which keeps escape sequences working.
  for (unsigned char c : bytes) AppendUtf8(utf8, c < 0x80 ? c : kGlyphBase + c);
  vterm_input_write(vt_, utf8.data(), utf8.size());
}

void VtScreen::FeedUtf8(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

VtCell VtScreen::Cell(int x, int y) const {
  VtCell result;
  VTermScreenCell cell{};
  VTermPos pos{y - 1, x - 1};
  // libvterm counts from 0 with the row first. A position off the screen gives the default cell, a
  // grey blank on black.
  if (x < 1 || y < 1 || x > columns_ || y > rows_ || !vterm_screen_get_cell(screen_, pos, &cell)) return result;
  uint32_t cp = cell.chars[0];
  if (cp == 0)
    result.ch = ' ';
  else if (cp < 0x80)
    result.ch = static_cast<uint8_t>(cp);
  else if (cp >= kGlyphBase + 0x80 && cp <= kGlyphBase + 0xFF)
    result.ch = static_cast<uint8_t>(cp - kGlyphBase);
  else if (const int b = platform::cp437::FromUnicode(static_cast<char32_t>(cp)); b > 0)
    result.ch = static_cast<uint8_t>(b);
  else
    result.ch = '?';
  result.foreground = PcColour(cell.fg, true);
  result.background = PcColour(cell.bg, false);
  result.bold = cell.attrs.bold != 0;
  result.blink = cell.attrs.blink != 0;
  result.reverse = cell.attrs.reverse != 0;
  return result;
}

std::string VtScreen::Row(int y) const {
  std::string row;
  for (int x = 1; x <= columns_; ++x) row += static_cast<char>(Cell(x, y).ch);
  return row;
}

std::string VtScreen::Text() const {
  std::string text;
  for (int y = 1; y <= rows_; ++y) {
    std::string row = Row(y);
    // A blank row shrinks to nothing but keeps its "\n", so line numbers still match rows.
    row.erase(row.find_last_not_of(' ') + 1);
    text += row + "\n";
  }
  return text;
}

int VtScreen::CursorX() const {
  VTermState* state = vterm_obtain_state(vt_);
  VTermPos pos;
  vterm_state_get_cursorpos(state, &pos);
  return pos.col + 1;
}

int VtScreen::CursorY() const {
  VTermState* state = vterm_obtain_state(vt_);
  VTermPos pos;
  vterm_state_get_cursorpos(state, &pos);
  return pos.row + 1;
}

}  // namespace yaktest
