// FIXME: placeholder until the helpers land.
#include "platform/console.h"
#include "platform/internal.h"
#include "platform/memory.h"
#include "platform/testing.h"
namespace platform {
void TextMode(int) {}
// The fixed answers agree with each other: colour mode, 25 rows, a window of the whole 80x25
// screen, the cursor at 1,1 and attribute 7.
int LastMode() { return kModeColour; }
int ScreenRows() { return 25; }
int ScreenRowsAvailable() { return 50; }
void Window(int, int, int, int) {}
int WindMinX() { return 1; }
int WindMinY() { return 1; }
int WindMaxX() { return 80; }
int WindMaxY() { return 25; }
int WhereX() { return 1; }
int WhereY() { return 1; }
void GotoXY(int, int) {}
void TextColor(int) {}
void TextBackground(int) {}
uint8_t TextAttr() { return 7; }
void SetTextAttr(uint8_t) {}
void NormVideo() {}
void ClrScr() {}
void ClrEol() {}
void WriteChar(uint8_t) {}
void WriteText(const PString&) {}
void WriteLn() {}
void WriteLn(const PString&) {}
PString ReadLine(int) { return {}; }
// With no key ever pending, a caller that asks here first does not reach ReadKey, whose 0 would
// read as the prefix of an extended key.
bool KeyPressed() { return false; }
uint8_t ReadKey() { return 0; }
void Sound(int) {}
void NoSound() {}
void Delay(int) {}
// Real memory, zeroed at start, so direct writes to either screen can be read back.
static uint8_t video[2][kVideoMemoryBytes];
static uint8_t flags[2];
// Any segment other than the mono one gets the colour buffer.
uint8_t* VideoMemory(uint16_t segment) { return video[segment == kMonoSegment ? 1 : 0]; }
// A reference, so bits a caller sets stay set for the next call.
uint8_t& KeyboardFlags() { return flags[0]; }
uint8_t& KeyboardFlags2() { return flags[1]; }
namespace internal {
void BootConsole(const MachineSettings&) {}
void BootTestConsole(int) {}
void PowerOffConsole() {}
void VideoBios(Registers&) {}
void ConsolePoll() {}
int ConsoleFd() { return -1; }
void TestPushKeys(const std::string&) {}
bool TestKeysPending() { return false; }
}  // namespace internal
namespace testing {
void PushKeys(const std::string& k) { internal::TestPushKeys(k); }
bool KeysPending() { return internal::TestKeysPending(); }
// Always blanks, whatever was written through VideoMemory.
std::string ScreenRow(int) { return std::string(80, ' '); }
uint8_t ScreenChar(int, int) { return ' '; }
uint8_t ScreenAttr(int, int) { return 7; }
int CursorX() { return 1; }
int CursorY() { return 1; }
}  // namespace testing
}  // namespace platform
