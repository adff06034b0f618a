// Print to a caller on a loopback TCP socket, against a plain write() loop of the same bytes to
// a loopback TCP socket and against the local emulator alone (EchoLocal of the same pieces), in
// the same run. The text is board ANSI art with colour codes, printed in pieces as a display
// prints it. Prints "door_MBps write_MBps emulator_MBps", medians of the runs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "bbs/door.h"
#include "comm/port.h"
#include "output/ansi_local.h"
#include "output/pipeline.h"
#include "platform/testing.h"
#include "support/scratch_board.h"
#include "table/ansi_art.h"

namespace {

using Clock = std::chrono::steady_clock;

// A connected loopback pair: first the door's end, second the caller's.
std::pair<int, int> LoopbackPair() {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("loopback listen");
    std::exit(1);
  }
  const int caller = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(caller, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::perror("loopback connect");
    std::exit(1);
  }
  const int door = accept(listener, nullptr, nullptr);
  close(listener);
  return {door, caller};
}

// Reads until the other end closes, counting the bytes.
std::thread Drain(int fd, size_t* got) {
  return std::thread([fd, got] {
    std::vector<char> buf(1 << 16);
    *got = 0;
    for (;;) {
      const ssize_t n = read(fd, buf.data(), buf.size());
      if (n <= 0) break;
      *got += static_cast<size_t>(n);
    }
  });
}

// Board text: the art in pieces of 200 bytes, each behind one of the board's colour codes.
std::vector<PString> Pieces(const std::string& art) {
  static const char kHex[] = "0123456789ABCDEF";
  std::vector<PString> pieces;
  for (size_t at = 0; at < art.size(); at += 200) {
    const size_t i = at / 200;
    pieces.emplace_back(std::string("@X") + kHex[i % 8] + kHex[(i / 8) % 16] + art.substr(at, 200));
  }
  return pieces;
}

// What the caller received, in MB/s: the time runs until the door's end of the line is closed
// and the caller has read everything.
double DoorRun(const std::vector<PString>& pieces) {
  auto [door_fd, caller_fd] = LoopbackPair();
  platform::testing::WireLine(1, platform::testing::MakeFdLine(1, door_fd, door_fd, false, false, true));
  PortOpen();
  size_t got = 0;
  std::thread drain = Drain(caller_fd, &got);
  const auto start = Clock::now();
  for (const PString& p : pieces) Print(p);
  PortClose();
  platform::testing::PowerOffLines();
  drain.join();
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  close(caller_fd);
  return static_cast<double>(got) / 1e6 / s;
}

double WriteRun(const std::string& bytes) {
  auto [door_fd, caller_fd] = LoopbackPair();
  size_t got = 0;
  std::thread drain = Drain(caller_fd, &got);
  const auto start = Clock::now();
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = write(door_fd, bytes.data() + at, std::min<size_t>(4096, bytes.size() - at));
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  close(door_fd);
  drain.join();
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  close(caller_fd);
  return static_cast<double>(got) / 1e6 / s;
}

// The same pieces as Print expands them, through the local emulator only.
double EmulatorRun(const std::vector<PString>& pieces) {
  const uint8_t local = DoorRec.LocalMode;
  DoorRec.LocalMode = 1;
  const auto start = Clock::now();
  size_t bytes = 0;
  for (const PString& p : pieces) {
    Print(p);
    bytes += static_cast<size_t>(p.Length());
  }
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  DoorRec.LocalMode = local;
  return static_cast<double>(bytes) / 1e6 / s;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 16;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::string board = yaktest::MakeScratchBoard("yak-perf-print");
  yaktest::BootLocalMachine();
  Config = yaktest::LocalNodeConfig();
  yaktest::UseRemoteCom1(Config);
  DoorRec = yaktest::LocalCaller("Bench Caller");
  DoorRec.StatusLineShown = 0;
  DoorRec.ScreenLines = 25;
  const std::string art = perf::AnsiArt(megabytes << 20);
  const std::vector<PString> pieces = Pieces(art);
  std::vector<double> door, plain, emulator;
  for (int i = 0; i < runs; ++i) {
    door.push_back(DoorRun(pieces));
    plain.push_back(WriteRun(art));
    emulator.push_back(EmulatorRun(pieces));
  }
  std::printf("%.1f %.1f %.1f\n", perf::Median(door), perf::Median(plain), perf::Median(emulator));
  std::filesystem::remove_all(board);
  return 0;
}
