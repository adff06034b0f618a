// The frame of every door run: start-up with its refusals, the normal end, and CloseDoor, the one
// orderly early end of a call.
#pragma once

#include <cstdint>

#include "platform/pstring.h"

void DoorStartUp();
void DoorShutdown();
[[noreturn]] void CloseDoor(uint8_t code, const PString& reason, bool hang_up);

// Start-up's own values back to the start: no break vectors saved, no close under way, no
// close on a signal.
void ResetStartUp();
