// FIXME: placeholder until the helpers land.
#include "bbs/conference.h"
#include "bbs/door.h"
#include "bbs/node_status.h"
#include "bbs/string_base.h"
#include "platform/process.h"
BbsConfig Config{};
DoorRecord DoorRec{};
uint8_t CommandNode = 0;
bool QuickStart = false;
DoorBlock* DoorBlockPtr = nullptr;
platform::TextFile CaptureFile;
uint8_t* ScreenCopy = nullptr;
static DoorState stub_state;
DoorState& State() { return stub_state; }
void DoorStartUp() {}
void DoorShutdown() {}
void CloseDoor(uint8_t code, const PString&, bool) { platform::Halt(code); }
uint8_t LoadBbsConfig() { return 0; }
void LoadDoorRecord() {}
void WriteBannerLines() {}
void ResetDoor() {}
uint8_t LoadStringBase() { return 0; }
PString StringBaseText(int) { return {}; }
PString ConferenceDir(uint8_t) { return {}; }
uint8_t ConferenceLastDir(uint8_t) { return 0; }
void WriteNodeStatus(uint8_t, const PString&) {}
void WriteLog(const PString&) {}
