// The sysop's terminal: draws the video model with ncursesw (code page 437 glyphs, 16 colours,
// blink, border, cursor) and hands the keys typed there to the keyboard decoder. The terminal
// is /dev/tty, so the caller may have the door's standard input and output.
#pragma once

#include <cstddef>
#include <string>

namespace platform::keyboard {
class TerminalDecoder;
}

namespace platform::internal {

// Opens the terminal. With draw set the screen is drawn there; without it the terminal only
// gives keys (raw mode, nothing drawn). False with a reason when there is no usable terminal.
bool OpenPresenter(bool draw, std::string& error);
// Restores the terminal as it was found and leaves the last screen's text on it; safe to call
// at any time, and again.
void ClosePresenter();
// Gives the terminal back from inside a signal handler, with async-signal-safe calls only: its
// modes as found, the normal cursor and attributes, off the alternate screen. The process is
// about to die; nothing is drawn after it.
void RestorePresenterFromSignal();
bool PresenterIsOpen();
bool PresenterIsDrawing();

int PresenterInputFd();  // -1 when closed
int TerminalRows();      // rows the terminal shows
bool Utf8Input();        // the terminal's keys arrive as UTF-8
bool LinuxConsole();     // the terminal is the Linux console (its own function-key sequences)

// Asks the terminal, when it is to give the keys, to send the Alt keys as ESC and the key while
// the door runs (xterm's metaSendsEscape) instead of the key with bit 8 set, which reads the
// same as a typed accented letter. The terminal's answers come with its input;
// ReadPresenterInput acts on them, and ClosePresenter and RestorePresenterFromSignal give the
// terminal its own setting back.
void AskForEscapedAlt();
// The terminal said that it sends the Alt keys with bit 8 set and cannot be asked otherwise.
bool EightBitMeta();

// Bytes the terminal sent since the last call, without waiting.
std::string ReadPresenterInput();
// Adds the terminal description's key sequences to what the decoder knows.
void DescribeTerminalKeys(keyboard::TerminalDecoder& decoder);

// Draws when the screen, the cursor or an adapter setting changed and the last drawing is at
// least kRedrawIntervalMs old (or at once with force).
constexpr int kRedrawIntervalMs = 20;
void PresentScreen(bool force = false);
// Draws the whole terminal anew, whatever ncurses believes it shows (after something else wrote
// to the terminal, such as the wait for a caller).
void RepaintScreen();
void PresenterBell();
// A note shown over the terminal's bottom row, above the screen it draws (a viewer's hint), until
// it is set to "" again.
void SetPresenterNote(const std::string& text);

// The local screen as UTF-8 text: one line per row, trailing blanks removed, "\n" after each.
// With the refresh switched off every row is empty, as the sysop sees it.
std::string ScreenText();

}  // namespace platform::internal
