// A board's text file shown through the text display as the sysop's Alt-V view shows it, on the
// path a user takes: the built door on a board, a caller on a loopback line (tcp-listen,
// telnet-listen, telnet-listen with ,utf8) or none (a local node, screen none), against its yardstick in alternating
// runs.
//
//   perf_display line DOOR BOARD FILE KIND RUNS    KIND: tcp, telnet or utf8 (telnet with ,utf8)
//     the door's run: from the sysop's Alt-V until the caller has the press-a-key prompt that
//     ends the view; the yardstick: a plain write() loop of the very bytes the caller received
//     in that time, to a loopback TCP socket, read by the same reader. Prints per run
//     "door_seconds write_seconds", then "file_bytes caller_bytes".
//   perf_display local DOOR BOARD FILE EMPTY RUNS
//     the door on a local node with the screen none, the whole run with FILE viewed less the
//     whole run with EMPTY viewed; the yardstick: libvterm's screen layer (80x25) fed the bytes
//     the caller of a tcp line receives for FILE (BOARD/display.bin, written by a line run), in
//     4 KB writes. Prints per run "door_seconds vterm_seconds", then "file_bytes emulator_bytes".
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "loopback.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

[[noreturn]] void Fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    Fail("free port");
  close(s);
  return ntohs(addr.sin_port);
}

int Connect(int port) {
  const int s = ConnectLoopback(port, 1000, std::chrono::milliseconds(2), false);
  if (s < 0) Fail("connect to the door");
  return s;
}

// The door, started as a board starts it, with the sysop's keys on a pipe.
struct Door {
  pid_t pid = -1;
  int keys = -1;
};

Door StartDoor(const std::string& door, const std::string& board, const std::string& com1) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) Fail("pipe");
  Door d;
  d.pid = fork();
  if (d.pid == 0) {
    close(pipe_fds[1]);
    if (chdir(board.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    setenv("VELTOR", "C:\\", 1);
    setenv("DOOR_DRIVES", ("C=" + board).c_str(), 1);
    setenv("DOOR_SCREEN", "none", 1);
    setenv("DOOR_KEYBOARD", ("fd:" + std::to_string(pipe_fds[0])).c_str(), 1);
    if (!com1.empty()) setenv("DOOR_COM1", com1.c_str(), 1);
    execl(door.c_str(), door.c_str(), "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[0]);
  d.keys = pipe_fds[1];
  return d;
}

void Keys(const Door& d, const std::string& keys) {
  if (write(d.keys, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) Fail("sysop's keys");
}

void End(Door& d) {
  close(d.keys);
  int status = 0;
  waitpid(d.pid, &status, 0);
}

// Reads the caller's bytes into got until `needle` has come `count` times in all.
void ReadUntil(int fd, std::string& got, const std::string& needle, int count, size_t& searched) {
  static std::vector<char> buf(1 << 16);
  int seen = 0;
  for (size_t at = 0; (at = got.find(needle, at)) != std::string::npos; at += needle.size()) ++seen;
  searched = got.size();
  while (seen < count) {
    const ssize_t n = read(fd, buf.data(), buf.size());
    if (n <= 0) Fail("the door's line ended early");
    const size_t from = searched >= needle.size() ? searched - needle.size() + 1 : 0;
    got.append(buf.data(), static_cast<size_t>(n));
    for (size_t at = from; (at = got.find(needle, at)) != std::string::npos; at += needle.size()) ++seen;
    searched = got.size();
  }
}

const std::string kPrompt = "Press any key";

// One door run on a line: the view's time, and the bytes the caller received for it.
double LineRun(const std::string& door, const std::string& board, const std::string& file, const std::string& kind,
               std::string& display) {
  const int port = FreePort();
  const bool telnet = kind == "telnet" || kind == "utf8";
  const std::string com1 = (telnet ? "telnet-listen:127.0.0.1:" : "tcp-listen:127.0.0.1:") + std::to_string(port) +
                           (kind == "utf8" ? ",utf8" : "");
  Door d = StartDoor(door, board, com1);
  const int caller = Connect(port);
  std::string got;
  // Room for all the caller gets (up to three bytes a byte of file: a cp437 glyph in UTF-8), as
  // the yardstick's reader has it, so that neither reader pays for growing its buffer.
  struct stat st {};
  if (stat((board + "/TEXT/" + file).c_str(), &st) == 0) got.reserve(3 * static_cast<size_t>(st.st_size) + (1 << 20));
  size_t searched = 0;
  ReadUntil(caller, got, kPrompt, 1, searched);
  const size_t before = got.size();
  const auto start = Clock::now();
  Keys(d, "{Alt-V}C:\\TEXT\\" + file + "{Enter}");
  ReadUntil(caller, got, kPrompt, 2, searched);
  const double s = Since(start);
  display = got.substr(before);
  if (write(caller, " ", 1) != 1) Fail("caller's key");
  char sink[4096];
  while (read(caller, sink, sizeof sink) > 0) {
  }
  close(caller);
  End(d);
  return s;
}

// The yardstick of a line run: the same bytes through a plain write() loop to a loopback socket,
// read by the same reader until they have all come.
double WriteRun(const std::string& bytes) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    Fail("listen");
  const int caller = Connect(ntohs(addr.sin_port));
  const int writer = accept(listener, nullptr, nullptr);
  close(listener);
  double s = 0;
  std::thread sender([&] {
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t n = write(writer, bytes.data() + at, std::min<size_t>(1 << 16, bytes.size() - at));
      if (n <= 0) Fail("write loop");
      at += static_cast<size_t>(n);
    }
  });
  const auto start = Clock::now();
  std::string got;
  got.reserve(bytes.size());
  static std::vector<char> buf(1 << 16);
  while (got.size() < bytes.size()) {
    const ssize_t n = read(caller, buf.data(), buf.size());
    if (n <= 0) Fail("the write loop's line ended early");
    got.append(buf.data(), static_cast<size_t>(n));
    (void)got.find(kPrompt, got.size() - static_cast<size_t>(n));  // the door's reader looks too
  }
  s = Since(start);
  sender.join();
  close(writer);
  close(caller);
  return s;
}

// A whole local-node run that views `file`, the sysop's keys typed ahead.
double LocalRun(const std::string& door, const std::string& board, const std::string& file) {
  const auto start = Clock::now();
  Door d = StartDoor(door, board, "");
  Keys(d, "{Alt-V}C:\\TEXT\\" + file + "{Enter} ");
  End(d);
  return Since(start);
}

double VtermRun(const std::string& bytes) {
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  const auto start = Clock::now();
  constexpr size_t kChunk = 4096;
  for (size_t at = 0; at < bytes.size(); at += kChunk)
    vterm_input_write(vt, bytes.data() + at, std::min(kChunk, bytes.size() - at));
  const double s = Since(start);
  vterm_free(vt);
  return s;
}

long FileBytes(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  if (argc != 7) {
    std::fprintf(stderr, "usage: perf_display line|local DOOR BOARD FILE KIND|EMPTY RUNS\n");
    return 2;
  }
  const std::string mode = argv[1], door = argv[2], board = argv[3], file = argv[4], fifth = argv[5];
  const int runs = std::atoi(argv[6]);
  const long file_bytes = FileBytes(board + "/TEXT/" + file);
  if (mode == "line") {
    std::string display;
    for (int i = 0; i < runs; ++i) {
      const double door_s = LineRun(door, board, file, fifth, display);
      const double write_s = WriteRun(display);
      std::printf("%.6f %.6f\n", door_s, write_s);
    }
    if (fifth == "tcp") std::ofstream(board + "/display.bin", std::ios::binary) << display;
    std::printf("%ld %zu\n", file_bytes, display.size());
    return 0;
  }
  std::ifstream in(board + "/display.bin", std::ios::binary);
  const std::string display((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (display.empty()) {
    std::fprintf(stderr, "perf_display: no %s/display.bin (run a tcp line first)\n", board.c_str());
    return 1;
  }
  for (int i = 0; i < runs; ++i) {
    const double full = LocalRun(door, board, file);
    const double empty = LocalRun(door, board, fifth);
    const double vterm_s = VtermRun(display);
    std::printf("%.6f %.6f\n", full - empty, vterm_s);
  }
  std::printf("%ld %zu\n", file_bytes, display.size());
  return 0;
}
