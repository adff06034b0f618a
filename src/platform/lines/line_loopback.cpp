/*
 * Keeps both ends of a serial line in memory, so code in the same process can play the caller.
 * Flushed output gathers in received_ until TakeReceived empties it, and Type passes input to
 * Receive. Both directions need carrier_, which HangUp clears.
 */
#include "platform/clock.h"
#include "platform/lines/loopback_line.h"
#include "platform/machine.h"

namespace platform::internal {

namespace {
constexpr char kHangUpCommand[] = "ATH0\r";
constexpr size_t kCommandMemory = 16;
}  // namespace

std::unique_ptr<LineBackend> MakeLoopbackLine(int com) { return std::make_unique<LoopbackLine>(com); }

LoopbackLine* LoopbackOf(int com) { return dynamic_cast<LoopbackLine*>(LineOf(com)); }

void LoopbackLine::Flush() {
  // Taken even without carrier, so the batch does not pile up.
  std::string bytes = TakeBatch();
  if (!carrier_) return;  // after a hang-up nobody is on the line to get them
  received_ += ordinary_ ? terminal_.Encode(bytes) : bytes;
  if (hang_up_on_ath0) {
    // Keeps a 16-byte tail, so "AT" in one flush and "H0\r" in the next still match.
    command_ += bytes;
    if (command_.find(kHangUpCommand) != std::string::npos) {
      // Cleared first because HangUp flushes again with carrier still on; a remaining match would
      // recurse endlessly.
      command_.clear();
      HangUp();
    } else if (command_.size() > kCommandMemory) {
      command_.erase(0, command_.size() - kCommandMemory);
    }
  }
}

void LoopbackLine::Poll() {
  if (carrier_ && hang_up_at_ms >= 0 && MonotonicMs() >= hang_up_at_ms) {
    hang_up_at_ms = -1;
    HangUp();
  }
}

ModemLines LoopbackLine::Modem() const {
  ModemLines m;
  m.dcd = carrier_;
  m.ri = ring_;
  m.cts = cts_;
  m.dsr = true;
  return m;
}

void LoopbackLine::SetModemControl(bool dtr, bool rts) {
  const bool dropped = this->dtr() && !dtr;
  LineBackend::SetModemControl(dtr, rts);
  if (dropped) {
    // Counted even if the carrier stays up.
    ++hang_ups_;
    if (drop_carrier_on_dtr) HangUp();
  }
}

void LoopbackLine::Type(const std::string& bytes) {
  if (!carrier_) return;
  std::string data = bytes;
  if (ordinary_) {
    data.clear();
    terminal_.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), data);
  }
  Receive(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

std::string LoopbackLine::TakeReceived() {
  Flush();
  std::string r;
  r.swap(received_);
  return r;
}

void LoopbackLine::HangUp() {
  if (!carrier_) return;
  // Must precede clearing carrier_, or Flush would drop these last bytes.
  Flush();
  carrier_ = false;
  Trace("COM" + std::to_string(com()) + " carrier lost");
  LineChanged(com());
}

}  // namespace platform::internal
