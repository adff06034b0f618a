// The caller's side of the echo figure, for the door and its yardstick in the same run: connects
// to every target, waits until each is quiet, optionally hands the sysop's keys to a keyboard
// FIFO (to start a chat), then types one key at a time to the targets in turn (the order changes
// every round) and times each key until the first byte of its echo. Both sides meet the same
// client, the same pauses and the same moments of a busy machine.
//
//   echo_client [-o PREFIX] COUNT TARGET...     TARGET is PORT or PORT,KEYBOARD_FIFO,KEYS
//
// Prints one line per target: "p50_us p99_us". With -o every time is also appended, one a line,
// to PREFIX.0 for the first target, PREFIX.1 for the second and so on, so that several runs can
// be pooled.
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

#include "loopback.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each key follows this long a pause of the client, whichever target it goes to: a fast typist.
constexpr auto kPause = std::chrono::milliseconds(10);

int Connect(int port) { return ConnectLoopback(port, 500, std::chrono::milliseconds(20), true); }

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

struct Target {
  int port = 0;
  std::string fifo;  // the sysop's keyboard, when keys start the echo
  std::string keys;
  int fd = -1;
  std::vector<double> us;
};

Target ParseTarget(const char* text) {
  Target t;
  const std::string s = text;
  const size_t a = s.find(',');
  t.port = std::atoi(s.substr(0, a).c_str());
  if (a != std::string::npos) {
    const size_t b = s.find(',', a + 1);
    t.fifo = s.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    if (b != std::string::npos) t.keys = s.substr(b + 1);
  }
  return t;
}

// Types one key and returns the microseconds until the first byte of its echo, or -1.
double TimeOneKey(Target& t, char key) {
  const auto start = Clock::now();
  if (write(t.fd, &key, 1) != 1) return -1;
  pollfd p{t.fd, POLLIN, 0};
  char buf[4096];
  if (poll(&p, 1, 2000) <= 0 || read(t.fd, buf, sizeof buf) <= 0) return -1;
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  DrainUntilQuiet(t.fd, 2);
  return us;
}

}  // namespace

int main(int argc, char** argv) {
  std::string prefix;
  if (argc > 2 && std::strcmp(argv[1], "-o") == 0) {
    prefix = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: echo_client [-o PREFIX] COUNT TARGET...   (TARGET: PORT or PORT,KEYBOARD_FIFO,KEYS)\n");
    return 2;
  }
  const int count = std::atoi(argv[1]);
  if (count < 1) {
    std::fprintf(stderr, "echo_client: COUNT must be at least 1\n");
    return 2;
  }
  std::vector<Target> targets;
  for (int i = 2; i < argc; ++i) targets.push_back(ParseTarget(argv[i]));
  for (Target& t : targets) {
    t.fd = Connect(t.port);
    if (t.fd < 0) {
      std::perror("echo_client: connect");
      return 1;
    }
  }
  for (Target& t : targets) {
    DrainUntilQuiet(t.fd, 300);
    if (t.fifo.empty()) continue;
    const int keys = open(t.fifo.c_str(), O_WRONLY);
    if (keys < 0 || write(keys, t.keys.data(), t.keys.size()) < 0) {
      std::perror("echo_client: keyboard");
      return 1;
    }
    close(keys);
    DrainUntilQuiet(t.fd, 300);
  }
  for (int round = 0; round < count; ++round) {
    const char key = static_cast<char>('a' + round % 26);
    for (size_t k = 0; k < targets.size(); ++k) {
      Target& t = targets[(k + static_cast<size_t>(round)) % targets.size()];
      std::this_thread::sleep_for(kPause);
      const double us = TimeOneKey(t, key);
      if (us < 0) {
        std::fprintf(stderr, "echo_client: no echo from port %d\n", t.port);
        return 1;
      }
      t.us.push_back(us);
    }
  }
  for (size_t k = 0; k < targets.size(); ++k) {
    Target& t = targets[k];
    close(t.fd);
    if (!prefix.empty()) {
      FILE* out = std::fopen((prefix + "." + std::to_string(k)).c_str(), "a");
      if (out == nullptr) {
        std::perror("echo_client: samples");
        return 1;
      }
      for (double us : t.us) std::fprintf(out, "%.1f\n", us);
      std::fclose(out);
    }
    std::sort(t.us.begin(), t.us.end());
    const size_t n = t.us.size();
    std::printf("%.0f %.0f\n", t.us[n / 2], t.us[std::min(n - 1, n * 99 / 100)]);
  }
  return 0;
}
