// FIXME: placeholder until the helpers land.
#include "console/keys.h"
#include "console/status_line.h"
bool ArrowUp, ArrowDown, ArrowLeft, ArrowRight;
uint8_t GetKey() { return 0; }
uint8_t GetChatKey() { return 0; }
// The block pointer stays as the caller set it: nothing is allocated here, and RestoreScreen
// neither frees the block nor sets the pointer to null.
void SaveScreen(uint8_t*&) {}
void RestoreScreen(uint8_t*&) {}
void ViewLocalFile() {}
void WriteBlacklist(BbsConfig&, DoorRecord&) {}
void ToggleScreenLines() {}
void UpdateStatusLine() {}
void ClearStatusLine() {}
void BiosWrite(const PString&, uint8_t) {}
void CursorOn() {}
void CursorOff() {}
void SetBlink(bool) {}
