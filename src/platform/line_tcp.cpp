// Lines over host descriptors: a caller's TCP or telnet socket, a descriptor handed over by the
// board, or the door's standard input and output.
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/internal.h"
#include "platform/line_backend.h"
#include "platform/machine.h"
#include "platform/process.h"

namespace platform::internal {

namespace {

// How long the door waits for its last words to leave before it closes a connection.
constexpr int kCloseFlushLimitMs = 2000;
// While nobody connects, the wait in WaitForCaller wakes this often, so a pending signal or the
// sysop's Ctrl-C is noticed within about a quarter of a second.
constexpr int kListenPollMs = 250;
constexpr int kLingerStepMs = 10;
// At kReceiveChunkBytes of 4096, one pass of DiscardInput drops at most 64 * 4096 = 262144 bytes.
constexpr int kDiscardChunksPerPass = 64;
constexpr uint8_t kCtrlC = 0x03;

// Keys read before the Ctrl-C are consumed and lost, so this may be called only when the door has
// no claim on the waiting keys.
bool SysopPressedCtrlC() {
  ConsolePoll();
  while (KeyPressed()) {
    if (ReadKey() == kCtrlC) return true;
  }
  return false;
}

// Bytes for the caller go from the base class's batch through the telnet or UTF-8 encoding into
// wire_, and from there to out_fd_ as the host takes them. Bytes from in_fd_ are decoded and
// passed to Receive. connected_ falls once, in Disconnect, and does not rise again; after that
// neither descriptor is read or written.
class FdLine : public LineBackend {
 public:
  FdLine(int com, int in_fd, int out_fd, bool telnet, bool utf8, bool owns_fds)
      : LineBackend(com), in_fd_(in_fd), out_fd_(out_fd), utf8_(utf8), owns_fds_(owns_fds) {
    struct stat st {};
    // The kind of out_fd_ decides how WriteWire sends: send() with flags on a socket, poll() and
    // write() on a pipe or terminal.
    is_socket_ = fstat(out_fd_, &st) == 0 && S_ISSOCK(st.st_mode);
    if (is_socket_) {
      int one = 1;
      // Without Nagle's delay a short batch, such as one echoed key, leaves at once. The result is
      // ignored, since a socket that is not TCP just refuses the option.
      setsockopt(out_fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      int domain = 0;
      socklen_t size = sizeof domain;
      // A Unix-domain socket is a socket too, but HangUp's wait for acknowledgements makes sense
      // for IP connections alone.
      is_tcp_ = getsockopt(out_fd_, SOL_SOCKET, SO_DOMAIN, &domain, &size) == 0 &&
                (domain == AF_INET || domain == AF_INET6);
    }
    if (!owns_fds_ && isatty(in_fd_)) {
      // The caller types on this terminal: one key at a time, no local echo.
      if (tcgetattr(in_fd_, &saved_termios_) == 0) {
        // The change is made on a copy, so that saved_termios_ keeps the settings Close puts back.
        termios raw = saved_termios_;
        cfmakeraw(&raw);
        // cfmakeraw turns output processing off; with it back on, the terminal still applies its
        // own newline translation to what the door prints.
        raw.c_oflag |= OPOST;
        if (tcsetattr(in_fd_, TCSANOW, &raw) == 0) restore_termios_ = true;
      }
    }
    if (telnet) {
      codec_ = std::make_unique<TelnetCodec>(utf8, Name());
      // Start leaves its option offers in the codec's wire; they are moved and written here so
      // that they precede all output of the door.
      codec_->Start();
      TakeCodecWire();
      WriteWire();
    }
    Trace(Name() + " carrier on");
  }
  // The base destructor could not reach this override any more, so the line closes itself here.
  // After an explicit Close this does nothing, because connected_ and restore_termios_ are already
  // false.
  ~FdLine() override { Close(); }

  void Flush() override {
    if (!connected_) {
      // With the carrier gone the batch is thrown away, so it cannot fill up and make the
      // transmitter look busy for good.
      TakeBatch();
      return;
    }
    std::string bytes = TakeBatch();
    if (!bytes.empty()) {
      Trace(Name() + " out: " + TraceBytes(bytes));
      // The codec does its own UTF-8 conversion, so the branches exclude each other; going through
      // two of them would encode the bytes twice.
      if (codec_) {
        codec_->Output(bytes);
        TakeCodecWire();
      } else if (utf8_) {
        wire_ += Cp437ToUtf8(bytes);
      } else {
        wire_ += bytes;
      }
    }
    // This runs for an empty batch too: what an earlier partial write left in wire_ gets its next
    // chance here.
    WriteWire();
  }

  void Poll() override {
    // Nothing is read until the door has taken all earlier bytes. The rest stays in the kernel,
    // where a TCP sender is slowed by flow control instead of filling rx_.
    if (!connected_ || !RxEmpty()) return;
    pollfd p{in_fd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    uint8_t buf[kReceiveChunkBytes];
    const ssize_t n = read(in_fd_, buf, sizeof buf);
    // A read of 0 is the end of the stream. EAGAIN, EWOULDBLOCK and EINTR mean just that nothing
    // came this time, and the line stays up.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR && errno != EWOULDBLOCK)) {
      Disconnect(n == 0 ? "the caller closed the connection" : std::strerror(errno));
      return;
    }
    if (n < 0) return;
    std::string data;
    if (codec_) {
      codec_->Input(buf, static_cast<size_t>(n), data);
      TakeCodecWire();
      // This comes before Receive, so bytes decoded in the same read as the protocol error do not
      // reach the door.
      if (codec_->failed()) {
        Disconnect("telnet protocol error");
        return;
      }
    } else if (utf8_) {
      utf8_in_.Input(buf, static_cast<size_t>(n), data);
    } else {
      data.assign(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    }
    if (!data.empty()) {
      Trace(Name() + " in: " + TraceBytes(data));
      Receive(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    }
    // Input may have produced answers to the peer's telnet options; they go out now and do not
    // wait for the door to print something.
    if (!wire_.empty()) WriteWire();
  }

  // A descriptor has no modem wires: carrier follows connected_, CTS and DSR read as raised, and
  // ring keeps its default of false.
  ModemLines Modem() const override {
    ModemLines m;
    m.dcd = connected_;
    m.cts = true;
    m.dsr = true;
    return m;
  }

  void SetModemControl(bool dtr, bool rts) override {
    // Taken before the base call overwrites the old value. Just the change from raised to lowered
    // hangs up; lowering DTR again finds dtr() already false.
    const bool dropped = this->dtr() && !dtr;
    if (dropped && connected_) FlushBounded();  // the last words go out before the line drops
    LineBackend::SetModemControl(dtr, rts);
    // connected_ is tested again because FlushBounded may have found the connection broken and
    // ended it already.
    if (dropped && connected_) HangUp("hung up by the door");
  }

  // After Disconnect the number may already belong to another open file, so it must not be handed
  // to the idle wait.
  int Fd() const override { return connected_ ? in_fd_ : -1; }

  void Close() override {
    if (connected_) {
      FlushBounded();
      HangUp("line closed");
    }
    // Kept apart from the connected_ test, so that the sysop's terminal is restored even when the
    // carrier was lost before Close.
    if (restore_termios_) {
      tcsetattr(in_fd_, TCSANOW, &saved_termios_);
      restore_termios_ = false;
    }
  }

 protected:
  // Counts both the batch and the encoded bytes the host has not taken. UTF-8 or telnet escapes
  // can make the second part longer than what the door wrote.
  size_t Backlog() const override { return BatchSize() + wire_.size(); }
  void DropWire() override { wire_.clear(); }

 private:
  std::string Name() const { return "COM" + std::to_string(com()); }

  void TakeCodecWire() {
    if (!codec_ || codec_->wire().empty()) return;
    wire_ += codec_->wire();
    codec_->wire().clear();
  }

  // Writes what the host takes now; the rest waits for the next boundary.
  void WriteWire() {
    // A partial write goes round again: if the host takes 3000 of 5000 bytes, 2000 stay at the
    // front of wire_, and the next attempt either sends them or returns on a full buffer with the
    // order kept.
    while (connected_ && !wire_.empty()) {
      ssize_t n;
      if (is_socket_) {
        // MSG_NOSIGNAL turns a broken connection into an EPIPE error instead of a signal.
        // MSG_DONTWAIT applies to this call alone and leaves the descriptor's own mode unchanged.
        n = send(out_fd_, wire_.data(), wire_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      } else {
        // write() takes no flag against blocking, so room is asked for first with a zero timeout.
        pollfd p{out_fd_, POLLOUT, 0};
        if (poll(&p, 1, 0) <= 0) return;
        if (p.revents & (POLLERR | POLLHUP)) {
          Disconnect("the caller's side closed");
          return;
        }
        n = write(out_fd_, wire_.data(), wire_.size());
      }
      if (n > 0) {
        wire_.erase(0, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
      Disconnect(n < 0 ? std::strerror(errno) : "the caller's side closed");
      return;
    }
  }

  // Tries at most 2000 / 10 = 200 times after the first flush, and stops early when wire_ is empty
  // or the line is lost. In both callers HangUp follows and drops what is still unsent.
  void FlushBounded() {
    Flush();
    for (int waited_ms = 0; connected_ && !wire_.empty() && waited_ms < kCloseFlushLimitMs;
         waited_ms += 10) {
      pollfd p{out_fd_, POLLOUT, 0};
      poll(&p, 1, 10);
      WriteWire();
    }
  }

  // The door ends the connection. A socket closed while the caller's keys still wait unread
  // in it is reset, and a reset throws away what has not reached the caller yet: so the door
  // first says it sends no more, then (bounded) takes in and drops what the caller still sends
  // until the caller's side has everything or has closed too.
  void HangUp(const std::string& why) {
    if (connected_ && is_tcp_ && owns_fds_) {
      // The end of the stream is queued behind the data already sent, so the caller reads the last
      // words first and then sees the close.
      shutdown(out_fd_, SHUT_WR);
      for (int waited_ms = 0; waited_ms < kCloseFlushLimitMs; waited_ms += kLingerStepMs) {
        if (!DiscardInput()) break;  // the caller closed or the connection failed
        int unsent = 0;
        // SIOCOUTQ counts the bytes the caller's TCP has not acknowledged; zero means all have
        // arrived. A failing query ends the wait as well.
        if (ioctl(out_fd_, SIOCOUTQ, &unsent) != 0 || unsent == 0) {
          // Keys may have come in since the discard above; left unread, they would turn the close
          // into a reset.
          DiscardInput();
          break;
        }
        pollfd p{in_fd_, POLLIN, 0};
        poll(&p, 1, kLingerStepMs);
      }
    }
    Disconnect(why);
  }

  // Reads and drops what waits (a bounded amount per call, so that a flood cannot hold the
  // door); false once the caller's side has closed or failed.
  bool DiscardInput() {
    uint8_t buf[kReceiveChunkBytes];
    for (int chunk = 0; chunk < kDiscardChunksPerPass; ++chunk) {
      const ssize_t n = recv(in_fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) continue;
      // An empty queue on a live connection gives true. An end of stream (n is 0) or a real error
      // gives false, which ends the wait in HangUp.
      return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    }
    return true;
  }

  void Disconnect(const std::string& why) {
    if (!connected_) return;
    // Falls before anything else, so that code reached through LineChanged sees the carrier down
    // and a second Disconnect returns at once.
    connected_ = false;
    wire_.clear();
    TakeBatch();
    Trace(Name() + " carrier lost: " + why);
    if (owns_fds_) {
      // close() alone would leave the connection up while another process holds a copy of the
      // descriptor; shutdown ends it for all holders.
      if (is_socket_) shutdown(out_fd_, SHUT_RDWR);
      close(in_fd_);
      // Socket lines pass one number for both directions, and closing it twice could hit a file
      // opened in between.
      if (out_fd_ != in_fd_) close(out_fd_);
    }
    LineChanged(com());
  }

  int in_fd_;
  int out_fd_;
  bool utf8_;
  bool owns_fds_;
  bool is_socket_ = false;
  bool is_tcp_ = false;  // a reset can throw away data only on a network connection
  bool connected_ = true;
  std::unique_ptr<TelnetCodec> codec_;
  // Used on lines without telnet; it carries a character split between two reads over to the next
  // Poll.
  Utf8Decoder utf8_in_;
  std::string wire_;
  termios saved_termios_{};
  // True just when raw mode was really set, so Close does not apply settings that were never read.
  bool restore_termios_ = false;
};

}  // namespace

std::unique_ptr<LineBackend> MakeFdLine(int com, int in_fd, int out_fd, bool telnet, bool utf8,
                                        bool owns_fds) {
  return std::make_unique<FdLine>(com, in_fd, out_fd, telnet, utf8, owns_fds);
}

// Blocks until a caller connects and returns the socket, which the receiver must close, or -1 with
// error set. CheckPendingSignal may also throw out of it.
int WaitForCaller(const std::string& host, int port, std::string& error, bool watch_keyboard) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string bare_host = host;
  // getaddrinfo wants an IPv6 address without brackets: "[::1]" becomes "::1". Messages keep the
  // host as it was given.
  if (bare_host.size() >= 2 && bare_host.front() == '[' && bare_host.back() == ']') {
    bare_host = bare_host.substr(1, bare_host.size() - 2);
  }
  const std::string service = std::to_string(port);
  // A null node together with AI_PASSIVE asks for the wildcard address, so an empty host listens
  // on all interfaces.
  const int rc = getaddrinfo(bare_host.empty() ? nullptr : bare_host.c_str(), service.c_str(),
                             &hints, &found);
  if (rc != 0) {
    error = "cannot listen on " + host + ":" + service + ": " + gai_strerror(rc);
    return -1;
  }
  int listener = -1;
  std::string last_error = "no address";
  // The first address that can be bound and listened on wins. last_error keeps the latest failure,
  // reported when none works.
  for (addrinfo* a = found; a && listener < 0; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      last_error = std::strerror(errno);
      continue;
    }
    int one = 1;
    // Lets the door bind the port again while connections of an earlier run still sit in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 1) != 0) {
      last_error = std::strerror(errno);
      close(fd);
      continue;
    }
    listener = fd;
  }
  freeaddrinfo(found);
  if (listener < 0) {
    error = "cannot listen on " + host + ":" + service + ": " + last_error;
    return -1;
  }
  std::fprintf(stderr, "Waiting for a caller on %s:%d\n", host.c_str(), port);
  std::fflush(stderr);
  Trace("waiting for a caller on " + host + ":" + service);
  for (;;) {
    pollfd p{listener, POLLIN, 0};
    const int ready = poll(&p, 1, kListenPollMs);
    // EINTR is not a failure: it falls into the branch below, where the signal that caused it is
    // checked at once.
    if (ready < 0 && errno != EINTR) {
      error = std::string("waiting for a caller: ") + std::strerror(errno);
      close(listener);
      return -1;
    }
    if (ready <= 0) {
      // A sysop may stop the door while it waits.
      try {
        CheckPendingSignal();
      } catch (...) {
        // The listener is a plain int that no destructor closes, so it is closed by hand before
        // the exception goes on.
        close(listener);
        throw;
      }
      if (watch_keyboard && SysopPressedCtrlC()) {
        error = "the sysop stopped waiting for a caller";
        close(listener);
        return -1;
      }
      continue;
    }
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // A caller who gives up between poll and accept costs nothing; the wait goes on.
      if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
      error = std::string("accepting a caller: ") + std::strerror(errno);
      close(listener);
      return -1;
    }
    // One caller per door run: nobody else may connect to this line.
    close(listener);
    return fd;
  }
}

std::unique_ptr<LineBackend> OpenLine(int com, const LineSetting& setting, std::string& error,
                                      bool watch_keyboard) {
  const std::string& kind = setting.kind;
  if (kind == "telnet-listen" || kind == "tcp-listen") {
    const int fd = WaitForCaller(setting.host, setting.port, error, watch_keyboard);
    if (fd < 0) return nullptr;
    return MakeFdLine(com, fd, fd, kind == "telnet-listen", setting.utf8, true);
  }
  if (kind == "telnet-fd" || kind == "fd") {
    // F_GETFD changes nothing and fails on a number that is not open, so a wrong setting is
    // reported here and not as a lost carrier later.
    if (setting.fd < 0 || fcntl(setting.fd, F_GETFD) < 0) {
      error = "descriptor " + std::to_string(setting.fd) + " is not open";
      return nullptr;
    }
    return MakeFdLine(com, setting.fd, setting.fd, kind == "telnet-fd", setting.utf8, true);
  }
  // Input is descriptor 0 and output 1; the last false leaves both open at the end and allows raw
  // mode on a terminal.
  if (kind == "stdio") return MakeFdLine(com, 0, 1, false, setting.utf8, false);
  if (kind == "tty") return OpenTtyLine(com, setting.device, setting.utf8, error);
  error = "unknown line kind \"" + kind + "\"";
  return nullptr;
}

}  // namespace platform::internal
