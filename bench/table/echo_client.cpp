// The caller's side of the echo figure: connects to HOST:PORT, waits until the other side is
// quiet, optionally hands the sysop's keys to a keyboard FIFO (to start a chat), then types one
// key at a time and times each until the first byte of its echo. Prints "p50_us p99_us".
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int Connect(int port) {
  for (int attempt = 0; attempt < 500; ++attempt) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return fd;
    }
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

// Reads until nothing has come for quiet_ms; returns the bytes read.
size_t DrainUntilQuiet(int fd, int quiet_ms) {
  size_t total = 0;
  char buf[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, quiet_ms) <= 0) return total;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return total;
    total += static_cast<size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: echo_client PORT COUNT [KEYBOARD_FIFO KEYS]\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const int count = std::atoi(argv[2]);
  const int fd = Connect(port);
  if (fd < 0) {
    std::perror("echo_client: connect");
    return 1;
  }
  DrainUntilQuiet(fd, 300);
  if (argc > 4) {
    const int keys = open(argv[3], O_WRONLY);
    if (keys < 0 || write(keys, argv[4], std::strlen(argv[4])) < 0) {
      std::perror("echo_client: keyboard");
      return 1;
    }
    close(keys);
    DrainUntilQuiet(fd, 300);
  }
  std::vector<double> us;
  char buf[4096];
  for (int i = 0; i < count; ++i) {
    const char key = static_cast<char>('a' + i % 26);
    const auto start = Clock::now();
    if (write(fd, &key, 1) != 1) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0 || read(fd, buf, sizeof buf) <= 0) {
      std::fprintf(stderr, "echo_client: no echo\n");
      return 1;
    }
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    DrainUntilQuiet(fd, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a fast typist
  }
  close(fd);
  if (us.empty()) return 1;
  std::sort(us.begin(), us.end());
  std::printf("%.0f %.0f\n", us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]);
  return 0;
}
