// What is wired behind a COM port: the caller's connection (a loopback line in the tests, a
// telnet or raw TCP socket, a descriptor the board passed in, a real serial device or the door's
// own standard input and output). The UART model and the FOSSIL model both sit on a line: bytes
// the caller sent wait in the line's receive queue, bytes for the caller are batched and handed
// to the host at the platform's call boundaries.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "platform/machine.h"

namespace platform::internal {

// How the caller's terminal is spoken to (telnet_codec.h).
enum class TerminalProfile;

// A batch this large is handed to the host at once instead of waiting for the next boundary.
constexpr size_t kTransmitBatchBytes = 4096;
// The same on a line to a socket: the door fills it in under a millisecond, and the kernel's
// share of a send (the caller's side woken included) is paid once for sixteen times the bytes.
constexpr size_t kSocketTransmitBatchBytes = 65536;
// Bytes for the caller that may wait in the platform before the transmitter reports busy.
constexpr size_t kTransmitBacklogBytes = 256 * 1024;
// At most this much is read from the host in one poll, so that one poll never brings more than
// the door's receive ring can hold.
constexpr size_t kReceiveChunkBytes = 4096;

// A line's new bytes or modem change: the UART model of the port looks at them.
void LineChanged(int com);

struct ModemLines {
  bool dcd = false;  // carrier detect
  bool ri = false;   // ring indicator
  bool cts = false;  // clear to send
  bool dsr = false;  // data set ready
};

class LineBackend {
 public:
  explicit LineBackend(int com) : com_(com) {}
  virtual ~LineBackend() = default;
  LineBackend(const LineBackend&) = delete;
  LineBackend& operator=(const LineBackend&) = delete;

  int com() const { return com_; }

  // Receive side.
  bool RxEmpty() const { return rx_.empty(); }
  size_t RxSize() const { return rx_.size(); }
  uint8_t RxPeek() const { return rx_.front(); }
  uint8_t RxTake();
  void RxClear() { rx_.clear(); }
  // Bytes received from the caller since the line was opened (the idle wait's "did anything come").
  uint64_t ReceivedCount() const { return received_count_; }

  // Transmit side: the transmitter has room while the bytes that wait for the caller stay under
  // the line's limit, and is empty when none wait at all (a real serial device counts what its
  // own output queue still holds).
  // Transmit returns true when it handed the batch to the host.
  bool Transmit(uint8_t byte) {
    if (batch_size_ == batch_limit_) Flush();      // a flush that left the batch full
    if (batch_size_ == batch_limit_) return true;  // nowhere to put the byte
    batch_[batch_size_++] = static_cast<char>(byte);
    if (batch_size_ < batch_limit_ && !EachByte()) return false;
    Flush();
    return true;
  }
  // Bytes offered one at a time, each after the line status showed room: as many as Transmit
  // would simply append (the remembered answer holds before each, none fills the batch) are
  // appended at once; returns how many.
  size_t AppendWhileReady(const uint8_t* bytes, size_t n) {
    if (!ReadyAndBusy() || batch_size_ + 1 >= batch_limit_ || EachByte()) return 0;
    size_t k = std::min(ready_below_, batch_limit_ - 1) - batch_size_;
    if (k > n) k = n;
    std::memcpy(batch_ + batch_size_, bytes, k);
    batch_size_ += k;
    return k;
  }
  bool TransmitReady() const { return Backlog() < BacklogLimit(); }
  bool TransmitIdle() const { return Backlog() == 0; }
  // Both, as the UART's line status shows them. A driver asks before every byte, so the
  // answer is remembered as room: while bytes wait in the batch, the transmitter is not idle,
  // and it stays ready until the batch reaches the size at which the room seen when last asked
  // is used up. Only the line's own code (a flush, a poll) can change the backlog otherwise,
  // and a flush or a poll makes it ask again; a backlog that only shrank keeps the remembered
  // answer true.
  struct TransmitterState {
    bool ready;
    bool idle;
  };
  // The remembered answer holds: ready and not idle.
  bool ReadyAndBusy() const { return batch_size_ > 0 && batch_size_ < ready_below_; }
  TransmitterState Transmitter() {
    if (ReadyAndBusy()) return {true, false};
    const size_t backlog = Backlog();
    const size_t limit = BacklogLimit();
    ready_below_ = backlog < limit ? batch_size_ + (limit - backlog) : 0;
    return {backlog < limit, backlog == 0};
  }
  // The line's own code ran: the transmitter is asked again.
  void ForgetTransmitter() { ready_below_ = 0; }
  void DropTransmit() {
    batch_size_ = 0;
    ready_below_ = 0;
    DropWire();
  }

  // The program opens its port: what the caller sent before (left over from the board) is no
  // key for it. Drops what waits here and what the host already holds for the door.
  virtual void DiscardReceived() { RxClear(); }

  // Hands the batch to the host (without blocking).
  virtual void Flush() = 0;
  // Takes what the host has for the caller's side (without blocking).
  virtual void Poll() = 0;
  virtual ModemLines Modem() const = 0;
  // DTR and RTS as the UART's MCR (or the FOSSIL driver) sets them. Lowering DTR hangs up.
  virtual void SetModemControl(bool dtr, bool rts);
  // The line format the UART is programmed with (a real serial device follows it).
  virtual void SetLineFormat(uint32_t rate_bps, uint8_t lcr) {
    (void)rate_bps;
    (void)lcr;
  }
  // The line format a FOSSIL driver is asked for (function 00h); rate 0: a rate field that names
  // no rate the driver would set on a port with a locked rate (19200 and above).
  virtual void SetFossilLineFormat(uint32_t rate_bps, uint8_t lcr) { SetLineFormat(rate_bps, lcr); }
  // A line to a real modem hands every byte on at once, so that the modem sees the pauses the
  // door makes (the guard time around "+++"); other lines batch.
  virtual bool SendsEachByte() const { return false; }
  // A descriptor the idle wait can wait on, or -1.
  virtual int Fd() const { return -1; }
  // Whether bytes wait for room on that descriptor (the idle wait then also wakes when it can
  // take them), and in how many milliseconds the line wants a look without anything arriving
  // (-1: only when something arrives).
  virtual bool WaitsForRoom() const { return !TransmitIdle(); }
  virtual int WakeMs() const { return -1; }
  // The idle wait that just ended watched this line's descriptor and saw nothing to read: the
  // next Poll need not ask the host again (one system call less a wait). Only for that Poll.
  void SetHostSeenQuiet(bool quiet) { host_seen_quiet_ = quiet; }
  // Flushes what it can and releases the host side; idempotent.
  virtual void Close() {}

  // Bytes for the caller wait in the batch, not yet handed to the host.
  bool HasBatch() const { return batch_size_ > 0; }
  bool dtr() const { return dtr_; }
  bool rts() const { return rts_; }
  // DEL from the caller becomes BS (the line option ",delbs").
  void TakeDelAsBackspace(bool on) { del_as_backspace_ = on; }

 protected:
  // Bytes from the caller, after any protocol decoding.
  void Receive(const uint8_t* bytes, size_t n);
  virtual size_t Backlog() const { return batch_size_; }
  virtual size_t BacklogLimit() const { return kTransmitBacklogBytes; }
  virtual void DropWire() {}
  std::string TakeBatch() {
    std::string b(batch_, batch_size_);
    ClearBatch();
    return b;
  }
  // Whether the idle wait just saw the descriptor quiet (see SetHostSeenQuiet); asked once.
  bool TakeHostSeenQuiet() {
    const bool quiet = host_seen_quiet_;
    host_seen_quiet_ = false;
    return quiet;
  }
  size_t BatchSize() const { return batch_size_; }
  // The batch where it lies, for a line that hands it on without a copy; then emptied.
  const char* BatchData() const { return batch_; }
  void ClearBatch() {
    ready_below_ = 0;
    batch_size_ = 0;
  }
  // A line to a socket batches kSocketTransmitBatchBytes (set when its caller connects; the
  // limit never falls below a batch that waits).
  void BatchLikeASocket(bool socket) { batch_limit_ = socket ? kSocketTransmitBatchBytes : kTransmitBatchBytes; }

 private:
  // SendsEachByte, asked once (it is fixed for a line).
  bool EachByte() {
    if (each_byte_ < 0) each_byte_ = SendsEachByte() ? 1 : 0;
    return each_byte_ != 0;
  }

  int com_;
  std::deque<uint8_t> rx_;
  uint64_t received_count_ = 0;
  char batch_[kSocketTransmitBatchBytes];
  size_t batch_size_ = 0;
  size_t batch_limit_ = kTransmitBatchBytes;  // the size at which the batch is handed on
  int8_t each_byte_ = -1;
  size_t ready_below_ = 0;  // a batch size; see Transmitter
  bool dtr_ = true;
  bool rts_ = true;
  bool del_as_backspace_ = false;
  bool host_seen_quiet_ = false;
};

// Bytes as the trace shows them: printable ASCII as it is, the rest as \xNN.
std::string TraceBytes(const std::string& bytes);

// A line over host descriptors (a socket, a descriptor the board passed in, or the door's own
// standard input and output), raw or telnet. The descriptors are the line's own unless it
// serves the door's standard streams.
// Who owns the connection behind a descriptor line.
enum class FdOwner {
  kDoor,   // a caller the door took itself (the listen forms): closed at the end
  kBoard,  // a socket the board passed in: only the door's descriptor is closed at the end, and
           // the connection ends only when the door hangs up
  kStdio,  // the door's own standard streams: left open
};
std::unique_ptr<LineBackend> MakeFdLine(int com, int in_fd, int out_fd, bool telnet, TerminalProfile profile,
                                        FdOwner owner);
// The same with the profile as the utf8 option and the descriptors as the door's own (closed at
// the end) or the door's standard streams.
std::unique_ptr<LineBackend> MakeFdLine(int com, int in_fd, int out_fd, bool telnet, bool utf8, bool owns_fds);
// The terminal profile a line setting asks for.
TerminalProfile ProfileOf(const LineSetting& setting);
// A line that takes its caller on host:port when the program first uses its port, so that a
// door that refuses to start costs no caller; nullptr with error set when it cannot listen.
std::unique_ptr<LineBackend> MakeListenLine(int com, const LineSetting& setting, std::string& error,
                                            bool watch_keyboard);
// A line for a caller in a web browser (line_web.cpp): it serves its terminal page on host:port
// and takes the page's WebSocket as its one caller when the program first uses its port;
// nullptr with error set when it cannot listen.
std::unique_ptr<LineBackend> MakeWebListenLine(int com, const LineSetting& setting, std::string& error,
                                               bool watch_keyboard);
// A real serial device; on failure nullptr and error set. lock_bps > 0: the port rate a FOSSIL
// driver keeps the device at; three_wire: the cable has no carrier line (nor CTS and DSR).
std::unique_ptr<LineBackend> OpenTtyLine(int com, const std::string& device, bool utf8, uint32_t lock_bps,
                                         bool three_wire, std::string& error);
// How a serial line reads and sets the device's modem-control lines (ioctl TIOCMGET, TIOCMBIS,
// TIOCMBIC); the tests put a device with modem lines of its own behind it. nullptr: the ioctl.
using ModemIoctl = int (*)(int fd, unsigned long request, int* bits);
void SetModemIoctl(ModemIoctl modem_ioctl);
// Listens on host:port for one caller; returns the listening socket or -1 with error set.
int ListenForCaller(const std::string& host, int port, std::string& error);
// Waits on a listening socket for its one caller and closes the listener; returns the connected
// socket or -1 with error set. With watch_keyboard, Ctrl-C on the sysop's keyboard stops the
// wait (the terminal is in raw mode, so it raises no signal).
int AcceptCaller(int listener, const std::string& where, std::string& error, bool watch_keyboard);
// Both in one (the wait at boot of the tests).
int WaitForCaller(const std::string& host, int port, std::string& error, bool watch_keyboard);

// The line behind COM n (1..8), or nullptr when nothing is wired.
LineBackend* LineOf(int com);
// Wires a line (replacing what was there); the UART model of the port is attached to it.
void WireLine(int com, std::unique_ptr<LineBackend> line);
// Opens a line from its machine setting; on failure returns nullptr and sets error.
std::unique_ptr<LineBackend> OpenLine(int com, const LineSetting& setting, std::string& error,
                                      bool watch_keyboard = false);
bool FossilResident();
void SetFossilResident(bool resident);

}  // namespace platform::internal
