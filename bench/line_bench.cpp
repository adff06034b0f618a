// Bytes per second of SendRemote through the UART driver and model, over the test machine's
// loopback line and over a socket line whose far end is drained by the benchmark.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "bbs/door.h"
#include "comm/port.h"
#include "comm/uart_driver.h"
#include "door/reset.h"
#include "platform/testing.h"
#include "support/scratch_board.h"

namespace {

// Cycles through the alphabet, so index 25 gives Z, 26 starts again at A, and the last, 79, gives
// B.
PString Line80() {
  std::string s;
  for (int i = 0; i < 80; ++i) s.push_back(static_cast<char>('A' + i % 26));
  return PString(s);
}

// Call this after the test machine is booted and its line wired, since it ends by opening the
// port. The fresh BbsConfig has to precede UseRemoteCom1, or it would wipe the remote settings.
void OpenRemote() {
  ResetDoor();
  Config = BbsConfig{};
  yaktest::UseRemoteCom1(Config);
  PortOpen();
}

void BM_SendRemoteLoopback(benchmark::State& state) {
  platform::testing::BootTestMachine();
  OpenRemote();
  const PString line = Line80();
  for (auto _ : state) {
    SendRemoteLn(line);
    benchmark::DoNotOptimize(platform::testing::CallerReceived(1));
  }
  // The two extra bytes count the line end, making 82 per iteration.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (line.Length() + 2));
  PortClose();
}
BENCHMARK(BM_SendRemoteLoopback);

void BM_SendRemoteSocket(benchmark::State& state) {
  platform::testing::TestMachineConfig machine;
  machine.caller_on_com1 = false;
  platform::testing::BootTestMachine(machine);
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  // sv[0] serves both directions of COM1, while sv[1] stays here as the caller's end.
  platform::testing::WireLine(1, platform::testing::MakeFdLine(1, sv[0], sv[0], false, false, true));
  OpenRemote();
  const PString line = Line80();
  char sink[65536];
  for (auto _ : state) {
    SendRemoteLn(line);
    // Flushing first lets the drain below find this line's bytes; MSG_DONTWAIT ends that loop once
    // the socket is empty instead of blocking.
    platform::testing::LinesFlush();
    while (recv(sv[1], sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (line.Length() + 2));
  PortClose();
  platform::testing::PowerOffLines();
  // Closed last, so the port and line shut down while their peer still exists.
  close(sv[1]);
}
BENCHMARK(BM_SendRemoteSocket);

}  // namespace
