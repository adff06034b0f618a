// Many callers typing at once, to two groups of echo targets in alternating phases: the doors
// (one caller each, in the line chat) and their yardstick (a C echo server per caller). In a
// phase every caller of one group types KEYS keys, each a pause after the echo of the one
// before (the pauses staggered, so that the callers type at once but not in step), and every
// key is timed until the first byte of its echo. The groups take turns for PHASES phases each,
// so both meet the same moments of a busy machine.
//
//   echo_load KEYS PHASES PREFIX TARGET... -- TARGET...   TARGET: PORT or PORT,KEYBOARD_FIFO,KEYS
//
// Prints "p50_us p99_us" for the first group, then for the second, over all keys of all phases,
// then one line per pair of phases with the two groups' p50 and p99. Every time is appended to
// PREFIX.0 (first group) and PREFIX.1.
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
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "loopback.h"

namespace {

using Clock = std::chrono::steady_clock;

// The pause of a caller between an echo and the next key: a fast typist, 10 ms on average.
constexpr int kPauseMinUs = 5000;
constexpr int kPauseMaxUs = 15000;

int Connect(int port) { return ConnectLoopback(port, 1000, std::chrono::milliseconds(20), true); }

void DrainUntilQuiet(const std::vector<int>& fds, int quiet_ms) {
  std::vector<pollfd> p;
  for (int fd : fds) p.push_back({fd, POLLIN, 0});
  char buf[65536];
  while (poll(p.data(), p.size(), quiet_ms) > 0) {
    for (pollfd& q : p)
      if (q.revents & POLLIN) (void)!read(q.fd, buf, sizeof buf);
  }
}

struct Target {
  int port = 0;
  std::string fifo;
  std::string keys;
  int fd = -1;
  int typed = 0;
  bool waiting = false;
  Clock::time_point sent;
  Clock::time_point next;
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

// One phase: every caller of the group types `keys` keys; the times in microseconds.
std::vector<double> Phase(std::vector<Target>& group, int keys, std::mt19937& random) {
  std::uniform_int_distribution<int> pause(kPauseMinUs, kPauseMaxUs);
  const auto start = Clock::now();
  for (Target& t : group) {
    t.typed = 0;
    t.waiting = false;
    t.next = start + std::chrono::microseconds(pause(random));
  }
  std::vector<double> us;
  std::vector<pollfd> p(group.size());
  char buf[4096];
  size_t done = 0;
  while (done < group.size()) {
    const auto now = Clock::now();
    auto wake = now + std::chrono::milliseconds(50);
    for (Target& t : group) {
      if (t.waiting || t.typed >= keys) continue;
      if (t.next <= now) {
        const char key = static_cast<char>('a' + t.typed % 26);
        t.sent = Clock::now();
        if (write(t.fd, &key, 1) != 1) {
          std::fprintf(stderr, "echo_load: the line to port %d broke\n", t.port);
          std::exit(1);
        }
        t.waiting = true;
      } else {
        wake = std::min(wake, t.next);
      }
    }
    for (size_t i = 0; i < group.size(); ++i) p[i] = {group[i].fd, POLLIN, 0};
    const int timeout_ms =
        static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(wake - Clock::now()).count() / 1000);
    if (poll(p.data(), p.size(), std::max(0, timeout_ms)) < 0) continue;
    for (size_t i = 0; i < group.size(); ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Target& t = group[i];
      const auto got = Clock::now();
      if (read(t.fd, buf, sizeof buf) <= 0) {
        std::fprintf(stderr, "echo_load: port %d closed\n", t.port);
        std::exit(1);
      }
      if (!t.waiting) continue;  // the rest of an echo already timed
      us.push_back(std::chrono::duration<double, std::micro>(got - t.sent).count());
      t.waiting = false;
      if (++t.typed >= keys) ++done;
      t.next = got + std::chrono::microseconds(pause(random));
    }
  }
  // The last echoes' tails.
  std::vector<int> fds;
  for (const Target& t : group) fds.push_back(t.fd);
  DrainUntilQuiet(fds, 20);
  return us;
}

double Percentile(std::vector<double> v, int per_cent) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * static_cast<size_t>(per_cent) / 100)];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: echo_load KEYS PHASES PREFIX TARGET... -- TARGET...\n");
    return 2;
  }
  const int keys = std::atoi(argv[1]);
  const int phases = std::atoi(argv[2]);
  const std::string prefix = argv[3];
  std::vector<Target> groups[2];
  int g = 0;
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      g = 1;
      continue;
    }
    groups[g].push_back(ParseTarget(argv[i]));
  }
  if (groups[0].empty() || groups[1].empty() || keys < 1 || phases < 1) {
    std::fprintf(stderr, "echo_load: two groups of targets, KEYS and PHASES at least 1\n");
    return 2;
  }
  for (auto& group : groups) {
    std::vector<int> fds;
    for (Target& t : group) {
      t.fd = Connect(t.port);
      if (t.fd < 0) {
        std::fprintf(stderr, "echo_load: cannot connect to port %d\n", t.port);
        return 1;
      }
      fds.push_back(t.fd);
    }
    DrainUntilQuiet(fds, 500);
    for (Target& t : group) {
      if (t.fifo.empty()) continue;
      const int k = open(t.fifo.c_str(), O_WRONLY);
      if (k < 0 || write(k, t.keys.data(), t.keys.size()) < 0) {
        std::perror("echo_load: keyboard");
        return 1;
      }
      close(k);
    }
    DrainUntilQuiet(fds, 500);
  }
  std::mt19937 random(2027);
  std::vector<double> all[2];
  std::vector<std::string> pairs;
  for (int phase = 0; phase < phases; ++phase) {
    double p50[2], p99[2];
    for (int side = 0; side < 2; ++side) {
      const std::vector<double> us = Phase(groups[side], keys, random);
      p50[side] = Percentile(us, 50);
      p99[side] = Percentile(us, 99);
      all[side].insert(all[side].end(), us.begin(), us.end());
    }
    char line[128];
    std::snprintf(line, sizeof line, "%.0f %.0f %.0f %.0f", p50[0], p99[0], p50[1], p99[1]);
    pairs.push_back(line);
  }
  for (int side = 0; side < 2; ++side) {
    FILE* out = std::fopen((prefix + "." + std::to_string(side)).c_str(), "a");
    if (out != nullptr) {
      for (double us : all[side]) std::fprintf(out, "%.1f\n", us);
      std::fclose(out);
    }
    std::printf("%.0f %.0f\n", Percentile(all[side], 50), Percentile(all[side], 99));
  }
  for (const std::string& line : pairs) std::printf("%s\n", line.c_str());
  for (auto& group : groups)
    for (Target& t : group) close(t.fd);
  return 0;
}
