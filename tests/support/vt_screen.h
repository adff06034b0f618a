// A caller's terminal for the tests: libvterm, an independent ANSI terminal emulator, fed with
// the bytes the caller received. Rows, characters (code page 437 bytes), colours and attributes
// can be read back and compared with what the door meant to show, or with the local screen.
#pragma once

#include <cstdint>
#include <string>

struct VTerm;
struct VTermScreen;

namespace yaktest {

// One cell as the terminal shows it. Colours are PC colour numbers (0 black, 1 blue, 2 green,
// 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey), translated from the ANSI colour the terminal
// holds; the terminal's default colours count as 7 on 0.
struct VtCell {
  uint8_t ch = ' ';    // code page 437 byte ("?" for a character outside it)
  int foreground = 7;  // 0..7, without the bright bit
  int background = 0;  // 0..7
  bool bold = false;
  bool blink = false;
  bool reverse = false;

  // The cell as a PC text attribute: foreground (bold adds 8), background in bits 4-6, blink
  // in bit 7; reverse swaps foreground and background.
  uint8_t PcAttr() const;
};

// The text of bytes without their escape sequences (the chats put a colour before every
// character, so a typed word is found only in this).
std::string Shown(const std::string& bytes);

class VtScreen {
 public:
  explicit VtScreen(int rows = 25, int columns = 80);
  ~VtScreen();
  VtScreen(const VtScreen&) = delete;
  VtScreen& operator=(const VtScreen&) = delete;

  // Bytes as they went down the line: code page 437 text and ANSI sequences.
  void Feed(const std::string& bytes);
  // UTF-8 text and ANSI sequences, as an ordinary terminal gets them; cells read back as the
  // code page 437 bytes of their glyphs.
  void FeedUtf8(const std::string& bytes);

  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  VtCell Cell(int x, int y) const;  // 1-based column and row
  std::string Row(int y) const;     // the row's characters, exactly Columns() bytes
  std::string Text() const;         // every row with trailing spaces removed, each ended by "\n"
  int CursorX() const;              // 1-based
  int CursorY() const;

 private:
  int rows_;
  int columns_;
  VTerm* vt_;
  VTermScreen* screen_;
};

}  // namespace yaktest
