// Call supervision while the door waits: inactivity, time left, carrier, events, the blanker
// and the incoming-call alert.
#pragma once

#include <cstdint>

uint8_t WaitKey();
bool PollLocalKey();
void CheckTimeLeft();
void SetCapsLight(bool on);
void SetNumLight(bool on);
void SetScrollLight(bool on);
void ScreenOff();
void ScreenOn();
