// The port layer: the one way the door touches the caller's line. Each call reads the
// configuration afresh and goes to the FOSSIL driver (CommDriver 1) or the UART driver (2).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pstring.h"

// The board's CommDriver setting: which driver the door talks to the line through.
constexpr uint8_t kCommDriverFossil = 1;
constexpr uint8_t kCommDriverUart = 2;

// Readies the configured driver and says why it cannot serve the line, or gives an empty text:
// no FOSSIL driver answers for the port (CommDriver 1), or a port, IRQ, vector or rate the UART
// driver cannot serve (CommDriver 2). Start-up refuses the call with that text.
[[nodiscard]] PString PortCheckDriver();
// Opens the line; on a configuration that the UART driver cannot serve it touches nothing.
void PortOpen();
void PortClose();
bool PortCharReady();
uint8_t PortReadChar();
bool PortCarrier();
bool PortRing();
void SendRemote(const PString& text);
// The same for n bytes of any length, as SendRemote of them in texts one after the other.
void SendRemoteBytes(const uint8_t* bytes, size_t n);
void SendRemoteLn(const PString& text);
void PortFlush();
void PortHangUp();
