// FIXME: placeholder until the helpers land.
#include "comm/port.h"
void PortCheckDriver() {}
void PortOpen() {}
void PortClose() {}
// Constantly false, so a caller that tests this before reading never reaches the zero byte
// PortReadChar would return.
bool PortCharReady() { return false; }
uint8_t PortReadChar() { return 0; }
bool PortCarrier() { return false; }
bool PortRing() { return false; }
void SendRemote(PString) {}
void SendRemoteLn(PString) {}
void PortFlush() {}
void PortHangUp() {}
void UartReset() {}
