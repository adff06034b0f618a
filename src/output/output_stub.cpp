// FIXME: placeholder until the helpers land.
#include "output/ansi_local.h"
#include "output/code_engine.h"
#include "output/pipeline.h"
// Gives the output calls bodies that do nothing or return a fixed value, so printed text reaches
// no screen, file or line; only ExpandCodes and StripColourCodes hand their text on.
void ResetAnsiLocal() {}
void AnsiLocalChar(uint8_t) {}
int AnsiNextParam() { return -1; }
void LocalPutChar(uint8_t) {}
void LocalPutText(const PString&) {}
void LocalBackspace() {}
void LocalTab() {}
void LocalClearScreen() {}
void SetScreenMode() {}
void LocalPrint(PString) {}
// The copy into a comes before the clearing, so a text that is itself b or c is taken before it is
// emptied.
void ExpandCodes(const PString& t, PString& a, PString& b, PString& c, uint8_t) { a = t; b.Clear(); c.Clear(); }
int16_t ConferenceOrdinal(uint8_t) { return 0; }
PString ConferenceName(uint8_t) { return {}; }
void Print(PString) {}
void PrintLn(PString) {}
void PrintFromFile(const PString&) {}
void PrintRaw(PString) {}
void PrintRawLn(PString) {}
void EchoLocal(const PString&) {}
void EchoLocalLn(const PString&) {}
void CaptureWrite(const PString&) {}
void CaptureWriteLn(const PString&) {}
// Codes stay in: "@X07Hi" comes back as the same six characters.
PString StripColourCodes(const PString& t) { return t; }
void CursorLeft(int16_t) {}
void CursorRight(int16_t) {}
void CursorTo(int16_t, int16_t) {}
void OpenCaptureFile() {}
void CloseCaptureFile() {}
