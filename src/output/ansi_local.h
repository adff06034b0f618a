// The local ANSI screen emulator: carries out the caller's ANSI output in the door's window of
// the local screen; and the local-only screen operations.
#pragma once

#include <cstdint>

#include "platform/pstring.h"

void ResetAnsiLocal();  // start values: nothing pending, nothing saved, 7 on 0
void AnsiLocalChar(uint8_t c);
int AnsiNextParam();
void LocalPutChar(uint8_t c);
void LocalPutText(const PString& text);
void LocalBackspace();
void LocalTab();
void LocalClearScreen();
void SetScreenMode();
void LocalPrint(PString text);
