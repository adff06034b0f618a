// FIXME: placeholder until the helpers land.
#include "supervision/events.h"
void FindNextEvent() {}
void RunEvent() {}
PString EventTitle() { return {}; }
void SetBorder(uint8_t) {}
