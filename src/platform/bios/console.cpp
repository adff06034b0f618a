// The CRT-style console over the video model, the local key queue and its sources, and the
// console's part of booting and powering off the machine.
#include "platform/console.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/devices/video_model.h"
#include "platform/files.h"
#include "platform/host/console_server.h"
#include "platform/host/presenter.h"
#include "platform/idle.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/machine/seams.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/testing.h"

namespace platform {
namespace {

using internal::VideoState;

enum class KeySource { kNone, kTestQueue, kTerminal, kFd };
enum class ScreenTarget { kMemory, kTerminal, kDump };

constexpr int kRowsWithoutTerminal = 50;
constexpr int kDumpIntervalMs = 50;
constexpr int kDumpQuietMs = 10;
constexpr int kDumpIdleMs = 50;
constexpr int kDrawQuietMs = 3;
constexpr int kLongestHoldMs = 200;
constexpr int kBellIntervalMs = 300;
constexpr int kDelaySliceMs = 5;
// A test that reads a key nobody queued would otherwise wait for ever.
constexpr int kTestReadKeyIdleLimit = 200;

// The console's changing values: its screen and key sources, the key queue, what the dump and
// the terminal last showed. A boot starts them anew (ResetConsole).
struct ConsoleState {
  bool booted = false;
  ScreenTarget screen = ScreenTarget::kMemory;
  KeySource keys = KeySource::kNone;
  int key_fd = -1;
  bool key_fd_ended = false;
  int rows_available = kRowsWithoutTerminal;
  std::deque<uint8_t> queue;
  keyboard::KeyNameParser names;
  keyboard::TerminalDecoder decoder;
  std::string dump_path;
  std::vector<uint8_t> dumped_memory;  // the screen as the dump file last showed it
  bool dumped_refresh = true;
  int dumped_rows = 0;
  bool dump_error_reported = false;
  int64_t last_dump_ms = -1000000;
  // The screen as the terminal was last asked to draw it, and when.
  std::vector<uint8_t> drawn_memory;
  int drawn_cursor_x = 0, drawn_cursor_y = 0;
  int64_t last_draw_ms = -1000000;
  int64_t last_wake_ms = -1000000;  // when an idle wait last ended
  int64_t last_bell_ms = -1000000;
  bool sounding = false;
  // The idle wait that just ended saw nothing on the key descriptor: the first look for keys
  // of the answer to what woke it (a caller's key, whose echo is on its way) need not ask the
  // descriptor again.
  bool key_fd_seen_quiet = false;
};

ConsoleState console;
bool safety_net_installed = false;

int64_t HostMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void ReportUnknownKeys(const std::vector<std::string>& unknown) {
  for (const std::string& name : unknown)
    std::fprintf(stderr, "DOOR_KEYBOARD: unknown key name %s ignored\n", name.c_str());
}

void Queue(const std::vector<uint8_t>& bytes) { console.queue.insert(console.queue.end(), bytes.begin(), bytes.end()); }

void Ring() {
  ++VideoState().bells;
  int64_t now = HostMs();
  if (now - console.last_bell_ms < kBellIntervalMs) return;
  console.last_bell_ms = now;
  if (console.screen == ScreenTarget::kTerminal) internal::PresenterBell();
  internal::ViewersBell();
}

int WindowWidth() { return VideoState().win_x2 - VideoState().win_x1 + 1; }
int WindowHeight() { return VideoState().win_y2 - VideoState().win_y1 + 1; }

void LineFeed() {
  internal::VideoAdapter& a = VideoState();
  if (a.cursor_y >= a.win_y2) {
    // A window of whole rows moves in one fast row move.
    internal::ScrollCellsUp(a.win_x1, a.win_y1, a.win_x2, a.win_y2, a.attr);
    a.cursor_y = a.win_y2;
  } else {
    ++a.cursor_y;
  }
}

void ReadKeySources() {
  if (internal::ConsoleServerIsOpen()) {
    std::vector<uint8_t> keys;
    internal::ServeViewers(keys);
    Queue(keys);
  }
  if (console.keys == KeySource::kTerminal) {
    if (!internal::PresenterIsOpen()) return;
    std::string bytes = internal::ReadPresenterInput();
    console.decoder.SetEightBitMeta(internal::EightBitMeta());
    std::vector<uint8_t> keys;
    int64_t now = HostMs();
    console.decoder.Feed(bytes, now, keys);
    console.decoder.Tick(now, keys);
    Queue(keys);
  } else if (console.keys == KeySource::kFd && !console.key_fd_ended) {
    for (;;) {
      pollfd p{console.key_fd, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) return;
      char buffer[256];
      ssize_t n = ::read(console.key_fd, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
      std::vector<uint8_t> keys;
      std::vector<std::string> unknown;
      if (n <= 0) {
        console.names.Finish(&unknown);
        ReportUnknownKeys(unknown);
        console.key_fd_ended = true;  // no more keys will come; that is not an error
        return;
      }
      console.names.Feed(std::string_view(buffer, static_cast<size_t>(n)), keys, &unknown);
      ReportUnknownKeys(unknown);
      Queue(keys);
    }
  }
}

void WriteDumpIfChanged(bool at_exit) {
  if (console.screen != ScreenTarget::kDump) return;
  const internal::VideoAdapter& a = VideoState();
  size_t bytes = static_cast<size_t>(a.rows) * internal::kColumns * internal::kBytesPerCell;
  const uint8_t* mem = internal::ActiveVideoBuffer();
  bool same = console.dumped_rows == a.rows && console.dumped_refresh == a.refresh_on &&
              console.dumped_memory.size() == bytes && std::memcmp(console.dumped_memory.data(), mem, bytes) == 0;
  if (same && !at_exit) return;
  int64_t now = HostMs();
  if (!at_exit && now - console.last_dump_ms < kDumpIntervalMs) return;
  // Written as any file the door writes: a device or FIFO in place, a regular file replaced
  // through a new temporary file, a link never followed.
  const std::string text = internal::ScreenText();
  std::string error;
  if (WriteHostFileWhole(console.dump_path, text.data(), text.size(), error) != 0) {
    if (!console.dump_error_reported)
      std::fprintf(stderr, "DOOR_SCREEN: cannot write the screen dump %s\n", error.c_str());
    console.dump_error_reported = true;
  }
  console.dumped_memory.assign(mem, mem + bytes);
  console.dumped_rows = a.rows;
  console.dumped_refresh = a.refresh_on;
  console.last_dump_ms = now;
}

// Video memory and the cursor differ from what was last drawn or dumped.
bool ScreenDiffers(const std::vector<uint8_t>& seen) {
  const internal::VideoAdapter& a = VideoState();
  const size_t bytes = static_cast<size_t>(a.rows) * internal::kColumns * internal::kBytesPerCell;
  return seen.size() != bytes || std::memcmp(seen.data(), internal::ActiveVideoBuffer(), bytes) != 0;
}

bool TerminalDirty() {
  return ScreenDiffers(console.drawn_memory) || console.drawn_cursor_x != VideoState().cursor_x ||
         console.drawn_cursor_y != VideoState().cursor_y;
}

// The presenter draws at most every kRedrawIntervalMs; it is asked no more often, so the idle
// wait knows when a held-back change will be drawn.
void DrawLazily() {
  const int64_t now = HostMs();
  if (now - console.last_draw_ms < internal::kRedrawIntervalMs) return;
  internal::PresentScreen();
  console.last_draw_ms = now;
  const internal::VideoAdapter& a = VideoState();
  const uint8_t* mem = internal::ActiveVideoBuffer();
  console.drawn_memory.assign(mem, mem + static_cast<size_t>(a.rows) * internal::kColumns * internal::kBytesPerCell);
  console.drawn_cursor_x = a.cursor_x;
  console.drawn_cursor_y = a.cursor_y;
}

void SafetyNet() { internal::PowerOffConsole(); }

// Shared by both boots: the adapter starts in the colour text mode that the screen can show.
void PowerOnAdapter() {
  internal::PowerOnVideo(console.rows_available >= internal::kRowsFont8x8);
  console.booted = true;
  if (!safety_net_installed) {
    safety_net_installed = true;
    std::atexit(SafetyNet);
  }
}

}  // namespace

void TextMode(int mode) { internal::SetVideoMode(mode); }
int LastMode() { return VideoState().mode; }
int ScreenRows() { return VideoState().rows; }
int ScreenRowsAvailable() { return console.rows_available; }

void Window(int x1, int y1, int x2, int y2) {
  internal::VideoAdapter& a = VideoState();
  if (x1 < 1 || y1 < 1 || x2 > internal::kColumns || y2 > a.rows || x1 > x2 || y1 > y2) return;
  a.win_x1 = x1;
  a.win_y1 = y1;
  a.win_x2 = x2;
  a.win_y2 = y2;
  a.cursor_x = x1;
  a.cursor_y = y1;
}

int WindMinX() { return VideoState().win_x1; }
int WindMinY() { return VideoState().win_y1; }
int WindMaxX() { return VideoState().win_x2; }
int WindMaxY() { return VideoState().win_y2; }
int WhereX() { return VideoState().cursor_x - VideoState().win_x1 + 1; }
int WhereY() { return VideoState().cursor_y - VideoState().win_y1 + 1; }

void GotoXY(int x, int y) {
  if (x < 1 || y < 1 || x > WindowWidth() || y > WindowHeight()) return;
  VideoState().cursor_x = VideoState().win_x1 + x - 1;
  VideoState().cursor_y = VideoState().win_y1 + y - 1;
}

void TextColor(int colour) {
  constexpr int kForegroundMask = 0x0F;
  constexpr int kBackgroundMask = 0x70;
  uint8_t fg = static_cast<uint8_t>(colour & kForegroundMask);
  if (colour > kForegroundMask) fg |= internal::kAttrBlinkBit;
  VideoState().attr = static_cast<uint8_t>((VideoState().attr & kBackgroundMask) | fg);
}

void TextBackground(int colour) {
  constexpr int kKeepMask = 0x8F;
  VideoState().attr = static_cast<uint8_t>((VideoState().attr & kKeepMask) | ((colour & 0x07) << 4));
}

uint8_t TextAttr() { return VideoState().attr; }
void SetTextAttr(uint8_t attr) { VideoState().attr = attr; }
void NormVideo() { VideoState().attr = internal::kNormalAttr; }

void ClrScr() {
  internal::VideoAdapter& a = VideoState();
  internal::FillCells(a.win_x1, a.win_y1, a.win_x2, a.win_y2, a.attr);
  a.cursor_x = a.win_x1;
  a.cursor_y = a.win_y1;
}

void ClrEol() {
  internal::VideoAdapter& a = VideoState();
  internal::FillCells(a.cursor_x, a.cursor_y, a.win_x2, a.cursor_y, a.attr);
}

void WriteChar(uint8_t c) {
  internal::VideoAdapter& a = VideoState();
  switch (c) {
    case ascii::kBel:
      Ring();
      return;
    case ascii::kBs:
      if (a.cursor_x > a.win_x1) --a.cursor_x;
      return;
    case ascii::kLf:
      LineFeed();
      return;
    case ascii::kCr:
      a.cursor_x = a.win_x1;
      return;
    default:
      break;
  }
  internal::PutCell(a.cursor_x, a.cursor_y, c, a.attr);
  if (++a.cursor_x > a.win_x2) {
    a.cursor_x = a.win_x1;
    LineFeed();
  }
}

void WriteGlyphs(const uint8_t* text, size_t n) {
  internal::VideoAdapter& a = VideoState();
  uint8_t* memory = internal::ActiveVideoBuffer();
  size_t i = 0;
  while (i < n) {
    const uint8_t c = text[i];
    const bool on_screen = a.cursor_x >= 1 && a.cursor_x <= a.win_x2 && a.win_x2 <= internal::kColumns &&
                           a.cursor_y >= 1 && a.cursor_y <= a.rows;
    if (c == ascii::kBel || c == ascii::kBs || c == ascii::kLf || c == ascii::kCr || !on_screen) {
      WriteChar(c);
      ++i;
      continue;
    }
    // Glyphs up to the window's right edge, or to the next control byte.
    // NOLINTNEXTLINE(bugprone-misplaced-widening-cast): columns of one row, the difference cannot overflow
    const size_t room = static_cast<size_t>(a.win_x2 - a.cursor_x + 1);
    uint8_t* cell = memory +
                    (static_cast<size_t>(a.cursor_y - 1) * internal::kColumns + static_cast<size_t>(a.cursor_x - 1)) *
                        internal::kBytesPerCell;
    size_t k = 0;
    for (; k < room && i < n; ++k, ++i) {
      const uint8_t g = text[i];
      if (g == ascii::kBel || g == ascii::kBs || g == ascii::kLf || g == ascii::kCr) break;
      cell[0] = g;
      cell[1] = a.attr;
      cell += internal::kBytesPerCell;
    }
    a.cursor_x += static_cast<int>(k);
    if (a.cursor_x > a.win_x2) {
      a.cursor_x = a.win_x1;
      LineFeed();
    }
  }
}

void WriteText(const PString& text) {
  for (int i = 0; i < text.Length(); ++i) WriteChar(text[i]);
}

void WriteLn() {
  WriteChar(ascii::kCr);
  WriteChar(ascii::kLf);
}

void WriteLn(const PString& text) {
  WriteText(text);
  WriteLn();
}

PString ReadLine(int max) {
  if (max > PString::kCapacity) max = PString::kCapacity;
  PString line;
  for (;;) {
    uint8_t key = ReadKey();
    if (key == 0) {
      ReadKey();  // extended keys do not edit the line
      continue;
    }
    if (key == keyboard::kKeyEnter) {
      WriteLn();
      return line;
    }
    if (key == keyboard::kKeyBackspace) {
      if (!line.Empty()) {
        line.SetLength(line.Length() - 1);
        WriteText("\b \b");
      }
      continue;
    }
    if (key == keyboard::kKeyEsc) {  // Esc discards what was typed
      while (!line.Empty()) {
        line.SetLength(line.Length() - 1);
        WriteText("\b \b");
      }
      continue;
    }
    if (key < ' ') continue;
    if (line.Length() < max) {
      line.Append(key);
      WriteChar(key);
    }
  }
}

bool KeyPressed() {
  ServiceInterrupts();
  CheckPendingSignal();
  internal::ConsolePoll();
  return !console.queue.empty();
}

uint8_t ReadKey() {
  int idle_passes = 0;
  while (!KeyPressed()) {
    if (console.keys == KeySource::kTestQueue && ++idle_passes > kTestReadKeyIdleLimit) {
      std::fprintf(stderr, "ReadKey: the test keyboard queue is empty and nothing can fill it\n");
      Halt(255);
    }
    IdleWait();
  }
  uint8_t key = console.queue.front();
  console.queue.pop_front();
  return key;
}

void Sound(int hz) {
  if (hz <= 0) {
    NoSound();
    return;
  }
  if (!console.sounding) Ring();
  console.sounding = true;
}

void NoSound() { console.sounding = false; }

void Delay(int ms) {
  if (ms <= 0) return;
  // What the door sent before the wait leaves now, not after it (a modem's guard times).
  internal::LinesFlush();
  // The wait runs on the machine's clock: a virtual clock N times as fast as the host's takes
  // ms / N of real time; one that stands still (the test machine's, moved on by its steps) is
  // moved on at once.
  const int64_t end = MonotonicMs() + ms;
  for (;;) {
    const int64_t before = MonotonicMs();
    const int64_t left = end - before;
    if (left <= 0) break;
    int fd = internal::ConsoleFd();
    int wait_ms = static_cast<int>(left < kDelaySliceMs ? left : kDelaySliceMs);
    if (ClockIsVirtual() && internal::IdleStepMs() > 0) wait_ms = 0;
    if (wait_ms > 0 && fd >= 0) {
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, wait_ms);
    } else if (wait_ms > 0) {
      ::usleep(static_cast<useconds_t>(wait_ms) * 1000);
    }
    if (ClockIsVirtual() && MonotonicMs() == before) AdvanceClockMs(end - before);
    internal::LinesPoll();
    ServiceInterrupts();
    internal::ConsolePoll();
  }
}

namespace internal {

void ResetConsole() { console = ConsoleState{}; }

void BootConsole(const MachineSettings& settings) {
  PowerOffConsole();
  ResetConsole();
  if (settings.screen == "terminal") {
    std::string error;
    if (internal::OpenPresenter(true, error)) {
      console.screen = ScreenTarget::kTerminal;
      console.rows_available = internal::TerminalRows();
    } else {
      std::fprintf(stderr, "DOOR_SCREEN=terminal: %s; the local screen is not shown\n", error.c_str());
    }
  } else if (settings.screen == "dump") {
    console.screen = ScreenTarget::kDump;
    console.dump_path = settings.screen_dump_file;
  }
  if (settings.keyboard == "terminal") {
    std::string error;
    if (internal::PresenterIsOpen() || internal::OpenPresenter(false, error)) {
      console.keys = KeySource::kTerminal;
      console.decoder = keyboard::TerminalDecoder(
          internal::LinuxConsole() ? keyboard::TerminalFlavour::kLinuxConsole : keyboard::TerminalFlavour::kXterm,
          internal::Utf8Input());
      internal::DescribeTerminalKeys(console.decoder);
      internal::AskForEscapedAlt();
    } else {
      std::fprintf(stderr, "DOOR_KEYBOARD=terminal: %s; no local keys\n", error.c_str());
    }
  } else if (settings.keyboard == "fd") {
    console.keys = KeySource::kFd;
    console.key_fd = settings.keyboard_fd;
  }
  PowerOnAdapter();
  if (console.screen == ScreenTarget::kTerminal) internal::PresentScreen(true);
  if (!settings.console_path.empty()) {
    std::string error;
    if (!internal::OpenConsoleServer({settings.console_path, settings.console_group}, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      Halt(1);  // as for a bad setting: the sysop would have no console on this node
    }
  }
}

void BootTestConsole(int screen_rows_available) {
  PowerOffConsole();
  ResetConsole();
  console.keys = KeySource::kTestQueue;
  console.rows_available = screen_rows_available;
  PowerOnAdapter();
}

void PowerOffConsole() {
  if (!console.booted) return;
  console.booted = false;
  WriteDumpIfChanged(true);
  internal::CloseConsoleServer();
  internal::ClosePresenter();
  console.keys = KeySource::kNone;
  console.queue.clear();
}

void RepaintConsole() { internal::RepaintScreen(); }

void ConsolePoll() {
  // Right after an idle wait ended the door is answering what woke it. What it has queued for
  // the caller by its next look for a key (a typed character's echo) leaves at that look, not
  // at the end of the pass; the screen is painted at its next idle wait, after the answer has
  // gone. A door busy for longer (a long display) is painted as it goes.
  constexpr int kBusyPaintMs = 50;
  const bool answering = HostMs() - console.last_wake_ms < kBusyPaintMs;
  if (answering && LinesHaveBatch()) LinesFlush();
  if (console.key_fd_seen_quiet) {
    console.key_fd_seen_quiet = false;
  } else {
    ConsoleReadKeys();
  }
  if (!answering) ConsolePaint();
}

void ConsoleWoke() { console.last_wake_ms = HostMs(); }

void ConsoleReadKeys() {
  console.key_fd_seen_quiet = false;
  if (console.booted) ReadKeySources();
}

void ConsoleReadKeysAfterWait(bool key_fd_quiet) {
  if (key_fd_quiet && console.keys == KeySource::kFd && !internal::ConsoleServerIsOpen()) {
    console.key_fd_seen_quiet = true;
    return;
  }
  ConsoleReadKeys();
}

void ConsolePaint() {
  if (!console.booted) return;
  if (internal::ConsoleServerIsOpen()) {
    LinesFlush();
    internal::PublishScreen();
  }
  if (console.screen == ScreenTarget::kMemory) return;
  // The caller's echo leaves before the sysop's screen is drawn.
  LinesFlush();
  // The screen waits until the door has been quiet for a moment after what woke it, so that
  // drawing never competes with the answer on its way to the caller; writing the dump file
  // takes longer and waits a little more.
  // A caller who never pauses still sees the screen follow within kLongestHoldMs.
  const int64_t now = HostMs();
  const int64_t quiet_ms = now - console.last_wake_ms;
  if (console.screen == ScreenTarget::kTerminal &&
      (quiet_ms >= kDrawQuietMs || now - console.last_draw_ms >= kLongestHoldMs))
    DrawLazily();
  if (quiet_ms >= kDumpQuietMs || now - console.last_dump_ms >= kLongestHoldMs) WriteDumpIfChanged(false);
}

int ConsoleWakeMs() {
  if (!console.booted) return -1;
  constexpr int kKeyDecideMs = 25;
  int wake = -1;
  auto sooner = [&wake](int64_t ms) {
    const int m = ms < 0 ? 0 : static_cast<int>(ms);
    if (wake < 0 || m < wake) wake = m;
  };
  if (console.keys == KeySource::kTerminal && console.decoder.Waiting()) sooner(kKeyDecideMs);
  const int viewers_ms = internal::ConsoleServerWakeMs();
  if (viewers_ms >= 0) sooner(viewers_ms);
  const int64_t now = HostMs();
  if (console.screen == ScreenTarget::kTerminal && TerminalDirty())
    sooner(std::max(console.last_draw_ms + internal::kRedrawIntervalMs,
                    std::min(console.last_wake_ms + kDrawQuietMs, console.last_draw_ms + kLongestHoldMs)) -
           now);
  if (console.screen == ScreenTarget::kDump &&
      (ScreenDiffers(console.dumped_memory) || console.dumped_refresh != VideoState().refresh_on)) {
    // The dump is written at a quiet moment after the door answered. When that moment comes
    // before the dump interval is over, the next quiet moment is waited for, or, when nothing
    // comes any more, the door's being idle for a while; so a dump is not written at a moment
    // that the caller's typing is likely to hit.
    const int64_t interval_over = console.last_dump_ms + kDumpIntervalMs;
    const int64_t quiet = console.last_wake_ms + kDumpQuietMs;
    const int64_t at = quiet >= interval_over ? quiet : std::max(interval_over, console.last_wake_ms + kDumpIdleMs);
    sooner(std::max(interval_over, std::min(at, console.last_dump_ms + kLongestHoldMs)) - now);
  }
  return wake;
}

int ConsoleFd() {
  if (!console.booted) return -1;
  if (console.keys == KeySource::kTerminal) return internal::PresenterInputFd();
  if (console.keys == KeySource::kFd && !console.key_fd_ended) return console.key_fd;
  return -1;
}

void TestPushKeys(const std::string& key_names) {
  std::vector<std::string> unknown;
  Queue(keyboard::ParseKeyNames(key_names, &unknown));
  ReportUnknownKeys(unknown);
}

bool TestKeysPending() { return !console.queue.empty(); }

}  // namespace internal

namespace testing {

void PushKeys(const std::string& key_names) { internal::TestPushKeys(key_names); }
void PushKeyCodes(const std::vector<uint8_t>& codes) { Queue(codes); }
bool KeysPending() { return internal::TestKeysPending(); }

std::string ScreenRow(int row) {
  std::string text;
  for (int x = 1; x <= internal::kColumns; ++x) text += static_cast<char>(internal::CellChar(x, row));
  return text;
}

uint8_t ScreenChar(int x, int y) { return internal::CellChar(x, y); }
uint8_t ScreenAttr(int x, int y) { return internal::CellAttr(x, y); }
int CursorX() { return VideoState().cursor_x; }
int CursorY() { return VideoState().cursor_y; }

}  // namespace testing
}  // namespace platform
