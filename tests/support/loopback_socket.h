// The caller's end of a real TCP connection on the loopback address, for end-to-end tests.
#pragma once

#include <string>

namespace yaktest {

// A port on 127.0.0.1 that was free a moment ago, below the ephemeral ports (so no outgoing
// connection takes it as its own end before the door listens on it).
int FreePort();
// Connects to the door's listening line on 127.0.0.1, retrying while the door starts; -1 when
// nobody listens within about ten seconds.
int ConnectTo(int port);
// Reads from fd until the text holds needle (empty: until the peer closes), the peer closes,
// or limit_ms run out; returns everything read.
std::string ReadUntil(int fd, const std::string& needle, int limit_ms = 20000);

// A caller connected to a board over TCP on the loopback address: the board's end (without
// close-on-exec, to be handed to the door) and the caller's end; a caller_receive_buffer above 0
// makes the caller's receive window that small (a slow link).
struct Connection {
  int board = -1;
  int caller = -1;
};
Connection ConnectThroughBoard(int caller_receive_buffer = 0);
// Sends all of bytes at once; false when the peer is gone.
bool Send(int fd, const std::string& bytes);

}  // namespace yaktest
