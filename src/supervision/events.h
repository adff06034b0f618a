// The board's event schedule (EVENTS.<node>).
#pragma once

#include <cstdint>

#include "platform/pstring.h"

void FindNextEvent();
void RunEvent();
PString EventTitle();
void SetBorder(uint8_t colour);
