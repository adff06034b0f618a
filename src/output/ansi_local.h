// The local ANSI screen emulator: carries out the caller's ANSI output in the door's window of
// the local screen; and the local-only screen operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pstring.h"

void ResetAnsiLocal();  // start values: nothing pending, nothing saved, 7 on 0
void AnsiLocalChar(uint8_t c);
// The same for n bytes in order; a sequence may be split across calls of either.
void AnsiLocalWrite(const uint8_t* text, size_t n);
int AnsiNextParam();
void LocalPutChar(uint8_t c);
void LocalPutText(const PString& text);
void LocalBackspace();
void LocalTab();
void LocalClearScreen();
void SetScreenMode();
void LocalPrint(PString text);
