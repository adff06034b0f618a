// A client's connection to a server on the loopback address, for the bench programs that play a
// caller: retried while the server starts.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>

// Connects to 127.0.0.1:port, trying attempts times with pause between; -1 when nobody listens.
// no_delay sends each key at once, as a terminal client does.
inline int ConnectLoopback(int port, int attempts, std::chrono::milliseconds pause, bool no_delay) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      int one = 1;
      if (no_delay) setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return fd;
    }
    close(fd);
    std::this_thread::sleep_for(pause);
  }
  return -1;
}
