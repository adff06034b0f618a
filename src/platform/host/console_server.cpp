// The console socket: a listening Unix socket, the viewers attached to it, the screen sent to
// them and their keys taken in. Only the newest viewer that asked for the keyboard types.
#include "platform/host/console_server.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/console_protocol.h"
#include "platform/constant_init.h"
#include "platform/devices/video_model.h"

namespace platform::internal {
namespace {

namespace proto = console_protocol;

// A viewer whose unsent output grows past this has stopped reading: it is dropped.
constexpr size_t kMostPendingBytes = 64 * 1024;
constexpr size_t kReadChunk = 512;
constexpr int kListenBacklog = 8;
// How long a connection that came while all places were taken may take to ask for a status.
constexpr int kStatusGraceMs = 500;

struct Viewer {
  int fd = -1;
  uid_t uid = 0;
  std::string input;
  std::string output;
  bool wants_keyboard = false;
  uint64_t asked = 0;     // when it asked, in the order of asking
  bool querying = false;  // asked for a status answer: not counted among the attached
  // Came while all places were taken: only a status request is answered until admit_by_ms,
  // when it is let in if a place has come free, else refused.
  bool waiting = false;
  int64_t admit_by_ms = 0;
  bool closing = false;  // sends what waits, then is closed
};

// The console socket's changing values: the socket, its viewers, who holds the keyboard and what
// was last sent. Closing the socket starts them anew.
struct ConsoleServerState {
  bool open = false;
  int fd = -1;
  std::string path;
  gid_t gid = 0;
  bool has_group = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::vector<std::unique_ptr<Viewer>> viewers;
  Viewer* holder = nullptr;
  uint64_t asks = 0;
  std::string sent;  // the last snapshot frame sent
  int64_t last_sent_ms = -1000000;
};

YAK_CONSTINIT ConsoleServerState server;

// What a signal handler may read: the socket's path and identity.
struct SignalRemove {
  volatile bool armed = false;
  char path[sizeof(sockaddr_un::sun_path)] = {};
  dev_t dev = 0;
  ino_t ino = 0;
};
SignalRemove signal_remove;

int64_t HostMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string SnapshotFrame() {
  const VideoAdapter& a = VideoState();
  proto::Snapshot s;
  s.mode = static_cast<uint16_t>(a.mode);
  s.rows = static_cast<uint8_t>(a.rows);
  s.cursor_x = static_cast<uint8_t>(a.cursor_x);
  s.cursor_y = static_cast<uint8_t>(a.cursor_y);
  s.cursor_shape = a.cursor_shape;
  s.blink = a.blink_enabled ? 1 : 0;
  s.border = a.border;
  s.refresh = a.refresh_on ? 1 : 0;
  s.window_top = static_cast<uint8_t>(a.win_y1);
  const uint8_t* mem = ActiveVideoBuffer();
  s.cells.assign(reinterpret_cast<const char*>(mem), static_cast<size_t>(a.rows) * kColumns * kBytesPerCell);
  return proto::EncodeSnapshot(s);
}

bool SameFile(const char* path, dev_t dev, ino_t ino) {
  struct stat st {};
  return ::lstat(path, &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

// Why the door must leave alone what is at the socket's path; "" for a socket of this user's.
std::string WhyNotOurs(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (S_ISDIR(st.st_mode)) return "is a directory";
  if (!S_ISSOCK(st.st_mode)) return "is there and is no socket";
  if (st.st_uid != ::geteuid()) {
    const passwd* pw = ::getpwuid(st.st_uid);
    return "is a socket of another user (" + std::string(pw ? pw->pw_name : "uid " + std::to_string(st.st_uid)) + ")";
  }
  return "";
}

// Connects to the socket at path and closes the connection again: answer is 0 when it was
// taken, else the connection's errno. False with error when no socket could be made.
bool Probe(const std::string& path, const std::string& name, int& answer, std::string& error) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // Without blocking: a live console whose backlog is full answers "try again", not "refused".
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (probe < 0) {
    error = name + ": cannot make a socket: " + std::strerror(errno);
    return false;
  }
  const int connected = ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  answer = connected == 0 ? 0 : errno;
  ::close(probe);
  return true;
}

// What is at the socket's path before the door makes its own: nothing (false, no error), a
// socket of this user's that nobody answers on, left by a run that ended without removing it
// (true, its identity in stale), or something the door must leave alone (false with error).
bool CheckWhatIsThere(const std::string& path, const std::string& name, struct stat& stale, std::string& error) {
  error.clear();
  if (::lstat(path.c_str(), &stale) != 0) {
    if (errno == ENOENT) return false;
    error = name + ": cannot look at " + path + ": " + std::strerror(errno);
    return false;
  }
  auto leave = [&](const std::string& why) {
    error = name + ": " + path + " " + why + "; it is left alone (give the console a path of its own)";
    return false;
  };
  const std::string why = WhyNotOurs(stale);
  if (!why.empty()) return leave(why);
  int answer = 0;
  if (!Probe(path, name, answer, error)) return false;
  if (answer == 0 || answer == EAGAIN || answer == EINPROGRESS) {
    error = name + ": another door serves this console (a connection to it succeeds); give each node its own socket";
    return false;
  }
  if (answer != ECONNREFUSED) return leave(std::string("cannot be checked (") + std::strerror(answer) + ")");
  return true;
}

// The socket's name inside the private directory.
constexpr char kMadeName[] = "s";

// Whether the file dir_fd/name is the one with that identity.
bool SameFileAt(int dir_fd, const char* name, dev_t dev, ino_t ino) {
  struct stat st {};
  return ::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == dev && st.st_ino == ino;
}

// Binds fd to the socket's name in the directory open as dir_fd. The directory is reached
// through its descriptor's name in /proc, so that no name on the way can be swapped for a link;
// only without /proc is its path used, where it fits a socket address.
bool BindAt(int fd, int dir_fd, const std::string& dir) {
  auto bind_to = [fd](const std::string& where) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (where.size() >= sizeof addr.sun_path) {
      errno = ENAMETOOLONG;
      return false;
    }
    std::memcpy(addr.sun_path, where.c_str(), where.size() + 1);
    return ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  };
  if (bind_to("/proc/self/fd/" + std::to_string(dir_fd) + "/" + kMadeName)) return true;
  if (errno != ENOENT && errno != ENOTDIR) return false;
  return bind_to(dir + "/" + kMadeName);
}

// Moves the socket made in the private directory (open as dir_fd) to path. Nothing that
// appeared at path in the meantime is replaced; a stale socket is swapped out and removed only
// when it is still the one that was checked (else it is swapped back and the door refuses).
bool MoveIntoPlace(int dir_fd, const std::string& path, const struct stat* stale, const std::string& name,
                   std::string& error) {
  const std::string changed = name + ": something else appeared at " + path +
                              " while the door made its socket; it is left alone";
  auto cannot = [&](int err) {
    error = err == EEXIST ? changed : name + ": cannot put the socket at " + path + ": " + std::strerror(err);
    return false;
  };
  if (stale == nullptr) {
    if (::renameat2(dir_fd, kMadeName, AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return cannot(errno);
    // A file system without the no-replace move: a new link fails as well when path exists.
    if (::linkat(dir_fd, kMadeName, AT_FDCWD, path.c_str(), 0) != 0) return cannot(errno);
    ::unlinkat(dir_fd, kMadeName, 0);
    return true;
  }
  if (::renameat2(dir_fd, kMadeName, AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
    // The private name now holds what was at path.
    if (SameFileAt(dir_fd, kMadeName, stale->st_dev, stale->st_ino)) {
      ::unlinkat(dir_fd, kMadeName, 0);
      return true;
    }
    ::renameat2(dir_fd, kMadeName, AT_FDCWD, path.c_str(), RENAME_EXCHANGE);
    error = changed;
    return false;
  }
  if (errno != EINVAL && errno != ENOSYS) return cannot(errno);
  // A file system without the exchange: the stale socket is checked once more, then replaced.
  if (!SameFile(path.c_str(), stale->st_dev, stale->st_ino)) return cannot(EEXIST);
  if (::renameat(dir_fd, kMadeName, AT_FDCWD, path.c_str()) != 0) return cannot(errno);
  return true;
}

// The group the console is shared with (gid stays as it is without one).
bool GroupId(const ConsoleSetting& setting, const std::string& name, gid_t& gid, std::string& error) {
  if (setting.group.empty()) return true;
  const group* gr = ::getgrnam(setting.group.c_str());
  if (!gr) {
    error = name + ": there is no group " + setting.group;
    return false;
  }
  gid = gr->gr_gid;
  return true;
}

// The directory the socket's path puts it in.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The private directory beside the socket's path, where the socket is made.
struct PrivateDir {
  std::string path;
  int fd = -1;
  bool ours = false;  // checked to be the one just made: this user's, mode 0700
};

// Makes the private directory in dir; false (with error) only when none could be made.
bool MakePrivateDir(const std::string& dir, const std::string& name, PrivateDir& made, std::string& error) {
  made.path = dir + (dir == "/" ? "" : "/") + ".console-XXXXXX";
  if (::mkdtemp(made.path.data()) == nullptr) {
    error = name + ": cannot make the socket in " + dir + ": " + std::strerror(errno);
    return false;
  }
  // From here on the private directory is reached only through its descriptor, checked to be
  // the one just made.
  made.fd = ::open(made.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  made.ours = made.fd >= 0 && ::fstat(made.fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0777) == 0700;
  return true;
}

// Removes the private directory and what was made in it (the socket fd too, when >= 0).
void Abandon(int fd, const PrivateDir& made) {
  if (fd >= 0) ::close(fd);
  if (made.ours) ::unlinkat(made.fd, kMadeName, 0);
  if (made.fd >= 0) ::close(made.fd);
  ::rmdir(made.path.c_str());
}

bool Failed(const std::string& name, const std::string& what, int err, std::string& error) {
  error = name + ": " + what + (err ? std::string(": ") + std::strerror(err) : std::string());
  return false;
}

// Binds fd in the private directory, gives the socket its group and mode and listens; st is
// then the socket's identity.
bool ListenInPrivateDir(int fd, const PrivateDir& made, const std::string& dir, const ConsoleSetting& setting,
                        gid_t gid, const std::string& name, struct stat& st, std::string& error) {
  if (!BindAt(fd, made.fd, made.path)) return Failed(name, "cannot make the socket in " + dir, errno, error);
  const mode_t mode = setting.group.empty() ? 0600 : 0660;
  if (!setting.group.empty() && ::fchownat(made.fd, kMadeName, static_cast<uid_t>(-1), gid, AT_SYMLINK_NOFOLLOW) != 0)
    return Failed(name, "cannot give the socket to group " + setting.group, errno, error);
  if (::fchmodat(made.fd, kMadeName, mode, 0) != 0) return Failed(name, "cannot set the socket's mode", errno, error);
  if (::listen(fd, kListenBacklog) != 0) return Failed(name, "cannot listen there", errno, error);
  if (::fstatat(made.fd, kMadeName, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(st.st_mode))
    return Failed(name, "cannot see the socket just made", errno, error);
  return true;
}

// The socket is made in a private directory beside the path, given its final mode and group
// there, and then moved into place: nobody can reach it, or swap anything in, before it is
// whole. Returns the listening socket (its identity in st), or -1 with error.
int MakeSocket(const ConsoleSetting& setting, gid_t gid, const struct stat* stale, const std::string& name,
               struct stat& st, std::string& error) {
  const std::string dir = DirectoryOf(setting.path);
  PrivateDir made;
  if (!MakePrivateDir(dir, name, made, error)) return -1;
  if (!made.ours) {
    Failed(name, "cannot make the socket in " + dir + " (its private directory was changed)", 0, error);
    Abandon(-1, made);
    return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Failed(name, "cannot make a socket", errno, error);
    Abandon(fd, made);
    return -1;
  }
  if (!ListenInPrivateDir(fd, made, dir, setting, gid, name, st, error) ||
      !MoveIntoPlace(made.fd, setting.path, stale, name, error)) {
    Abandon(fd, made);
    return -1;
  }
  ::close(made.fd);
  ::rmdir(made.path.c_str());
  return fd;
}

// The new socket becomes the console; a signal handler may remove it too, while it is this one.
void Record(const ConsoleSetting& setting, int fd, gid_t gid, const struct stat& st) {
  server = ConsoleServerState{};
  server.open = true;
  server.fd = fd;
  server.path = setting.path;
  server.gid = gid;
  server.has_group = !setting.group.empty();
  server.dev = st.st_dev;
  server.ino = st.st_ino;
  std::memcpy(signal_remove.path, setting.path.c_str(), setting.path.size() + 1);
  signal_remove.dev = st.st_dev;
  signal_remove.ino = st.st_ino;
  signal_remove.armed = true;
}

// Sends what the viewer's buffer holds, as far as the socket takes it.
void Flush(Viewer& v) {
  while (!v.output.empty()) {
    const ssize_t n = ::send(v.fd, v.output.data(), v.output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      v.output.clear();
      v.closing = true;
      return;
    }
    v.output.erase(0, static_cast<size_t>(n));
  }
}

void Send(Viewer& v, const std::string& frame) {
  if (v.closing) return;
  if (v.output.size() + frame.size() > kMostPendingBytes) {
    v.output.clear();  // it has stopped reading: nothing more goes to it
    v.closing = true;
    return;
  }
  v.output += frame;
  Flush(v);
}

// Tells the viewer why, then closes it at the next pass.
void Refuse(Viewer& v, const std::string& why) {
  Send(v, proto::Frame(proto::kError, why));
  v.closing = true;
}

// The viewers attached: those that are shown the screen.
int Attached() {
  int n = 0;
  for (auto& v : server.viewers)
    if (!v->closing && !v->querying && !v->waiting) ++n;
  return n;
}

// A connection that came while all places were taken: let in when a place has come free by its
// time, else refused.
void AdmitOrRefuse(Viewer& v) {
  if (!v.waiting || v.closing || v.querying) return;
  v.waiting = false;
  if (Attached() >= kMaxViewers) return Refuse(v, "too many viewers are attached to this console");
  Send(v, SnapshotFrame());
}

bool MemberOf(uid_t uid, gid_t peer_gid, gid_t gid) {
  if (peer_gid == gid) return true;
  const passwd* pw = ::getpwuid(uid);
  if (!pw) return false;
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  if (::getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (::getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count) < 0) return false;
  }
  for (int i = 0; i < count; ++i)
    if (groups[static_cast<size_t>(i)] == gid) return true;
  return false;
}

// The keyboard goes to the newest viewer that asked for it; each viewer whose holding changed
// is told.
void ChooseHolder() {
  Viewer* best = nullptr;
  for (auto& v : server.viewers)
    if (!v->closing && v->wants_keyboard && (!best || v->asked > best->asked)) best = v.get();
  if (best == server.holder) return;
  Viewer* old = server.holder;
  server.holder = best;
  if (old && !old->closing) Send(*old, proto::Frame(proto::kKeyboard, std::string(1, '\0')));
  if (best) Send(*best, proto::Frame(proto::kKeyboard, std::string(1, '\1')));
}

void Accept() {
  for (;;) {
    const int fd = ::accept4(server.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // none waiting (or a connection gone again)
    auto v = std::make_unique<Viewer>();
    v->fd = fd;
    ucred cred{};
    socklen_t len = sizeof cred;
    const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0;
    v->uid = cred.uid;
    const bool allowed = known && (cred.uid == ::geteuid() || cred.uid == 0 ||
                                   (server.has_group && MemberOf(cred.uid, cred.gid, server.gid)));
    std::string hello(proto::kMagic);
    hello += static_cast<char>(proto::kVersion);
    hello += static_cast<char>(VideoState().rows);
    hello += static_cast<char>(kColumns);
    v->output = proto::Frame(proto::kHello, hello);
    if (!allowed) {
      Refuse(*v, "this console is not yours: only its owner" +
                     std::string(server.has_group ? ", its group's members" : "") + " and root may attach");
    } else if (Attached() >= kMaxViewers) {
      // boardtool nodes asks a full console who is attached: it is answered, a viewer refused.
      v->waiting = true;
      v->admit_by_ms = HostMs() + kStatusGraceMs;
    } else {
      Send(*v, SnapshotFrame());
    }
    server.viewers.push_back(std::move(v));
  }
}

std::string StatusText(const Viewer& asking) {
  std::string text;
  for (auto& v : server.viewers) {
    if (v.get() == &asking || v->closing || v->querying || v->waiting) continue;
    const passwd* pw = ::getpwuid(v->uid);
    text += "viewer " + std::to_string(v->uid) + " " + (pw ? pw->pw_name : "?") + " " +
            (v.get() == server.holder ? "keyboard" : "watching") + "\n";
  }
  return text;
}

// Checks one key message: at least one key, each a byte, or 0 with the scan code after it.
bool WellFormedKeys(const std::string& keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != '\0') continue;
    if (i + 1 >= keys.size()) return false;
    ++i;
  }
  return !keys.empty();
}

// Takes in what the viewer has sent, until it holds more than one longest message; false when
// it went away.
bool Receive(Viewer& v) {
  char chunk[kReadChunk];
  for (;;) {
    const ssize_t n = ::recv(v.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) {
      v.output.clear();
      v.closing = true;  // it went away
      return false;
    }
    v.input.append(chunk, static_cast<size_t>(n));
    if (v.input.size() > proto::kHeaderBytes + proto::kLongestViewerPayload) return true;
  }
}

bool RefuseFor(Viewer& v, const std::string& why) {
  Refuse(v, why);
  return false;
}

// Acts on one message of a viewer; false when the viewer is refused for it.
bool Handle(Viewer& v, uint8_t type, const std::string& payload, std::vector<uint8_t>& keys) {
  switch (type) {
    case proto::kKeys:
      if (!WellFormedKeys(payload)) return RefuseFor(v, "malformed key message");
      // A viewer that lost the keyboard a moment ago may still be typing: its keys are dropped.
      if (&v == server.holder) keys.insert(keys.end(), payload.begin(), payload.end());
      return true;
    case proto::kTake:
      if (!payload.empty()) return RefuseFor(v, "malformed keyboard request");
      v.wants_keyboard = true;
      v.asked = ++server.asks;
      ChooseHolder();
      return true;
    case proto::kStatusAsk:
      if (!payload.empty()) return RefuseFor(v, "malformed status request");
      v.querying = true;
      Send(v, proto::Frame(proto::kStatus, StatusText(v)));
      return true;
    default:
      return RefuseFor(v, "unknown message");
  }
}

// The viewer's messages, each acted on in turn; the keys of the keyboard's holder go to keys.
void Read(Viewer& v, std::vector<uint8_t>& keys) {
  if (!Receive(v)) return;
  for (;;) {
    uint8_t type = 0;
    std::string payload;
    const int got = proto::TakeFrame(v.input, proto::kLongestViewerPayload, type, payload);
    if (got == 0) return;
    if (got < 0) return Refuse(v, "message too long");
    // Anything but a status request from a connection that waits for a place: it is a viewer.
    if (v.waiting && type != proto::kStatusAsk) {
      AdmitOrRefuse(v);
      if (v.closing) return;
    }
    if (!Handle(v, type, payload, keys)) return;
  }
}

void Drop(std::unique_ptr<Viewer>& v) {
  ::close(v->fd);
  if (server.holder == v.get()) server.holder = nullptr;
  v.reset();
}

// Closes the viewers that are done and whose last words have gone (or cannot go).
void Sweep() {
  bool dropped = false;
  for (auto& v : server.viewers) {
    if (!v->closing) continue;
    Flush(*v);
    Drop(v);
    dropped = true;
  }
  if (!dropped) return;
  std::erase_if(server.viewers, [](const std::unique_ptr<Viewer>& v) { return !v; });
  ChooseHolder();
}

}  // namespace

bool ParseConsoleSetting(const std::string& value, ConsoleSetting& setting, std::string& error) {
  auto bad = [&](const std::string& why) {
    error = "DOOR_CONSOLE: malformed value '" + value + "' (" + why + ")";
    return false;
  };
  if (value.rfind("unix:", 0) != 0) return bad("expected unix:PATH or unix:PATH,group=NAME");
  std::string rest = value.substr(5);
  ConsoleSetting s;
  const size_t comma = rest.find(',');
  s.path = rest.substr(0, comma);
  if (comma != std::string::npos) {
    const std::string option = rest.substr(comma + 1);
    if (option.rfind("group=", 0) != 0 || option.size() == 6 || option.find(',') != std::string::npos)
      return bad("the only option is group=NAME");
    s.group = option.substr(6);
  }
  if (s.path.empty()) return bad("no socket path");
  if (s.path.size() >= sizeof(sockaddr_un::sun_path))
    return bad("a socket path has at most " + std::to_string(sizeof(sockaddr_un::sun_path) - 1) + " bytes");
  if (!s.group.empty() && ::getgrnam(s.group.c_str()) == nullptr) return bad("there is no group " + s.group);
  setting = s;
  return true;
}

bool OpenConsoleServer(const ConsoleSetting& setting, std::string& error) {
  CloseConsoleServer();
  const std::string name = "DOOR_CONSOLE=unix:" + setting.path;
  if (setting.path.empty() || setting.path.size() >= sizeof(sockaddr_un::sun_path)) {
    error = name + ": the path is too long for a socket";
    return false;
  }
  gid_t gid = 0;
  if (!GroupId(setting, name, gid, error)) return false;
  struct stat stale {};
  const bool replace = CheckWhatIsThere(setting.path, name, stale, error);
  if (!replace && !error.empty()) return false;
  struct stat st {};
  const int fd = MakeSocket(setting, gid, replace ? &stale : nullptr, name, st, error);
  if (fd < 0) return false;
  Record(setting, fd, gid, st);
  return true;
}

void CloseConsoleServer() {
  if (!server.open) return;
  signal_remove.armed = false;
  for (auto& v : server.viewers) {
    if (v->closing) continue;
    Send(*v, SnapshotFrame());
    Send(*v, proto::Frame(proto::kError, "the door has ended"));
  }
  for (auto& v : server.viewers) Drop(v);
  server.viewers.clear();
  ::close(server.fd);
  // Only our own socket: another door may have taken the path since.
  if (SameFile(server.path.c_str(), server.dev, server.ino)) ::unlink(server.path.c_str());
  server = ConsoleServerState{};
}

void RemoveConsoleSocketFromSignal() {
  if (!signal_remove.armed) return;
  signal_remove.armed = false;
  if (SameFile(signal_remove.path, signal_remove.dev, signal_remove.ino)) ::unlink(signal_remove.path);
}

bool ConsoleServerIsOpen() { return server.open; }

int ConsoleServerFds(pollfd* fds, int max) {
  if (!server.open || max <= 0) return 0;
  int n = 0;
  fds[n++] = {server.fd, POLLIN, 0};
  for (auto& v : server.viewers) {
    if (n >= max) break;
    fds[n++] = {v->fd, static_cast<short>(POLLIN | (v->output.empty() ? 0 : POLLOUT)), 0};
  }
  return n;
}

void ServeViewers(std::vector<uint8_t>& keys) {
  if (!server.open) return;
  Accept();
  const int64_t now = HostMs();
  for (auto& v : server.viewers) {
    if (v->closing) continue;
    Read(*v, keys);
    if (v->waiting && now >= v->admit_by_ms) AdmitOrRefuse(*v);
    Flush(*v);
  }
  Sweep();
}

void PublishScreen(bool force) {
  if (!server.open || server.viewers.empty()) return;
  const int64_t now = HostMs();
  if (!force && now - server.last_sent_ms < kSnapshotIntervalMs) return;
  std::string frame = SnapshotFrame();
  if (!force && frame == server.sent) return;
  for (auto& v : server.viewers)
    if (!v->querying && !v->waiting) Send(*v, frame);
  server.sent = std::move(frame);
  server.last_sent_ms = now;
  Sweep();
}

int ConsoleServerWakeMs() {
  if (!server.open || server.viewers.empty()) return -1;
  int wake = -1;
  const int64_t now = HostMs();
  for (auto& v : server.viewers) {
    if (v->closing) return 0;
    if (v->waiting) {
      const int64_t due = v->admit_by_ms - now;
      const int ms = due < 0 ? 0 : static_cast<int>(due);
      if (wake < 0 || ms < wake) wake = ms;
    }
  }
  if (SnapshotFrame() == server.sent) return wake;
  const int64_t due = server.last_sent_ms + kSnapshotIntervalMs - now;
  const int ms = due < 0 ? 0 : static_cast<int>(due);
  return wake < 0 || ms < wake ? ms : wake;
}

void ViewersBell() {
  if (!server.open) return;
  for (auto& v : server.viewers)
    if (!v->querying && !v->waiting) Send(*v, proto::Frame(proto::kBell));
}

int ViewerCount() { return Attached(); }

}  // namespace platform::internal
