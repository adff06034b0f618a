// Lines over host descriptors: a caller's TCP or telnet socket, a descriptor handed over by the
// board, or the door's standard input and output.
#include <arpa/inet.h>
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
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/host/console_server.h"
#include "platform/lines/line_backend.h"
#include "platform/lines/telnet_codec.h"
#include "platform/machine.h"
#include "platform/machine/seams.h"
#include "platform/process.h"

namespace platform::internal {

namespace {

// How long the door waits for its last words to leave before it closes a connection.
constexpr int kCloseFlushLimitMs = 2000;
constexpr int kListenPollMs = 250;
// The listening console socket and its viewers.
constexpr int kMostConsoleFds = 1 + kMaxViewers * 2;
// The wait for the caller's side to take the last words is checked this often (a loopback
// connection takes them within microseconds; a slow one is given the whole bound).
constexpr int kLingerStepUs = 200;
constexpr int kDiscardChunksPerPass = 64;
constexpr uint8_t kCtrlC = 0x03;
// How long a line with the auto profile holds the door's output for the client's terminal type,
// on the machine's clock (so that a test machine's clock, not the host's, decides its end).
constexpr int kTerminalTypeWaitMs = 1500;

int64_t HostMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The caller's address as the trace shows it.
std::string PeerAddress(int fd) {
  sockaddr_storage addr{};
  socklen_t size = sizeof addr;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0) return "unknown";
  char host[INET6_ADDRSTRLEN] = "";
  if (addr.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(a->sin_port));
  }
  if (addr.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
    inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
    return "[" + std::string(host) + "]:" + std::to_string(ntohs(a->sin6_port));
  }
  if (addr.ss_family == AF_UNIX) return "a local socket";
  return "unknown";
}

bool SysopPressedCtrlC() {
  ConsolePoll();
  while (KeyPressed()) {
    if (ReadKey() == kCtrlC) return true;
  }
  return false;
}

class FdLine : public LineBackend {
 public:
  FdLine(int com, int in_fd, int out_fd, bool telnet, TerminalProfile profile, FdOwner owner)
      : LineBackend(com), owner_(owner), telnet_(telnet), profile_(profile) {
    Connect(in_fd, out_fd);
  }
  // A listen line: the caller is taken when the program opens or first uses the port.
  FdLine(int com, int listener, std::string where, bool telnet, TerminalProfile profile, bool watch_keyboard)
      : LineBackend(com),
        owner_(FdOwner::kDoor),
        telnet_(telnet),
        profile_(profile),
        listener_(listener),
        where_(std::move(where)),
        watch_keyboard_(watch_keyboard) {
    connected_ = false;
  }
  ~FdLine() override {
    Close();
    if (listener_ >= 0) close(listener_);
  }

  void Flush() override {
    if (listener_ >= 0 && BatchSize() > 0) TakeCaller();
    FlushConnected();
  }

 private:
  // The caller's connection is there: its settings, the trace and our side of telnet.
  void Connect(int in_fd, int out_fd) {
    in_fd_ = in_fd;
    out_fd_ = out_fd;
    connected_ = true;
    const bool telnet = telnet_;
    const TerminalProfile profile = profile_;
    // Without telnet there is no terminal type to ask for.
    ordinary_ = profile == TerminalProfile::kOrdinary;
    struct stat st {};
    is_socket_ = fstat(out_fd_, &st) == 0 && S_ISSOCK(st.st_mode);
    BatchLikeASocket(is_socket_);
    if (is_socket_) {
      int one = 1;
      setsockopt(out_fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      int domain = 0;
      socklen_t size = sizeof domain;
      is_tcp_ = getsockopt(out_fd_, SOL_SOCKET, SO_DOMAIN, &domain, &size) == 0 &&
                (domain == AF_INET || domain == AF_INET6);
    }
    if (owner_ == FdOwner::kStdio && isatty(in_fd_)) {
      // The caller types on this terminal: one key at a time, no local echo.
      if (tcgetattr(in_fd_, &saved_termios_) == 0) {
        termios raw = saved_termios_;
        cfmakeraw(&raw);
        raw.c_oflag |= OPOST;
        if (tcsetattr(in_fd_, TCSANOW, &raw) == 0) restore_termios_ = true;
      }
    }
    if (Tracing()) {
      Trace(Name() + " carrier on" + (is_socket_ ? ": caller at " + PeerAddress(in_fd_) : std::string()) +
            (owner_ == FdOwner::kBoard ? " (passed in by the board)" : ""));
      if (!telnet) {
        Trace(Name() +
              " terminal profile: " + ProfileName(ordinary_ ? TerminalProfile::kOrdinary : TerminalProfile::kCp437) +
              (profile == TerminalProfile::kAuto ? " (no terminal type on a line without telnet)" : " (line setting)"));
      }
    }
    if (telnet) {
      codec_ = std::make_unique<TelnetCodec>(profile, Name());
      codec_->Start();
      TakeCodecWire();
      WriteWire();
      type_wait_until_ms_ = MonotonicMs() + kTerminalTypeWaitMs;
    }
    LineChanged(com());
  }

  // The wait for the listen line's one caller. A sysop who stops it, or a listen socket that
  // fails, ends the door as a bad line setting does.
  void TakeCaller() {
    std::string error;
    const int listener = listener_;
    listener_ = -1;
    const int fd = AcceptCaller(listener, where_, error, watch_keyboard_);
    // The wait wrote onto the terminal that the sysop's screen is drawn on.
    RepaintConsole();
    if (fd < 0) {
      // On standard error as every bad line setting, and on the local screen, which a sysop
      // at the terminal still sees after the end.
      const std::string message = "DOOR_COM" + std::to_string(com()) + ": " + error;
      std::fprintf(stderr, "%s\n", message.c_str());
      if (ScreenIsTerminal()) WriteLn(PString(message));
      Halt(1);
    }
    Connect(fd, fd);
  }

 public:
  void FlushConnected() {
    if (!connected_) {
      TakeBatch();
      return;
    }
    if (held_.empty() && wire_.empty() && !codec_ && !ordinary_ && !Tracing()) {
      // Plain bytes with nothing queued before them go out straight from the batch; what the
      // host does not take now waits.
      const size_t n = BatchSize();
      const size_t written = WriteOut(BatchData(), n);
      if (connected_) wire_.append(BatchData() + written, n - written);
      ClearBatch();
      return;
    }
    if (held_.empty() && !Tracing() && !(codec_ && codec_->Undecided())) {
      // Nothing held for the terminal type: the batch is encoded where it lies.
      if (codec_) {
        codec_->Output(BatchData(), BatchSize());
        TakeCodecWire();
      } else if (ordinary_) {
        terminal_.EncodeTo(BatchData(), BatchSize(), wire_);
      } else {
        wire_.append(BatchData(), BatchSize());
      }
      ClearBatch();
      WriteWire();
      return;
    }
    std::string bytes = TakeBatch();
    if (codec_ && codec_->Undecided()) {
      // The door's words wait until the caller's terminal is known.
      if (MonotonicMs() < type_wait_until_ms_) {
        held_ += bytes;
        WriteWire();
        return;
      }
      codec_->NoTerminalType();
    }
    if (!held_.empty()) {
      bytes = held_ + bytes;
      held_.clear();
    }
    if (!bytes.empty()) {
      if (Tracing()) Trace(Name() + " out: " + TraceBytes(bytes));
      if (codec_) {
        codec_->Output(bytes);
        TakeCodecWire();
      } else if (ordinary_) {
        wire_ += terminal_.Encode(bytes);
      } else {
        wire_ += bytes;
      }
    }
    WriteWire();
  }

  void Poll() override {
    if (!connected_) return;  // a listen line waits for the port to be opened
    if (codec_ && codec_->Undecided()) {
      ReadHost();  // the terminal type may be on its way
      if (!codec_->Undecided() || MonotonicMs() >= type_wait_until_ms_) Flush();
      return;
    }
    if (!RxEmpty()) return;
    if (TakeHostSeenQuiet()) return;  // the idle wait just saw nothing to read
    ReadHost();
  }

  void DiscardReceived() override {
    if (listener_ >= 0) TakeCaller();
    // What the host already holds was sent before the port was opened too; telnet commands
    // in it are still answered.
    for (int chunk = 0; connected_ && chunk < kDiscardChunksPerPass; ++chunk) {
      RxClear();
      if (!ReadHost()) break;
    }
    RxClear();
    if (Tracing()) Trace(Name() + " port opened: what the caller sent before is discarded");
  }

  ModemLines Modem() const override {
    ModemLines m;
    m.dcd = connected_;
    m.cts = true;
    m.dsr = true;
    return m;
  }

  void SetModemControl(bool dtr, bool rts) override {
    if (listener_ >= 0 && (dtr != this->dtr() || rts != this->rts())) TakeCaller();
    const bool dropped = this->dtr() && !dtr;
    if (dropped && connected_) FlushBounded();  // the last words go out before the line drops
    LineBackend::SetModemControl(dtr, rts);
    if (dropped && connected_) HangUp("hung up by the door");
  }

  int Fd() const override { return connected_ ? in_fd_ : -1; }

  // What the door sent while the terminal type is awaited waits for the answer or the end of
  // that wait, not for room on the socket.
  bool WaitsForRoom() const override { return BatchSize() + wire_.size() > 0; }
  int WakeMs() const override {
    if (!connected_ || !codec_ || !codec_->Undecided()) return -1;
    const int64_t left_ms = type_wait_until_ms_ - MonotonicMs();
    return left_ms > 0 ? static_cast<int>(left_ms) : 0;
  }

  void Close() override {
    if (connected_) FlushBounded();
    // The caller's terminal gets its modes back while the descriptor is still ours.
    if (restore_termios_) {
      tcsetattr(in_fd_, TCSANOW, &saved_termios_);
      restore_termios_ = false;
    }
    if (connected_) {
      if (owner_ == FdOwner::kDoor) {
        HangUp("line closed");
      } else {
        Release();
      }
    }
  }

 protected:
  size_t Backlog() const override { return BatchSize() + held_.size() + wire_.size(); }
  void DropWire() override {
    wire_.clear();
    held_.clear();
  }

 private:
  // Reads what the host has now (one chunk) into the line; false when nothing came.
  bool ReadHost() {
    uint8_t buf[kReceiveChunkBytes];
    ssize_t n;
    if (is_socket_ && in_fd_ == out_fd_) {
      // One call instead of a poll and a read: the caller's key is on its way to the echo.
      n = recv(in_fd_, buf, sizeof buf, MSG_DONTWAIT);
    } else {
      pollfd p{in_fd_, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) return false;
      n = read(in_fd_, buf, sizeof buf);
    }
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR && errno != EWOULDBLOCK)) {
      Disconnect(n == 0 ? "the caller closed the connection" : std::strerror(errno));
      return false;
    }
    if (n < 0) return false;
    std::string data;
    if (codec_) {
      codec_->Input(buf, static_cast<size_t>(n), data);
      TakeCodecWire();
      if (codec_->failed()) {
        Disconnect("telnet protocol error");
        return false;
      }
    } else if (ordinary_) {
      terminal_.Decode(buf, static_cast<size_t>(n), data);
    } else {
      data.assign(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    }
    if (!data.empty()) {
      if (Tracing()) Trace(Name() + " in: " + TraceBytes(data));
      Receive(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    }
    if (!wire_.empty()) WriteWire();
    return true;
  }

  std::string Name() const { return "COM" + std::to_string(com()); }

  void TakeCodecWire() {
    if (!codec_ || codec_->wire().empty()) return;
    if (wire_.empty()) {
      wire_.swap(codec_->wire());
    } else {
      wire_ += codec_->wire();
    }
    codec_->wire().clear();
  }

  // Writes what the host takes now; the rest waits for the next boundary.
  void WriteWire() {
    const size_t written = WriteOut(wire_.data(), wire_.size());
    if (connected_) wire_.erase(0, written);  // a disconnect has dropped it all
  }

  // Writes of these bytes what the host takes now; returns how many it took.
  size_t WriteOut(const char* data, size_t size) {
    size_t done = 0;
    while (connected_ && done < size) {
      ssize_t n;
      if (is_socket_) {
        n = send(out_fd_, data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      } else {
        pollfd p{out_fd_, POLLOUT, 0};
        if (poll(&p, 1, 0) <= 0) return done;
        if (p.revents & (POLLERR | POLLHUP)) {
          Disconnect("the caller's side closed");
          return done;
        }
        n = write(out_fd_, data + done, size - done);
      }
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return done;
      Disconnect(n < 0 ? std::strerror(errno) : "the caller's side closed");
      return done;
    }
    return done;
  }

  // The last flush before a close, a hang-up or a hand-back: nothing the door held for the
  // terminal type may stay behind, so an auto line still waiting for it takes the answer if it
  // has come, and code page 437 as it is if not.
  void FlushBounded() {
    if (connected_ && codec_ && codec_->Undecided()) {
      ReadHost();
      if (codec_->Undecided()) codec_->NoTerminalType();
    }
    FlushConnected();
    for (int waited_ms = 0; connected_ && !wire_.empty() && waited_ms < kCloseFlushLimitMs; waited_ms += 10) {
      pollfd p{out_fd_, POLLOUT, 0};
      poll(&p, 1, 10);
      WriteWire();
    }
  }

  // The door ends the connection. A socket closed while the caller's keys still wait unread
  // in it is reset, and a reset throws away what has not reached the caller yet: so the door
  // says it sends no more, then (bounded) takes in and drops what the caller still sends until
  // the caller's side has acknowledged everything or has closed too.
  void HangUp(const std::string& why) {
    if (connected_ && is_tcp_ && owner_ != FdOwner::kStdio) {
      // The end of the sending goes first: it has the caller's side acknowledge at once.
      shutdown(out_fd_, SHUT_WR);
      const int64_t until_ms = HostMs() + kCloseFlushLimitMs;
      for (;;) {
        if (!DiscardInput()) break;  // the caller closed or the connection failed
        int unsent = 0;
        if (ioctl(out_fd_, SIOCOUTQ, &unsent) != 0 || unsent == 0) {
          DiscardInput();
          break;
        }
        if (HostMs() >= until_ms) break;
        pollfd p{in_fd_, POLLIN, 0};
        const timespec step{0, kLingerStepUs * 1000L};
        ppoll(&p, 1, &step, nullptr);
      }
    }
    Disconnect(why);
  }

  // The end of the door on a socket the board passed in: the board still holds the connection
  // and takes the caller back, so the door closes only its own descriptor.
  void Release() {
    connected_ = false;
    wire_.clear();
    held_.clear();
    TakeBatch();
    if (Tracing()) Trace(Name() + " handed back to the board, still connected");
    // The standard streams stay open: what the door writes at its very end still goes there.
    if (owner_ == FdOwner::kBoard) {
      close(in_fd_);
      if (out_fd_ != in_fd_) close(out_fd_);
    }
    LineChanged(com());
  }

  // Reads and drops what waits (a bounded amount per call, so that a flood cannot hold the
  // door); false once the caller's side has closed or failed.
  bool DiscardInput() {
    uint8_t buf[kReceiveChunkBytes];
    for (int chunk = 0; chunk < kDiscardChunksPerPass; ++chunk) {
      const ssize_t n = recv(in_fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) continue;
      return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    }
    return true;
  }

  void Disconnect(const std::string& why) {
    if (!connected_) return;
    connected_ = false;
    wire_.clear();
    TakeBatch();
    held_.clear();
    if (Tracing()) Trace(Name() + " carrier lost: " + why);
    if (owner_ != FdOwner::kStdio) {
      // Also on a socket the board passed in: the door hung up or the caller went away, and
      // the board must see the connection ended.
      if (is_socket_) shutdown(out_fd_, SHUT_RDWR);
      close(in_fd_);
      if (out_fd_ != in_fd_) close(out_fd_);
    }
    LineChanged(com());
  }

  int in_fd_ = -1;
  int out_fd_ = -1;
  FdOwner owner_;
  bool telnet_;
  TerminalProfile profile_;
  int listener_ = -1;  // a listen line before its caller came
  std::string where_;
  bool watch_keyboard_ = false;
  bool ordinary_ = false;
  bool is_socket_ = false;
  bool is_tcp_ = false;  // a reset can throw away data only on a network connection
  bool connected_ = true;
  std::unique_ptr<TelnetCodec> codec_;
  OrdinaryTerminal terminal_;  // the profile on a line without telnet
  std::string wire_;
  std::string held_;  // the door's bytes while the caller's terminal type is awaited
  int64_t type_wait_until_ms_ = 0;
  termios saved_termios_{};
  bool restore_termios_ = false;
};

}  // namespace

std::unique_ptr<LineBackend> MakeFdLine(int com, int in_fd, int out_fd, bool telnet, TerminalProfile profile,
                                        FdOwner owner) {
  return std::make_unique<FdLine>(com, in_fd, out_fd, telnet, profile, owner);
}

std::unique_ptr<LineBackend> MakeFdLine(int com, int in_fd, int out_fd, bool telnet, bool utf8, bool owns_fds) {
  return MakeFdLine(com, in_fd, out_fd, telnet, utf8 ? TerminalProfile::kOrdinary : TerminalProfile::kCp437,
                    owns_fds ? FdOwner::kDoor : FdOwner::kStdio);
}

TerminalProfile ProfileOf(const LineSetting& setting) {
  if (setting.auto_profile) return TerminalProfile::kAuto;
  return setting.utf8 ? TerminalProfile::kOrdinary : TerminalProfile::kCp437;
}

std::unique_ptr<LineBackend> MakeListenLine(int com, const LineSetting& setting, std::string& error,
                                            bool watch_keyboard) {
  const int listener = ListenForCaller(setting.host, setting.port, error);
  if (listener < 0) return nullptr;
  const bool telnet = setting.kind == "telnet-listen";
  return std::make_unique<FdLine>(com, listener, setting.host + ":" + std::to_string(setting.port), telnet,
                                  ProfileOf(setting), watch_keyboard);
}

int WaitForCaller(const std::string& host, int port, std::string& error, bool watch_keyboard) {
  const int listener = ListenForCaller(host, port, error);
  if (listener < 0) return -1;
  return AcceptCaller(listener, host + ":" + std::to_string(port), error, watch_keyboard);
}

int ListenForCaller(const std::string& host, int port, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string bare_host = host;
  if (bare_host.size() >= 2 && bare_host.front() == '[' && bare_host.back() == ']') {
    bare_host = bare_host.substr(1, bare_host.size() - 2);
  }
  const std::string service = std::to_string(port);
  const int rc = getaddrinfo(bare_host.empty() ? nullptr : bare_host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) {
    error = "cannot listen on " + host + ":" + service + ": " + gai_strerror(rc);
    return -1;
  }
  int listener = -1;
  std::string last_error = "no address";
  for (addrinfo* a = found; a && listener < 0; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      last_error = std::strerror(errno);
      continue;
    }
    int one = 1;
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
  return listener;
}

int AcceptCaller(int listener, const std::string& where, std::string& error, bool watch_keyboard) {
  std::fprintf(stderr, "Waiting for a caller on %s\n", where.c_str());
  std::fflush(stderr);
  Trace("waiting for a caller on " + where);
  for (;;) {
    // The console's viewers are served while the line waits: a sysop may attach before the
    // caller comes.
    pollfd p[1 + kMostConsoleFds];
    p[0] = {listener, POLLIN, 0};
    const int console_fds = ConsoleServerFds(p + 1, kMostConsoleFds);
    const auto watched = static_cast<nfds_t>(console_fds) + 1;
    const int screen_due = ConsoleServerWakeMs();
    const int wait_ms = screen_due >= 0 && screen_due < kListenPollMs ? screen_due : kListenPollMs;
    const int ready = poll(p, watched, wait_ms);
    if (ready < 0 && errno != EINTR) {
      error = std::string("waiting for a caller: ") + std::strerror(errno);
      close(listener);
      return -1;
    }
    if (console_fds > 0 && !watch_keyboard) ConsolePoll();
    if (ready <= 0 || (p[0].revents & (POLLIN | POLLERR | POLLHUP)) == 0) {
      // A sysop may stop the door while it waits.
      try {
        CheckPendingSignal();
      } catch (...) {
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

namespace {

std::unique_ptr<LineBackend> OpenLineOfKind(int com, const LineSetting& setting, std::string& error,
                                            bool watch_keyboard) {
  const std::string& kind = setting.kind;
  if (kind == "telnet-listen" || kind == "tcp-listen") {
    return MakeListenLine(com, setting, error, watch_keyboard);
  }
  if (kind == "web-listen") return MakeWebListenLine(com, setting, error, watch_keyboard);
  if (kind == "telnet-fd" || kind == "fd") {
    if (setting.fd < 0 || fcntl(setting.fd, F_GETFD) < 0) {
      error = "descriptor " + std::to_string(setting.fd) + " is not open";
      return nullptr;
    }
    return MakeFdLine(com, setting.fd, setting.fd, kind == "telnet-fd", ProfileOf(setting), FdOwner::kBoard);
  }
  if (kind == "stdio") return MakeFdLine(com, 0, 1, false, ProfileOf(setting), FdOwner::kStdio);
  if (kind == "tty") return OpenTtyLine(com, setting.device, setting.utf8, setting.lock_bps, setting.three_wire, error);
  error = "unknown line kind \"" + kind + "\"";
  return nullptr;
}

}  // namespace

std::unique_ptr<LineBackend> OpenLine(int com, const LineSetting& setting, std::string& error, bool watch_keyboard) {
  std::unique_ptr<LineBackend> line = OpenLineOfKind(com, setting, error, watch_keyboard);
  if (line && setting.del_as_backspace) {
    line->TakeDelAsBackspace(true);
    if (Tracing()) Trace("COM" + std::to_string(com) + " takes DEL from the caller as Backspace");
  }
  return line;
}

}  // namespace platform::internal
