#include "support/loopback_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>

namespace yaktest {

namespace {
constexpr int kConnectTries = 1000;
constexpr int kConnectRetryUs = 10000;
constexpr int kPollSliceMs = 50;

sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// The ports handed out lie below the host's range of ephemeral ports (32768 and up on Linux),
// from which the kernel picks the local port of every outgoing connection and of a bind to port
// 0: a port taken from that range could be taken again, a moment later, as the local end of some
// connection (of this test or another on the machine) before the door listens on it.
constexpr int kFirstPort = 20000;
constexpr int kLastPort = 32767;
constexpr int kPortTries = 200;

bool Bindable(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const sockaddr_in addr = Loopback(port);
  const bool free = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return free;
}
}  // namespace

int FreePort() {
  static std::mt19937 pick(std::random_device{}());
  std::uniform_int_distribution<int> ports(kFirstPort, kLastPort);
  for (int tries = 0; tries < kPortTries; ++tries) {
    const int port = ports(pick);
    if (Bindable(port)) return port;
  }
  return -1;
}

int ConnectTo(int port) {
  sockaddr_in addr = Loopback(port);
  for (int tries = 0; tries < kConnectTries; ++tries) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      // While nobody listens, a connection whose local port happens to be the port itself
      // connects to itself on the loopback address; that is no door.
      sockaddr_in local{};
      socklen_t len = sizeof local;
      if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 || ntohs(local.sin_port) != port) return fd;
    }
    close(fd);
    usleep(kConnectRetryUs);
  }
  return -1;
}

std::string ReadUntil(int fd, const std::string& needle, int limit_ms) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  char buf[4096];
  while (std::chrono::steady_clock::now() < end) {
    // The search covers the whole text so far, so a needle split over two reads is still found.
    if (!needle.empty() && got.find(needle) != std::string::npos) break;
    pollfd p{fd, POLLIN, 0};
    // Short slices bring the loop back to the deadline at least about every 50 ms on a silent
    // line.
    if (poll(&p, 1, kPollSliceMs) <= 0) continue;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

Connection ConnectThroughBoard(int caller_receive_buffer) {
  Connection c;
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = Loopback(0);
  socklen_t len = sizeof addr;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (listener >= 0) close(listener);
    return c;
  }
  // Close-on-exec keeps this end out of the door, so that closing it in the test really hangs up.
  c.caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (caller_receive_buffer > 0)  // before the connection, so that the window is set from its start
    setsockopt(c.caller, SOL_SOCKET, SO_RCVBUF, &caller_receive_buffer, sizeof caller_receive_buffer);
  // The kernel completes the connection into the listen queue, so one thread can connect first and
  // accept afterwards. On failure board stays -1.
  if (connect(c.caller, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(listener);
    return c;
  }
  c.board = accept(listener, nullptr, nullptr);  // inherited by the door: no close-on-exec
  close(listener);
  return c;
}

bool Send(int fd, const std::string& bytes) {
  // MSG_NOSIGNAL turns a vanished peer into an error result; without it SIGPIPE could end the test
  // process.
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

}  // namespace yaktest
