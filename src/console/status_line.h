// The sysop's two-row status line, written through the video BIOS.
#pragma once

#include <cstdint>

#include "platform/pstring.h"

void UpdateStatusLine();
void ClearStatusLine();
void BiosWrite(const PString& text, uint8_t attribute);
void CursorOn();
void CursorOff();
void SetBlink(bool enabled);
