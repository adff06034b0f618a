// The caller's end of a real TCP connection on the loopback address, for end-to-end tests.
#pragma once

#include <string>

namespace yaktest {

// A port on 127.0.0.1 that was free a moment ago.
int FreePort();
// Connects to the door's listening line on 127.0.0.1, retrying while the door starts; -1 when
// nobody listens within about ten seconds.
int ConnectTo(int port);
// Reads from fd until the text holds needle (empty: until the peer closes), the peer closes,
// or limit_ms run out; returns everything read.
std::string ReadUntil(int fd, const std::string& needle, int limit_ms = 20000);

}  // namespace yaktest
