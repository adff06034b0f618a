// The local text console of the virtual PC, CRT style. Coordinates are 1-based; WhereX/WhereY
// and GotoXY are relative to the current window. Everything writes into video memory; the
// presenter shows it on the sysop's terminal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pstring.h"

namespace platform {

constexpr int kModeMono = 2;       // 80x25 monochrome, video memory at B000h
constexpr int kModeColour = 3;     // 80x25 colour, video memory at B800h
constexpr int kModeFont8x8 = 256;  // added to a mode: 43/50-line text (50 rows here)

// Sets the text mode: clears the screen, window = whole screen, attribute = normal (7).
void TextMode(int mode);
int LastMode();
int ScreenRows();           // rows of the current mode: 25 or 50
int ScreenRowsAvailable();  // rows the sysop's terminal can show (50 when there is none)

void Window(int x1, int y1, int x2, int y2);  // screen coordinates; invalid windows are ignored
int WindMinX();
int WindMinY();
int WindMaxX();
int WindMaxY();
int WhereX();
int WhereY();
void GotoXY(int x, int y);  // window-relative; a position outside the window is ignored

void TextColor(int colour);       // 0..15; 16 and above set the blink bit with colour mod 16
void TextBackground(int colour);  // only the low three bits count
uint8_t TextAttr();
void SetTextAttr(uint8_t attr);
void NormVideo();  // attribute 7

void ClrScr();  // clears the window with the current attribute, cursor to its top left
void ClrEol();  // from the cursor to the end of the window's line

// Writes one byte with the console's control handling: BEL sounds, BS moves left without
// erasing, LF moves down (scrolling the window at its bottom), CR goes to column 1; every other
// byte is shown as its glyph; writing past the window's right edge wraps.
void WriteChar(uint8_t c);
void WriteText(const PString& text);
// WriteChar for n bytes in order, the same on the screen; a run of glyphs goes into video
// memory a window line at a time.
void WriteGlyphs(const uint8_t* text, size_t n);
void WriteLn();  // CR LF
void WriteLn(const PString& text);

// Line input from the local keyboard, echoed locally; at most max characters.
PString ReadLine(int max);

bool KeyPressed();
uint8_t ReadKey();  // 0 then the scan code for an extended key

void Sound(int hz);
void NoSound();
void Delay(int ms);

}  // namespace platform
