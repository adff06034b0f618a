// The in-process loopback line of the tests: the caller as a test plays it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/lines/line_backend.h"
#include "platform/lines/telnet_codec.h"

namespace platform::internal {

// The in-process caller of the tests: what the door sends while the call is on is kept for the
// test to read, what the test types arrives as the caller's bytes; carrier, ring and CTS are
// what the test sets.
class LoopbackLine : public LineBackend {
 public:
  explicit LoopbackLine(int com) : LineBackend(com) {}

  void Flush() override;
  void Poll() override;
  ModemLines Modem() const override;
  void SetModemControl(bool dtr, bool rts) override;

  void Type(const std::string& bytes);
  std::string TakeReceived();
  void HangUp();
  void SetRing(bool ringing) {
    ring_ = ringing;
    LineChanged(com());
  }
  void SetCts(bool cts) {
    cts_ = cts;
    LineChanged(com());
  }
  // The caller sits at an ordinary terminal (the ordinary-terminal profile on this line).
  void SetOrdinaryTerminal(bool ordinary) { ordinary_ = ordinary; }
  int hang_ups() const { return hang_ups_; }
  bool carrier() const { return carrier_; }
  // How the caller's modem behaves.
  bool drop_carrier_on_dtr = true;  // lowering DTR ends the call
  bool hang_up_on_ath0 = false;     // "ATH0" and CR from the door end the call
  int64_t hang_up_at_ms = -1;       // the caller goes away at this machine time

 private:
  std::string received_;
  std::string command_;  // the door's bytes as a modem's command parser sees them
  bool ordinary_ = false;
  OrdinaryTerminal terminal_;
  bool carrier_ = true;
  bool ring_ = false;
  bool cts_ = true;
  int hang_ups_ = 0;
};
std::unique_ptr<LineBackend> MakeLoopbackLine(int com);
LoopbackLine* LoopbackOf(int com);

}  // namespace platform::internal
