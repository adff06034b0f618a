// The viewer's side of the console socket.
#include "boardtool/attach.h"

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <utility>

#include "platform/console_protocol.h"
#include "platform/keyboard.h"
#include "platform/viewer.h"

namespace boardtool {
namespace {

namespace proto = platform::console_protocol;
namespace viewer = platform::viewer;

constexpr uint8_t kCtrlBracket = 0x1D;  // Ctrl-]: the viewer's own command key
constexpr int kHelloWaitMs = 5000;
constexpr int kHintMs = 4000;
constexpr int kKeyDecideMs = 25;
const char* const kHint = " Ctrl-] then q detaches, Ctrl-] then t takes the keyboard ";
// A watcher cannot take the keyboard: its hint has only the way out.
const char* const kWatchHint = " Ctrl-] then q detaches (watching only) ";
const char* const kPrefixHint = " Ctrl-]:  q detach   t take the keyboard   ] send Ctrl-]   Esc back ";

// The handlers only store into these flags, which is all a signal handler may do here; the loop in
// Attach acts on them. A signal also ends a running poll early, so the flag is noticed at once.
volatile std::sig_atomic_t stop_signal = 0;
volatile std::sig_atomic_t resized = 0;
void OnStop(int sig) { stop_signal = sig; }
void OnResize(int) { resized = 1; }

// Uses the steady clock, so setting the system time neither stretches nor cuts short a deadline.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Loops because send may accept only part of the bytes. MSG_NOSIGNAL turns a closed peer into a
// false result instead of SIGPIPE. The socket is a blocking one, so the call waits while the
// peer's buffer is full.
bool SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string UserName(uid_t uid) {
  const passwd* pw = ::getpwuid(uid);
  return pw ? pw->pw_name : "an unknown user";
}

bool InOurGroups(gid_t gid) {
  if (gid == ::getegid()) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = ::getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Whoever can write the socket's directory can put a socket of their own there: the sysop's
// keys go only to a console served by this user or by root. Checked before anything is read or
// sent.
bool ServedByUsOrRoot(int fd, const std::string& path, std::string& error) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) {
    error = path + ": cannot tell who serves this console (" + std::strerror(errno) + "); not attached";
    return false;
  }
  if (cred.uid == ::geteuid() || cred.uid == 0) return true;
  // A console shared with a group (DOOR_CONSOLE=unix:PATH,group=NAME) is served by the door's
  // user: trusted when that user owns the socket in a group of ours. Nobody outside the group
  // can give a file of theirs to it.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == cred.uid && (st.st_mode & 0060) == 0060 &&
      InOurGroups(st.st_gid))
    return true;
  const std::string trusted = ::geteuid() == 0 ? "root"
                                               : "you (" + UserName(::geteuid()) +
                                                     "), root or the owner of a socket shared with a group of yours";
  error = path + ": this console is served by " + UserName(cred.uid) + " (uid " + std::to_string(cred.uid) + ", pid " +
          std::to_string(cred.pid) + "), not by " + trusted +
          "; not attached, nothing was sent to it (whoever can write its directory can put a socket there)";
  return false;
}

int Connect(const std::string& path, std::string& error) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) {
    error = path + ": too long for a socket path";
    return -1;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("cannot make a socket: ") + std::strerror(errno);
    return -1;
  }
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    if (ServedByUsOrRoot(fd, path, error)) return fd;
    ::close(fd);
    return -1;
  }
  const int e = errno;
  ::close(fd);
  if (e == ENOENT)
    error = path + ": no console there (is the door running, with DOOR_CONSOLE=unix:" + path + "?)";
  else if (e == ECONNREFUSED)
    error = path + ": nobody serves this console (the door that made it has ended)";
  else if (e == EACCES || e == EPERM)
    error = path + ": not allowed to attach (the console belongs to another user)";
  else
    error = path + ": " + std::strerror(e);
  return -1;
}

// Reads frames from the door into buffer; false when the door closed the connection.
bool ReadSome(int fd, std::string& buffer) {
  char chunk[8192];
  for (;;) {
    // Only this call is non-blocking; the descriptor itself stays blocking, which SendAll relies
    // on. The loop reads until nothing is left to fetch.
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // Zero is an orderly close, a negative value a broken connection. Bytes appended in earlier
    // rounds stay in buffer, so callers still look for whole frames there after a false.
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

// Waits for one whole frame; false with error on a closed connection, garbage or the bound.
bool NextFrame(int fd, std::string& buffer, uint8_t& type, std::string& payload, std::string& error, int limit_ms) {
  // The end is fixed once, so a peer that sends its frame in small pieces cannot extend the wait.
  const int64_t end = NowMs() + limit_ms;
  for (;;) {
    // Tried before any waiting, because an earlier read may have brought this frame along with the
    // previous one. Zero means that more bytes are needed, a negative result that the bytes form
    // no frame.
    const int got = proto::TakeFrame(buffer, proto::kLongestPayload, type, payload);
    if (got > 0) return true;
    if (got < 0) return error = "the console sent something that is no console message", false;
    const int64_t left = end - NowMs();
    if (left <= 0) return error = "the console did not answer", false;
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupting signal is no error here: ReadSome then finds nothing, and the
    // next round checks the time left.
    if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return error = std::strerror(errno), false;
    if (!ReadSome(fd, buffer)) {
      // The door may send a frame and close at once; a frame that arrived whole still counts.
      if (proto::TakeFrame(buffer, proto::kLongestPayload, type, payload) > 0) return true;
      return error = "the console closed the connection", false;
    }
  }
}

// Connects and checks the door's hello.
int Handshake(const std::string& path, std::string& buffer, std::string& error) {
  const int fd = Connect(path, error);
  if (fd < 0) return -1;
  uint8_t type = 0;
  std::string payload;
  if (!NextFrame(fd, buffer, type, payload, error, kHelloWaitMs)) {
    ::close(fd);
    error = path + ": " + error;
    return -1;
  }
  const std::string magic(proto::kMagic);
  // The hello is the magic text, then the version byte, with at least three bytes after the magic.
  // The length is tested here, so reading the version below stays inside the payload.
  if (type != proto::kHello || payload.size() < magic.size() + 3 || payload.compare(0, magic.size(), magic) != 0) {
    ::close(fd);
    error = path + ": this is no door's console";
    return -1;
  }
  const int version = static_cast<uint8_t>(payload[magic.size()]);
  // Versions must be equal; a newer door is refused just like an older one.
  if (version != proto::kVersion) {
    ::close(fd);
    error = path + ": the door speaks console version " + std::to_string(version) + ", this boardtool " +
            std::to_string(proto::kVersion);
    return -1;
  }
  // buffer may already hold bytes that followed the hello, so the caller must pass the same buffer
  // to its next NextFrame.
  return fd;
}

void Apply(const proto::Snapshot& s) {
  viewer::VideoAdapter& a = viewer::VideoState();
  a.mode = s.mode;
  a.rows = s.rows;
  a.cursor_x = s.cursor_x;
  a.cursor_y = s.cursor_y;
  a.cursor_shape = s.cursor_shape;
  a.blink_enabled = s.blink != 0;
  a.border = s.border;
  a.refresh_on = s.refresh != 0;
  a.win_x1 = 1;
  a.win_x2 = viewer::kColumns;
  a.win_y1 = s.window_top >= 1 && s.window_top <= s.rows ? s.window_top : 1;
  a.win_y2 = s.rows;
  std::memcpy(viewer::ActiveVideoBuffer(), s.cells.data(), s.cells.size());
}

// No SA_RESTART is set, so a signal makes blocked calls return with EINTR, which the send and
// receive loops answer by trying again.
void InstallSignals() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnStop;
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaction(sig, &sa, nullptr);
  sa.sa_handler = OnResize;
  sigaction(SIGWINCH, &sa, nullptr);
  // SendAll already avoids SIGPIPE for the socket; ignoring it covers writes to other descriptors,
  // such as a terminal that has gone away.
  sa.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &sa, nullptr);
}

// The first screen, or why the door will not serve this viewer (in error).
bool FirstScreen(int fd, std::string& buffer, proto::Snapshot& snapshot, std::string& error) {
  uint8_t type = 0;
  std::string first;
  if (NextFrame(fd, buffer, type, first, error, kHelloWaitMs) && type == proto::kSnapshot &&
      proto::DecodeSnapshot(first, snapshot))
    return true;
  if (type == proto::kError)
    error = first;
  else if (error.empty())
    error = "the console sent no screen";
  return false;
}

// The attached viewer: the door's screen in the sysop's terminal, the sysop's keys to the door,
// until the sysop detaches or the door ends.
class Viewer {
 public:
  Viewer(const AttachOptions& options, int fd, std::string buffer)
      : options_(options),
        fd_(fd),
        buffer_(std::move(buffer)),
        decoder_(viewer::LinuxConsole() ? platform::keyboard::TerminalFlavour::kLinuxConsole
                                        : platform::keyboard::TerminalFlavour::kXterm,
                 viewer::Utf8Input()) {}

  // Runs until the viewer ends; returns why, for the sysop.
  std::string Run() {
    Start();
    while (ending_.empty() && !stop_signal) {
      bool drew = TakeMessages();
      if (!ending_.empty()) break;
      drew = EndHint() || drew;
      if (drew || resized) {
        resized = 0;
        viewer::PresentScreen(true);
      }
      if (WaitForDoorClosed()) {
        ShowLastWords();
        break;
      }
      const std::string for_door = SysopKeys();
      if (!ending_.empty()) break;
      SendKeys(for_door);
    }
    return ending_;
  }

 private:
  void Start() {
    viewer::DescribeTerminalKeys(decoder_);
    viewer::AskForEscapedAlt();
    if (!options_.watch) SendAll(fd_, proto::Frame(proto::kTake));
    hint_until_ = NowMs() + kHintMs;
    viewer::SetPresenterNote(options_.watch ? kWatchHint : kHint);
  }

  // The door's messages that have come; true when the screen changed.
  bool TakeMessages() {
    uint8_t type = 0;
    std::string payload;
    int got = 0;
    bool drew = false;
    while ((got = proto::TakeFrame(buffer_, proto::kLongestPayload, type, payload)) > 0) {
      proto::Snapshot screen;
      if (type == proto::kSnapshot && proto::DecodeSnapshot(payload, screen)) {
        Apply(screen);
        drew = true;
      } else if (type == proto::kBell) {
        viewer::PresenterBell();
      } else if (type == proto::kError) {
        ending_ = payload;
        break;
      } else if (type != proto::kKeyboard && type != proto::kHello) {
        ending_ = "the console sent a message this boardtool does not know";
      }
    }
    if (got < 0) ending_ = "the console sent something that is no console message";
    return drew;
  }

  // Takes the hint off the screen when its time is up (not while a viewer command waits).
  bool EndHint() {
    if (!hint_until_ || NowMs() < hint_until_ || prefix_) return false;
    hint_until_ = 0;
    viewer::SetPresenterNote("");
    return true;
  }

  // Waits for the door or the sysop; true when the door closed the connection.
  bool WaitForDoorClosed() {
    pollfd p[2] = {{fd_, POLLIN, 0}, {viewer::PresenterInputFd(), POLLIN, 0}};
    const int wait = decoder_.Waiting() ? kKeyDecideMs : hint_until_ ? 200 : 1000;
    ::poll(p, 2, wait);
    return (p[0].revents & (POLLIN | POLLHUP | POLLERR)) && !ReadSome(fd_, buffer_);
  }

  // The last screen is still shown, and the door's last words kept, before the viewer ends.
  void ShowLastWords() {
    ending_ = "the door closed the console";
    uint8_t type = 0;
    std::string payload;
    while (proto::TakeFrame(buffer_, proto::kLongestPayload, type, payload) > 0) {
      proto::Snapshot last;
      if (type == proto::kSnapshot && proto::DecodeSnapshot(payload, last)) Apply(last);
      if (type == proto::kError) ending_ = payload;
    }
    viewer::PresentScreen(true);
  }

  // The sysop's keys: Ctrl-] starts a viewer command; everything else goes to the door.
  std::string SysopKeys() {
    const std::string typed = viewer::ReadPresenterInput();
    decoder_.SetEightBitMeta(viewer::EightBitMeta());
    std::string for_door;
    for (char c : typed) {
      if (prefix_) {
        if (!ViewerCommand(c, for_door)) break;
      } else if (static_cast<uint8_t>(c) == kCtrlBracket) {
        prefix_ = true;
        viewer::SetPresenterNote(options_.watch ? " Ctrl-]:  q detach   Esc back   (watching only) " : kPrefixHint);
        viewer::PresentScreen(true);
      } else {
        for_door += c;
      }
    }
    return for_door;
  }

  // The key after Ctrl-]; false when it detaches.
  bool ViewerCommand(char c, std::string& for_door) {
    prefix_ = false;
    viewer::SetPresenterNote("");
    if (c == 'q' || c == 'Q' || c == 'd' || c == 'D') {
      ending_ = "detached";
      return false;
    }
    if ((c == 't' || c == 'T') && !options_.watch) SendAll(fd_, proto::Frame(proto::kTake));
    if (static_cast<uint8_t>(c) == kCtrlBracket || c == ']') for_door += static_cast<char>(kCtrlBracket);
    viewer::PresentScreen(true);
    return true;
  }

  void SendKeys(const std::string& for_door) {
    std::vector<uint8_t> keys;
    const int64_t now = NowMs();
    decoder_.Feed(for_door, now, keys);
    decoder_.Tick(now, keys);
    if (keys.empty() || options_.watch) return;
    if (!SendAll(fd_, proto::Frame(proto::kKeys, std::string(keys.begin(), keys.end()))))
      ending_ = "the door closed the console";
  }

  const AttachOptions& options_;
  const int fd_;
  std::string buffer_;  // what the door sent that is not taken yet
  platform::keyboard::TerminalDecoder decoder_;
  bool prefix_ = false;     // Ctrl-] was typed: the next key is a viewer command
  int64_t hint_until_ = 0;  // when the hint goes, 0 when it has gone
  std::string ending_;      // why the viewer ends; empty while it goes on
};

}  // namespace

// Drops trailing slashes but keeps a lone "/": "/bbs//" with node 2 gives "/bbs/CONSOLE.2".
std::string ConsoleSocketPath(const std::string& board_dir, int node) {
  std::string dir = board_dir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir + "/CONSOLE." + std::to_string(node);
}

int Attach(const AttachOptions& options, std::string& error) {
  std::string buffer;
  const int fd = Handshake(options.path, buffer, error);
  if (fd < 0) return 1;
  proto::Snapshot snapshot;
  if (!FirstScreen(fd, buffer, snapshot, error)) {
    ::close(fd);
    error = options.path + ": " + error;
    return 1;
  }
  viewer::PowerOnVideo(false);
  Apply(snapshot);
  InstallSignals();
  if (!viewer::OpenPresenter(true, error)) {
    ::close(fd);
    error = "cannot show the console: " + error;
    return 1;
  }
  std::string ending = Viewer(options, fd, std::move(buffer)).Run();
  viewer::SetPresenterNote("");
  viewer::ClosePresenter();
  ::close(fd);
  if (stop_signal) ending = "detached";
  if (ending == "detached")
    std::fprintf(stderr, "boardtool: detached from %s; the door goes on\n", options.path.c_str());
  else
    std::fprintf(stderr, "boardtool: %s: %s\n", options.path.c_str(), ending.c_str());
  return 0;
}

// Appends to viewers without clearing it, so the caller passes an empty list for a fresh answer.
bool QueryConsole(const std::string& path, std::vector<ConsoleViewer>& viewers, std::string& error) {
  std::string buffer;
  const int fd = Handshake(path, buffer, error);
  if (fd < 0) return false;
  if (!SendAll(fd, proto::Frame(proto::kStatusAsk))) {
    ::close(fd);
    return error = path + ": the console closed the connection", false;
  }
  uint8_t type = 0;
  std::string payload;
  // Frames of other kinds that arrive before the status are skipped; each one starts a new
  // five-second wait.
  for (;;) {
    if (!NextFrame(fd, buffer, type, payload, error, kHelloWaitMs)) {
      ::close(fd);
      error = path + ": " + error;
      return false;
    }
    if (type == proto::kError) {
      ::close(fd);
      error = path + ": " + payload;
      return false;
    }
    if (type == proto::kStatus) break;
  }
  ::close(fd);
  std::istringstream lines(payload);
  std::string word;
  while (lines >> word) {
    ConsoleViewer v;
    std::string holding;
    // A line has four words: "viewer 1000 ann keyboard" gives uid 1000, user ann and keyboard
    // true, and any other fourth word gives false. The first line of another shape ends the list,
    // and the viewers read so far still count as success.
    if (word != "viewer" || !(lines >> v.uid >> v.user >> holding)) break;
    v.keyboard = holding == "keyboard";
    viewers.push_back(v);
  }
  return true;
}

}  // namespace boardtool
