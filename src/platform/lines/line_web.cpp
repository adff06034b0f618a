// A caller in a web browser: the line serves one page that holds a terminal (xterm.js) and
// carries the caller's bytes over that page's WebSocket. libwebsockets speaks HTTP and
// WebSocket; the line owns the listening socket and hands each connection it accepts to
// libwebsockets, and waits on all of them through one epoll descriptor, which is what the
// door's idle wait sees of the line. Every pass of libwebsockets is a non-blocking one, made
// from the line's poll and flush, so the door stays one process with no thread of its own.
//
// What goes to the browser is the ordinary-terminal profile's UTF-8 (xterm.js is an ordinary
// terminal); what comes back is decoded by the same profile (DEL as BS, UTF-8 as code page 437).
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <libwebsockets.h>

#include "platform/console.h"
#include "platform/lines/line_backend.h"
#include "platform/lines/telnet_codec.h"
#include "platform/lines/web_assets.h"
#include "platform/machine.h"
#include "platform/machine/seams.h"
#include "platform/process.h"

namespace platform::internal {

namespace {

// The longest message a caller's page may send: keys, or a paste of a few lines. A longer one
// closes the connection.
constexpr size_t kMaxMessageBytes = 4096;
// Connections at once: the caller's page loads its files over a few; more are closed at once.
constexpr size_t kMaxConnections = 8;
constexpr int kListenBacklog = 8;
// The most sent in one WebSocket message or HTTP write.
constexpr size_t kSendChunkBytes = 16384;
// How long the door waits for its last words to leave, and then for the close to be answered.
constexpr int kCloseFlushLimitMs = 2000;
constexpr int kWaitStepMs = 250;
constexpr int kFlushStepMs = 10;
constexpr int kMaxEvents = 16;
constexpr uint8_t kCtrlC = 0x03;
// A WebSocket that says nothing is asked for a sign of life (a ping) after this long, and a
// caller whose network went away is lost carrier when nothing has come for the second bound.
constexpr uint16_t kIdlePingSeconds = 20;
constexpr uint16_t kIdleHangUpSeconds = 30;
// The page's WebSocket names this protocol.
constexpr char kProtocol[] = "yakrank-caller";

const lws_retry_bo_t kIdlePolicy = {nullptr, 0, 0, kIdlePingSeconds, kIdleHangUpSeconds, 0};

// libwebsockets is loaded when a web line is opened, not with the program: it brings OpenSSL
// along, which would cost every start of the door (a call on any other line) about a
// megabyte of memory and the time to map it. The functions the line calls, by name:
#define YAK_LWS_FUNCTIONS(X)    \
  X(add_http_common_headers)    \
  X(add_http_header_by_name)    \
  X(adopt_socket)               \
  X(callback_on_writable)       \
  X(close_reason)               \
  X(context_destroy)            \
  X(context_user)               \
  X(create_context)             \
  X(finalize_write_http_header) \
  X(get_context)                \
  X(get_peer_simple)            \
  X(hdr_copy)                   \
  X(hdr_total_length)           \
  X(http_transaction_completed) \
  X(is_final_fragment)          \
  X(partial_buffered)           \
  X(remaining_packet_payload)   \
  X(return_http_status)         \
  X(rx_flow_control)            \
  X(service)                    \
  X(set_log_level)              \
  X(write)

struct LwsApi {
// NOLINTNEXTLINE(bugprone-macro-parentheses): the name is a declarator here
#define YAK_LWS_POINTER(name) decltype(&::lws_##name) name = nullptr;
  YAK_LWS_FUNCTIONS(YAK_LWS_POINTER)
#undef YAK_LWS_POINTER
};

LwsApi loaded_api;

const LwsApi& Lws() { return loaded_api; }

// Loads the library once; false with error set when it or one of its functions is missing.
bool LoadLws(std::string& error) {
  static bool loaded = false;
  if (loaded) return true;
  void* library = dlopen(YAK_LWS_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    error = std::string("a web line needs libwebsockets (" YAK_LWS_SONAME "): ") + (why ? why : "cannot load it");
    return false;
  }
  LwsApi api;
  bool complete = true;
#define YAK_LWS_RESOLVE(name)                                                    \
  api.name = reinterpret_cast<decltype(api.name)>(dlsym(library, "lws_" #name)); \
  if (!api.name) {                                                               \
    error = "libwebsockets (" YAK_LWS_SONAME ") lacks lws_" #name;               \
    complete = false;                                                            \
  }
  YAK_LWS_FUNCTIONS(YAK_LWS_RESOLVE)
#undef YAK_LWS_RESOLVE
  if (!complete) {
    dlclose(library);
    return false;
  }
  loaded_api = api;
  loaded = true;  // stays loaded: its code runs until the program ends
  return true;
}

int64_t HostMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool SysopPressedCtrlC() {
  ConsolePoll();
  while (KeyPressed()) {
    if (ReadKey() == kCtrlC) return true;
  }
  return false;
}

const char* MimeType(const std::string& name) {
  auto ends = [&name](const char* suffix) {
    const size_t n = std::strlen(suffix);
    return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
  };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  return "application/octet-stream";
}

// What a connection that asked for a file is sending.
struct Session {
  const WebAsset* asset;
  size_t sent;
};

class WebLine : public LineBackend {
 public:
  WebLine(int com, int listener, std::string where, std::vector<std::string> origins, bool watch_keyboard)
      : LineBackend(com),
        listener_(listener),
        where_(std::move(where)),
        origins_(std::move(origins)),
        watch_keyboard_(watch_keyboard) {}
  ~WebLine() override { Close(); }

  // The libwebsockets context (no listening socket of its own) and the epoll set.
  bool Start(std::string& error) {
    epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
    if (epoll_fd_ < 0) {
      error = std::string("cannot wait on a web line: ") + std::strerror(errno);
      return false;
    }
    // Its messages go to the trace, not onto the sysop's screen.
    Lws().set_log_level(LLL_ERR | LLL_WARN, [](int, const char* line) {
      std::string text(line);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      if (Tracing()) Trace("web line: libwebsockets: " + text);
    });
    protocols_[0] = {"http", &WebLine::Callback, sizeof(Session), 0, 0, nullptr, 0};
    protocols_[1] = {kProtocol, &WebLine::Callback, sizeof(Session), kMaxMessageBytes, 0, nullptr, 0};
    protocols_[2] = {nullptr, nullptr, 0, 0, 0, nullptr, 0};
    lws_context_creation_info info{};
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = protocols_;
    info.gid = -1;
    info.uid = -1;
    info.user = this;
    info.fd_limit_per_thread = 1 + kMaxConnections + 8;
    info.retry_and_idle_policy = &kIdlePolicy;
    info.options = LWS_SERVER_OPTION_DISABLE_OS_CA_CERTS;
    context_ = Lws().create_context(&info);
    if (!context_) {
      error = "cannot start the web line (libwebsockets)";
      return false;
    }
    return true;
  }

  void Flush() override {
    if (state_ == State::kBeforeOpen && BatchSize() > 0) TakeCaller();
    FlushConnected();
  }

  void Poll() override {
    if (state_ == State::kBeforeOpen) return;  // the line waits for the port to be opened
    Service();
    // A caller who types faster than the door reads waits in the browser's socket (and the
    // idle wait no longer wakes for it).
    const bool paused = caller_ && RxSize() >= kReceiveChunkBytes;
    if (caller_ && paused != caller_paused_) {
      Lws().rx_flow_control(caller_, paused ? 0 : 1);
      caller_paused_ = paused;
      WatchConnections();
    }
  }

  void DiscardReceived() override {
    if (state_ == State::kBeforeOpen) TakeCaller();
    Service();
    RxClear();
    if (Tracing()) Trace(Name() + " port opened: what the caller sent before is discarded");
  }

  ModemLines Modem() const override {
    ModemLines m;
    m.dcd = state_ == State::kOn;
    m.cts = true;
    m.dsr = true;
    return m;
  }

  void SetModemControl(bool dtr, bool rts) override {
    if (state_ == State::kBeforeOpen && (dtr != this->dtr() || rts != this->rts())) TakeCaller();
    const bool dropped = this->dtr() && !dtr;
    if (dropped && state_ == State::kOn) FlushBounded();  // the last words go out before the line drops
    LineBackend::SetModemControl(dtr, rts);
    if (dropped && state_ == State::kOn) HangUp("hung up by the door");
  }

  // The epoll set: it is readable when any of the line's sockets wants a look.
  int Fd() const override { return state_ == State::kBeforeOpen ? -1 : epoll_fd_; }
  // Room on a socket wakes the epoll set itself.
  bool WaitsForRoom() const override { return false; }

  void Close() override {
    if (closed_) return;
    if (state_ == State::kOn) {
      FlushBounded();
      HangUp("line closed");
    }
    closed_ = true;
    CloseListener();
    if (context_) {
      // The context closes what is left of the connections (the call is over by now).
      Lws().context_destroy(context_);
      context_ = nullptr;
    }
    connections_.clear();
    if (epoll_fd_ >= 0) close(epoll_fd_);
    epoll_fd_ = -1;
  }

 protected:
  size_t Backlog() const override {
    return BatchSize() + out_.size() + (caller_ && Lws().partial_buffered(caller_) ? 1 : 0);
  }
  void DropWire() override { out_.clear(); }

 private:
  enum class State {
    kBeforeOpen,  // the program has not opened its port yet
    kWaiting,     // the page is served; no caller yet
    kOn,          // the caller's WebSocket is open: carrier
    kOver,        // the call has ended; the line takes no other
  };
  // One accepted connection, as the epoll set watches it.
  struct Connection {
    int fd;
    uint32_t events;
    bool write_requested;
  };

  std::string Name() const { return "COM" + std::to_string(com()); }
  std::string Url() const { return "http://" + where_ + "/"; }

  // The wait for the line's one caller, as the other listen lines wait: the page is served
  // meanwhile. A sysop who stops it ends the door as a bad line setting does.
  void TakeCaller() {
    state_ = State::kWaiting;
    std::fprintf(stderr, "Waiting for a caller on %s (a web browser)\n", Url().c_str());
    std::fflush(stderr);
    Trace("waiting for a caller on " + Url());
    std::string error;
    const int flags = fcntl(listener_, F_GETFL);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = listener_;
    if (fcntl(listener_, F_SETFL, flags | O_NONBLOCK) != 0 || listen(listener_, kListenBacklog) != 0 ||
        epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, listener_, &ev) != 0) {
      error = std::string("waiting for a caller: ") + std::strerror(errno);
    }
    while (error.empty() && state_ == State::kWaiting) {
      pollfd p{epoll_fd_, POLLIN, 0};
      poll(&p, 1, kWaitStepMs);
      Service();
      CheckPendingSignal();
      if (watch_keyboard_ && SysopPressedCtrlC()) error = "the sysop stopped waiting for a caller";
    }
    // The wait wrote onto the terminal that the sysop's screen is drawn on.
    RepaintConsole();
    if (!error.empty()) {
      const std::string message = "DOOR_COM" + std::to_string(com()) + ": " + error;
      std::fprintf(stderr, "%s\n", message.c_str());
      if (ScreenIsTerminal()) WriteLn(PString(message));
      Halt(1);
    }
  }

  void FlushConnected() {
    if (state_ != State::kOn) {
      TakeBatch();
      return;
    }
    const std::string bytes = TakeBatch();
    if (!bytes.empty()) {
      if (Tracing()) Trace(Name() + " out: " + TraceBytes(bytes));
      out_ += terminal_.Encode(bytes);
      RequestWrite(caller_);
    }
    Service();
  }

  // One pass of everything that is ready now: new connections, then libwebsockets.
  void Service() {
    if (servicing_ || !context_) return;
    servicing_ = true;
    epoll_event events[kMaxEvents];
    const int n = epoll_wait(epoll_fd_, events, kMaxEvents, 0);
    for (int i = 0; i < n; ++i) {
      if (events[i].data.fd == listener_) Accept();
    }
    Lws().service(context_, -1);
    WatchConnections();
    servicing_ = false;
  }

  void Accept() {
    for (;;) {
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;
      if (connections_.size() >= kMaxConnections) {
        Trace(Name() + " web line: too many connections at once, one closed");
        close(fd);
        continue;
      }
      lws* wsi = Lws().adopt_socket(context_, fd);
      if (!wsi) continue;  // libwebsockets closed it
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.fd = fd;
      epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev);
      connections_[wsi] = {fd, EPOLLIN, false};
    }
  }

  // A connection with something to write is also watched for room.
  void WatchConnections() {
    for (auto& [wsi, c] : connections_) {
      const uint32_t in = wsi == caller_ && caller_paused_ ? 0u : EPOLLIN;
      const uint32_t want = in | (c.write_requested || Lws().partial_buffered(wsi) ? EPOLLOUT : 0u);
      if (want == c.events) continue;
      epoll_event ev{};
      ev.events = want;
      ev.data.fd = c.fd;
      if (epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, c.fd, &ev) == 0) c.events = want;
    }
  }

  void RequestWrite(lws* wsi) {
    if (!wsi) return;
    Lws().callback_on_writable(wsi);
    auto it = connections_.find(wsi);
    if (it != connections_.end()) it->second.write_requested = true;
  }

  void Wrote(lws* wsi) {
    auto it = connections_.find(wsi);
    if (it != connections_.end()) it->second.write_requested = false;
  }

  // Waits (bounded) on the line's sockets until done says so.
  template <typename Done>
  void ServiceUntil(Done done) {
    const int64_t until_ms = HostMs() + kCloseFlushLimitMs;
    while (!done() && HostMs() < until_ms) {
      pollfd p{epoll_fd_, POLLIN, 0};
      poll(&p, 1, kFlushStepMs);
      Service();
    }
  }

  void FlushBounded() {
    FlushConnected();
    ServiceUntil([this] { return !caller_ || (out_.empty() && !Lws().partial_buffered(caller_)); });
  }

  // The door ends the call: the WebSocket is closed as the protocol closes it, after the last
  // words, and the browser's answer is awaited (bounded).
  void HangUp(const std::string& why) {
    hang_up_reason_ = why;
    if (caller_) {
      hanging_up_ = true;
      RequestWrite(caller_);
      ServiceUntil([this] { return caller_ == nullptr; });
    }
    Disconnect(why);
  }

  void Disconnect(const std::string& why) {
    caller_ = nullptr;
    if (state_ != State::kOn) return;
    state_ = State::kOver;
    out_.clear();
    TakeBatch();
    if (Tracing()) Trace(Name() + " carrier lost: " + why);
    CloseListener();  // one caller per door run
    LineChanged(com());
  }

  void CloseListener() {
    if (listener_ < 0) return;
    if (epoll_fd_ >= 0) epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, listener_, nullptr);
    close(listener_);
    listener_ = -1;
  }

  // --- what libwebsockets asks of the line ---

  static int Callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
    auto* self = static_cast<WebLine*>(Lws().context_user(Lws().get_context(wsi)));
    if (!self) return 0;
    auto* session = static_cast<Session*>(user);
    switch (reason) {
      case LWS_CALLBACK_HTTP:
        return self->Serve(wsi, session, static_cast<const char*>(in));
      case LWS_CALLBACK_HTTP_WRITEABLE:
        return self->ServeMore(wsi, session);
      case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
        return self->Admit(wsi) ? 0 : 1;
      case LWS_CALLBACK_ESTABLISHED:
        self->CallerOn(wsi);
        return 0;
      case LWS_CALLBACK_RECEIVE:
        return self->FromCaller(wsi, in, len);
      case LWS_CALLBACK_SERVER_WRITEABLE:
        return self->ToCaller(wsi);
      case LWS_CALLBACK_CLOSED:
        if (wsi == self->caller_) {
          self->Disconnect(self->hanging_up_ ? self->hang_up_reason_
                                             : "the WebSocket closed (the browser left, or went silent)");
        }
        return 0;
      case LWS_CALLBACK_WSI_DESTROY:
        if (wsi == self->caller_) self->Disconnect("the connection to the browser was lost");
        self->connections_.erase(wsi);
        return 0;
      default:
        return 0;
    }
  }

  bool Header(lws* wsi, lws_token_indexes token, std::string& value) {
    const int n = Lws().hdr_total_length(wsi, token);
    if (n <= 0) return false;
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    if (Lws().hdr_copy(wsi, buf.data(), n + 1, token) < 0) return false;
    value.assign(buf.data());
    return true;
  }

  // The page, its scripts, and nothing else; while a caller is on, the line is busy.
  int Serve(lws* wsi, Session* session, const char* uri) {
    std::string path = uri ? uri : "";
    if (Tracing()) Trace(Name() + " web line: GET " + TraceBytes(path));
    if (Lws().hdr_total_length(wsi, WSI_TOKEN_GET_URI) <= 0) return Refuse(wsi, HTTP_STATUS_METHOD_NOT_ALLOWED);
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    if (path.empty()) path = "index.html";
    const WebAsset* asset = FindWebAsset(path);
    if (!asset) return Refuse(wsi, HTTP_STATUS_NOT_FOUND);
    if (state_ != State::kWaiting) return Refuse(wsi, HTTP_STATUS_SERVICE_UNAVAILABLE);
    unsigned char buf[LWS_PRE + 1024];
    unsigned char* start = buf + LWS_PRE;
    unsigned char* p = start;
    unsigned char* end = buf + sizeof buf - 1;
    static const char kPolicy[] = "default-src 'self'; style-src 'self' 'unsafe-inline'";
    static const char kNoSniff[] = "nosniff";
    if (Lws().add_http_common_headers(wsi, HTTP_STATUS_OK, MimeType(path), asset->size, &p, end) ||
        Lws().add_http_header_by_name(wsi, reinterpret_cast<const unsigned char*>("content-security-policy:"),
                                      reinterpret_cast<const unsigned char*>(kPolicy), sizeof kPolicy - 1, &p, end) ||
        Lws().add_http_header_by_name(wsi, reinterpret_cast<const unsigned char*>("x-content-type-options:"),
                                      reinterpret_cast<const unsigned char*>(kNoSniff), sizeof kNoSniff - 1, &p, end) ||
        Lws().finalize_write_http_header(wsi, start, &p, end)) {
      return 1;
    }
    session->asset = asset;
    session->sent = 0;
    RequestWrite(wsi);
    return 0;
  }

  int Refuse(lws* wsi, unsigned int status) {
    const char* why = status == HTTP_STATUS_SERVICE_UNAVAILABLE
                          ? (state_ == State::kOn ? "The line is busy: one caller at a time." : "The call has ended.")
                          : nullptr;
    if (Lws().return_http_status(wsi, status, why)) return -1;
    return Lws().http_transaction_completed(wsi) ? -1 : 0;
  }

  int ServeMore(lws* wsi, Session* session) {
    Wrote(wsi);
    if (!session->asset) return 0;
    const size_t left = session->asset->size - session->sent;
    const size_t n = left < kSendChunkBytes ? left : kSendChunkBytes;
    std::vector<unsigned char> buf(LWS_PRE + n);
    std::memcpy(buf.data() + LWS_PRE, session->asset->data + session->sent, n);
    const bool last = n == left;
    if (Lws().write(wsi, buf.data() + LWS_PRE, n, last ? LWS_WRITE_HTTP_FINAL : LWS_WRITE_HTTP) !=
        static_cast<int>(n)) {
      return 1;
    }
    session->sent += n;
    if (!last) {
      RequestWrite(wsi);
      return 0;
    }
    session->asset = nullptr;
    return Lws().http_transaction_completed(wsi) ? -1 : 0;
  }

  // A WebSocket is the caller only while the line waits for one, and only from the page's own
  // origin (or one the line setting names).
  bool Admit(lws* wsi) {
    std::string origin;
    std::string host;
    Header(wsi, WSI_TOKEN_ORIGIN, origin);
    Header(wsi, WSI_TOKEN_HOST, host);
    std::string refusal;
    if (state_ != State::kWaiting) {
      refusal = state_ == State::kOn ? "a caller is on already" : "the call has ended";
    } else if (origin.empty()) {
      refusal = "no origin";
    } else if (origin != "http://" + host && origin != "https://" + host) {
      refusal = "origin " + origin + " is not the page's own";
      for (const std::string& allowed : origins_) {
        if (origin == allowed) refusal.clear();
      }
    }
    if (!refusal.empty()) {
      if (Tracing()) Trace(Name() + " web line: WebSocket refused: " + TraceBytes(refusal));
      return false;
    }
    return true;
  }

  void CallerOn(lws* wsi) {
    if (state_ != State::kWaiting) return;
    caller_ = wsi;
    state_ = State::kOn;
    if (Tracing()) {
      char address[128] = "";
      Lws().get_peer_simple(wsi, address, sizeof address);
      std::string forwarded;
      const std::string via = Header(wsi, WSI_TOKEN_X_FORWARDED_FOR, forwarded)
                                  ? " (forwarded for " + TraceBytes(forwarded) + ")"
                                  : std::string();
      Trace(Name() + " carrier on: caller at " + address + via + " (a web browser)");
      Trace(Name() + " terminal profile: " + ProfileName(TerminalProfile::kOrdinary) + " (a web browser's terminal)");
    }
    LineChanged(com());
  }

  int FromCaller(lws* wsi, const void* in, size_t len) {
    if (wsi != caller_) return -1;
    // Counted before any of it reaches the door: a frame that is too long as a whole (what is
    // still to come of it included) delivers nothing.
    message_bytes_ += len;
    if (message_bytes_ + Lws().remaining_packet_payload(wsi) > kMaxMessageBytes) {
      static const char kWhy[] = "message too long";
      Lws().close_reason(wsi, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE,
                         reinterpret_cast<unsigned char*>(const_cast<char*>(kWhy)), sizeof kWhy - 1);
      hanging_up_ = true;
      hang_up_reason_ = "the browser sent a message longer than " + std::to_string(kMaxMessageBytes) + " bytes";
      return -1;
    }
    if (Lws().is_final_fragment(wsi)) message_bytes_ = 0;
    std::string data;
    terminal_.Decode(static_cast<const uint8_t*>(in), len, data);
    if (!data.empty()) {
      if (Tracing()) Trace(Name() + " in: " + TraceBytes(data));
      Receive(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    }
    return 0;
  }

  int ToCaller(lws* wsi) {
    Wrote(wsi);
    if (wsi != caller_) return -1;
    if (!out_.empty()) {
      const size_t n = out_.size() < kSendChunkBytes ? out_.size() : kSendChunkBytes;
      std::vector<unsigned char> buf(LWS_PRE + n);
      std::memcpy(buf.data() + LWS_PRE, out_.data(), n);
      if (Lws().write(wsi, buf.data() + LWS_PRE, n, LWS_WRITE_BINARY) != static_cast<int>(n)) return -1;
      out_.erase(0, n);
      if (!out_.empty() || hanging_up_) RequestWrite(wsi);
      return 0;
    }
    if (hanging_up_) {
      static const char kWhy[] = "the call has ended";
      Lws().close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, reinterpret_cast<unsigned char*>(const_cast<char*>(kWhy)),
                         sizeof kWhy - 1);
      return -1;
    }
    return 0;
  }

  int listener_;
  std::string where_;
  std::vector<std::string> origins_;
  bool watch_keyboard_;
  State state_ = State::kBeforeOpen;
  bool closed_ = false;
  bool servicing_ = false;
  bool hanging_up_ = false;
  std::string hang_up_reason_;
  int epoll_fd_ = -1;
  lws_context* context_ = nullptr;
  lws_protocols protocols_[3]{};
  std::map<lws*, Connection> connections_;
  lws* caller_ = nullptr;
  bool caller_paused_ = false;  // the caller's input waits until the door has read what came
  size_t message_bytes_ = 0;    // of the caller's message so far
  std::string out_;             // the profile's bytes for the caller, not yet sent
  OrdinaryTerminal terminal_;
};

}  // namespace

std::unique_ptr<LineBackend> MakeWebListenLine(int com, const LineSetting& setting, std::string& error,
                                               bool watch_keyboard) {
  if (!LoadLws(error)) return nullptr;
  const int listener = ListenForCaller(setting.host, setting.port, error);
  if (listener < 0) return nullptr;
  const bool bracket = setting.host.find(':') != std::string::npos;
  const std::string where = (bracket ? "[" + setting.host + "]" : setting.host) + ":" + std::to_string(setting.port);
  auto line = std::make_unique<WebLine>(com, listener, where, setting.origins, watch_keyboard);
  if (!line->Start(error)) return nullptr;
  return line;
}

}  // namespace platform::internal
