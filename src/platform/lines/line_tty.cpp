// A real serial device: the UART's line format and modem control go to the device through
// termios, and the device's modem lines come back as carrier, ring and CTS.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/devices/uart8250.h"
#include "platform/lines/line_backend.h"
#include "platform/lines/telnet_codec.h"
#include "platform/machine.h"

namespace platform::internal {

namespace {

constexpr uint8_t kLcrWordLengthMask = 0x03;
constexpr uint8_t kLcrTwoStopBits = 0x04;
constexpr uint8_t kLcrParityEnable = 0x08;
constexpr uint8_t kLcrEvenParity = 0x10;
constexpr int kCloseDrainLimitMs = 2000;
// A slow line may need longer than that for what waits; never longer than this.
constexpr int kDrainCapMs = 30000;
constexpr int kBitsPerCharacter = 10;      // start, eight data bits and stop
constexpr uint64_t kQueueLookMaxMs = 100;  // the longest the idle wait goes without a look at the queue
constexpr uint32_t kSlowestRateBps = 300;
constexpr int kDrainStepMs = 10;
// The transmitter has room while less than this waits for the line: a 16550's FIFO, or what the
// line sends in this many milliseconds when that is more.
constexpr size_t kTransmitFifoBytes = 16;
constexpr uint32_t kTransmitRoomMs = 10;
// The trace shows what went out in lines of at most this many bytes.
constexpr size_t kTraceBatchBytes = 1024;

struct Speed {
  uint32_t bps;
  speed_t code;
};
constexpr Speed kSpeeds[] = {
    {50, B50},     {75, B75},       {110, B110},     {134, B134},     {150, B150},       {200, B200},
    {300, B300},   {600, B600},     {1200, B1200},   {1800, B1800},   {2400, B2400},     {4800, B4800},
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

// The fastest standard speed that does not exceed the rate the UART was programmed for.
speed_t SpeedFor(uint32_t rate_bps) {
  speed_t code = B50;
  for (const Speed& s : kSpeeds) {
    if (s.bps <= rate_bps) code = s.code;
  }
  return code;
}

// The rate of a termios speed code; 0 for one outside the table.
uint32_t RateOf(speed_t code) {
  for (const Speed& s : kSpeeds) {
    if (s.code == code) return s.bps;
  }
  return 0;
}

ModemIoctl modem_ioctl = nullptr;

int ModemLinesIoctl(int fd, unsigned long request, int* bits) {
  return modem_ioctl ? modem_ioctl(fd, request, bits) : ioctl(fd, request, bits);
}

class TtyLine : public LineBackend {
 public:
  TtyLine(int com, int fd, bool utf8, uint32_t lock_bps, bool three_wire)
      : LineBackend(com), fd_(fd), utf8_(utf8), three_wire_(three_wire) {
    if (three_wire_ && Tracing()) Trace(Name() + " three-wire cable: carrier, CTS and DSR taken as present");
    termios t{};
    const uint32_t found = tcgetattr(fd_, &t) == 0 ? RateOf(cfgetospeed(&t)) : 0;
    locked_bps_ = lock_bps > 0 ? lock_bps : found;
    lock_given_ = lock_bps > 0;
    rate_bps_ = found;
    RefreshModem();
  }
  ~TtyLine() override { Close(); }

  void Flush() override {
    if (fd_ < 0) {
      TakeBatch();
      return;
    }
    const std::string bytes = TakeBatch();
    if (!bytes.empty()) {
      if (Tracing()) {
        trace_out_ += bytes;
        if (trace_out_.size() >= kTraceBatchBytes) TraceOut();
      }
      wire_ += utf8_ ? terminal_.Encode(bytes) : bytes;
    }
    while (!wire_.empty()) {
      const ssize_t n = write(fd_, wire_.data(), wire_.size());
      if (n > 0) {
        wire_.erase(0, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
      Gone(n < 0 ? std::strerror(errno) : "device closed");
      return;
    }
  }

  void Poll() override {
    if (fd_ < 0) return;
    TraceOut();
    RefreshModem();
    if (fd_ < 0 || !RxEmpty()) return;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    if ((p.revents & POLLHUP) && !(p.revents & POLLIN)) {
      Gone("the device hung up");  // also a pseudo-terminal whose other side closed
      return;
    }
    uint8_t buf[kReceiveChunkBytes];
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n > 0) {
      std::string data;
      if (utf8_) {
        terminal_.Decode(buf, static_cast<size_t>(n), data);
      } else {
        data.assign(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
      }
      if (Tracing()) Trace(Name() + " in: " + TraceBytes(data));
      Receive(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    } else if ((n < 0 && errno == EIO) || (n == 0 && (p.revents & (POLLHUP | POLLERR)))) {
      Gone("the other side of the device closed");  // a pseudo-terminal whose master went away
    }
  }

  ModemLines Modem() const override { return modem_; }

  void SetModemControl(bool dtr, bool rts) override {
    // The modem hangs up as soon as DTR falls: what the door sent before (a log-off screen, the
    // pre-hang-up string) must have left the device by then.
    if (this->dtr() && !dtr) DrainOutput();
    TraceOut();
    LineBackend::SetModemControl(dtr, rts);
    if (fd_ < 0 || !has_modem_lines_) return;
    int bits = TIOCM_DTR;
    ModemLinesIoctl(fd_, dtr ? TIOCMBIS : TIOCMBIC, &bits);
    bits = TIOCM_RTS;
    ModemLinesIoctl(fd_, rts ? TIOCMBIS : TIOCMBIC, &bits);
    RefreshModem();
  }

  void SetLineFormat(uint32_t rate_bps, uint8_t lcr) override {
    // The port belongs to the FOSSIL driver: the UART's divisor does not reach it.
    ApplyFormat(FossilResident() ? 0 : rate_bps, lcr);
  }

  // Rate 0 keeps the device's rate.
  void ApplyFormat(uint32_t rate_bps, uint8_t lcr) {
    if (fd_ < 0) return;
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;  // carrier is watched by the door itself, through DCD
    // Closing the device must not drop DTR: only the door's own hang-up ends the call, and the
    // board takes the line back on line.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS | HUPCL);
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= kSizes[lcr & kLcrWordLengthMask];
    if (lcr & kLcrTwoStopBits) t.c_cflag |= CSTOPB;
    if (lcr & kLcrParityEnable) {
      t.c_cflag |= PARENB;
      if (!(lcr & kLcrEvenParity)) t.c_cflag |= PARODD;
    }
    if (rate_bps > 0) {
      rate_bps_ = rate_bps;
      cfsetispeed(&t, SpeedFor(rate_bps));
      cfsetospeed(&t, SpeedFor(rate_bps));
    }
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSANOW, &t);
  }

  bool SendsEachByte() const override { return true; }
  int Fd() const override { return fd_; }

  // A FOSSIL driver keeps the port at its locked rate (the setting's, or the rate the device had
  // when the door opened it) for every fast rate, and at the setting's locked rate always.
  void SetFossilLineFormat(uint32_t rate_bps, uint8_t lcr) override {
    ApplyFormat(lock_given_ || rate_bps == 0 ? locked_bps_ : rate_bps, lcr);
  }

  void DiscardReceived() override {
    RxClear();
    if (fd_ >= 0) tcflush(fd_, TCIFLUSH);
    if (Tracing()) Trace(Name() + " port opened: what the caller sent before is discarded");
  }

  void Close() override {
    if (fd_ < 0) return;
    DrainOutput();
    TraceOut();
    close(fd_);
    fd_ = -1;
    modem_ = ModemLines{};
  }

 protected:
  // What waits for the line: the door's batch, what the device did not take yet, and what the
  // device still has to send (its output queue), so that the transmitter paces to the line and
  // a caller's XOFF or a CTS drop holds the door within a few bytes.
  size_t Backlog() const override { return BatchSize() + wire_.size() + DeviceQueued(); }
  // The device's own output queue drains at the line's rate, which no descriptor event tells:
  // the idle wait looks again when about that much time has passed.
  bool WaitsForRoom() const override { return BatchSize() + wire_.size() > 0; }
  int WakeMs() const override {
    const size_t queued = DeviceQueued();
    if (queued == 0) return -1;
    const uint32_t rate = rate_bps_ > 0 ? rate_bps_ : kSlowestRateBps;
    const uint64_t drain_ms = queued * kBitsPerCharacter * 1000 / rate;
    return static_cast<int>(std::clamp<uint64_t>(drain_ms, 1, kQueueLookMaxMs));
  }
  size_t BacklogLimit() const override {
    return std::max<size_t>(kTransmitFifoBytes, rate_bps_ * kTransmitRoomMs / 1000 / kBitsPerCharacter);
  }
  void DropWire() override { wire_.clear(); }

 private:
  std::string Name() const { return "COM" + std::to_string(com()); }

  // One trace line for the bytes that went out since the last one.
  void TraceOut() {
    if (trace_out_.empty()) return;
    if (Tracing()) Trace(Name() + " out: " + TraceBytes(trace_out_));
    trace_out_.clear();
  }

  void RefreshModem() {
    ModemLines m;
    int bits = 0;
    if (fd_ >= 0 && ModemLinesIoctl(fd_, TIOCMGET, &bits) != 0 && has_modem_lines_ &&
        (errno == EIO || errno == ENODEV || errno == ENXIO)) {
      Gone("the device is gone");  // a serial adapter unplugged
      return;
    }
    if (fd_ >= 0 && ModemLinesIoctl(fd_, TIOCMGET, &bits) == 0) {
      has_modem_lines_ = true;
      m.dcd = bits & TIOCM_CAR;
      m.ri = bits & TIOCM_RNG;
      m.cts = bits & TIOCM_CTS;
      m.dsr = bits & TIOCM_DSR;
    } else if (fd_ >= 0) {
      // A device without modem lines (a pseudo-terminal): on line while it is open.
      m.dcd = m.cts = m.dsr = true;
    }
    // A cable without those wires reads them as off: the caller is there while the port is ours.
    if (fd_ >= 0 && three_wire_) m.dcd = m.cts = m.dsr = true;
    if (m.dcd != modem_.dcd && Tracing()) Trace(Name() + (m.dcd ? " carrier on" : " carrier lost"));
    const bool changed = m.dcd != modem_.dcd || m.ri != modem_.ri || m.cts != modem_.cts;
    modem_ = m;
    if (changed) LineChanged(com());
  }

  // Hands everything to the device and waits until the device has sent it, bounded by the
  // time those bytes take at the line's rate (plus a margin), so a stuck line cannot hold the
  // door for ever.
  void DrainOutput() {
    if (fd_ < 0) return;
    Flush();
    const size_t pending = wire_.size() + DeviceQueued();
    const uint32_t rate = rate_bps_ > kSlowestRateBps ? rate_bps_ : kSlowestRateBps;
    const uint64_t line_ms = pending * kBitsPerCharacter * 1000ull / rate;
    const int limit_ms =
        static_cast<int>(line_ms + kCloseDrainLimitMs < kDrainCapMs ? line_ms + kCloseDrainLimitMs : kDrainCapMs);
    for (int waited = 0; fd_ >= 0 && waited < limit_ms; waited += kDrainStepMs) {
      if (wire_.empty() && DeviceQueued() == 0) return;
      pollfd p{fd_, POLLOUT, 0};
      poll(&p, wire_.empty() ? 0 : 1, kDrainStepMs);
      Flush();
    }
  }

  // Bytes the device still holds for sending (0 where the device cannot tell).
  size_t DeviceQueued() const {
    int queued = 0;
    if (fd_ < 0 || ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
    return static_cast<size_t>(queued);
  }

  // The device went away: no carrier, and nothing holds the transmitter any more (so that the
  // door's sends fall through at once and the carrier watch ends the call, as on a socket).
  void Gone(const std::string& why) {
    TraceOut();
    if (Tracing()) Trace(Name() + " carrier lost: " + why);
    close(fd_);
    fd_ = -1;
    wire_.clear();
    modem_ = ModemLines{};
    modem_.cts = true;
    LineChanged(com());
  }

  int fd_;
  bool utf8_;
  bool three_wire_;
  bool has_modem_lines_ = false;
  uint32_t rate_bps_ = 0;
  uint32_t locked_bps_ = 0;
  bool lock_given_ = false;
  ModemLines modem_;
  OrdinaryTerminal terminal_;
  std::string wire_;
  std::string trace_out_;
};

}  // namespace

void SetModemIoctl(ModemIoctl ioctl_function) { modem_ioctl = ioctl_function; }

std::unique_ptr<LineBackend> OpenTtyLine(int com, const std::string& device, bool utf8, uint32_t lock_bps,
                                         bool three_wire, std::string& error) {
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + device + ": " + std::strerror(errno);
    return nullptr;
  }
  if (!isatty(fd)) {
    close(fd);
    error = device + " is not a serial device";
    return nullptr;
  }
  auto line = std::make_unique<TtyLine>(com, fd, utf8, lock_bps, three_wire);
  line->SetLineFormat(kUartClockDivisorBase / kBootDivisor, kBootLcr);
  return line;
}

}  // namespace platform::internal
