// The sysop's two-row status line, written through the video BIOS.
#pragma once

#include <cstdint>

#include "platform/pstring.h"

// The status line takes the screen's top two rows; the door's window starts below them.
constexpr int kStatusLineRows = 2;
// The status line's page of the incoming-call alert.
constexpr uint8_t kStatusPageRing = 16;

void UpdateStatusLine();
void ClearStatusLine();
void BiosWrite(const PString& text, uint8_t attribute);
void CursorOn();
void CursorOff();
void SetBlink(bool enabled);
