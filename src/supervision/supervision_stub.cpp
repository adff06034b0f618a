// FIXME: placeholder until the helpers land.
#include "supervision/supervision.h"
uint8_t WaitKey() { return 13; }
bool PollLocalKey() { return false; }
void CheckTimeLeft() {}
void SetCapsLight(bool) {}
void SetNumLight(bool) {}
void SetScrollLight(bool) {}
void ScreenOff() {}
void ScreenOn() {}
