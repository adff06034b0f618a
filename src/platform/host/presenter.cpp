#include "platform/host/presenter.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <ncursesw/curses.h>

#include "platform/constant_init.h"
#include "platform/cp437.h"
#include "platform/devices/video_model.h"
#include "platform/keyboard.h"
#include "platform/machine.h"

namespace platform::internal {
namespace {

constexpr int kPcColours = 16;
// PC colour numbers (blue 1, green 2, cyan 3, red 4 ...) to curses colour numbers.
constexpr std::array<short, 8> kPcToCurses = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                              COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
constexpr uint8_t kBrightBit = 0x08;
// Light grey on black, the PC's normal attribute, as a colour-pair slot (fg + colours * bg).
constexpr int kNormalSlot = 7;
constexpr uint8_t kForegroundBits = 0x0F;
constexpr int kBackgroundShift = 4;
constexpr size_t kReadChunk = 256;
constexpr size_t kMostInputPerPoll = 4096;
// A cursor whose first scan line is at the top of the cell is a block cursor.
constexpr int kBlockCursorStartLine = 2;

// The terminal's Alt keys. xterm and its kin report a private mode when asked (DECRQM, answered
// "CSI ? mode ; state $ y": 0 unknown mode, 1 set, 2 reset, 3 always set, 4 always reset), and
// the device-attributes request that follows the two questions is answered by every one of them,
// which marks the end of the answers. Only a terminal that reported metaSendsEscape as reset
// has it set, and only that terminal has it reset again: nothing is set on a terminal that does
// not know the mode.
constexpr int kModeMetaSendsEscape = 1036;
constexpr int kModeEightBitInput = 1034;
constexpr int kModeUnknown = 0, kModeSet = 1, kModeReset = 2, kModeAlwaysSet = 3, kModeAlwaysReset = 4;
constexpr const char* kAskAltModes = "\x1b[?1036$p\x1b[?1034$p\x1b[c";
constexpr const char* kSetMetaSendsEscape = "\x1b[?1036h";
constexpr const char* kResetMetaSendsEscape = "\x1b[?1036l";
// How long the door waits for the answers: at its start, so that it begins with the Alt keys
// settled (a terminal on this machine answers at once; a slower one's answers are still taken
// when they come), and at its end for answers still on their way, so that the shell after the
// door does not read them as typed text.
constexpr int kAnswersWaitMs = 250;
constexpr size_t kLongestAnswer = 32;

struct AltKeys {
  bool asked = false;
  bool answered = false;       // the device attributes came: no mode answer follows
  int meta_sends_escape = -1;  // the state reported, -1 before the answer
  int eight_bit_input = -1;
  bool set_here = false;  // metaSendsEscape set for the door; reset at its end
  std::string tail;       // the input's last bytes: an answer may be split over two reads
  std::string typed;      // keys that came while the door waited for the answers
};

// The terminal sends Alt with bit 8 set (eightBitInput) and knows no way to send ESC first.
bool SendsEightBitMeta(const AltKeys& alt) {
  const bool cannot_escape = alt.meta_sends_escape == kModeUnknown || alt.meta_sends_escape == kModeAlwaysReset;
  return cannot_escape && (alt.eight_bit_input == kModeSet || alt.eight_bit_input == kModeAlwaysSet);
}

// What the terminal last showed, to draw only when something changed.
struct Shown {
  std::vector<uint8_t> cells;
  int cursor_x = 0, cursor_y = 0, rows = 0, mode = -1, window_top = 0;
  uint16_t cursor_shape = 0;
  bool blink = false, refresh = false;
  uint8_t border = 0;
  std::string note;
  bool operator==(const Shown&) const = default;
};

// The presenter's changing values: the terminal it holds and what it last drew there. Closing the
// terminal starts them anew.
struct PresenterState {
  bool open = false;
  bool drawing = false;
  int fd = -1;
  FILE* file = nullptr;
  SCREEN* screen = nullptr;
  termios saved{};
  bool utf8 = false;
  bool linux_console = false;
  int colours = 0;  // 16, 8 or 0 (none)
  int rows = kRowsNormal;
  int cols = kColumns;
  int64_t last_draw_ms = -1000000;
  Shown shown;
  std::string note;
  int view_top = 1;  // first screen row of the view below the pinned rows (a small terminal)
  AltKeys alt;
};

YAK_CONSTINIT PresenterState presenter;

// What gives the terminal back from a signal handler, noted when the terminal is opened: the
// descriptor, its modes as found, and the sequences that leave full-screen drawing. A handler
// may only read these.
struct SignalRestore {
  volatile int fd = -1;
  termios saved{};
  char sequence[512] = {};
  size_t length = 0;
  // Gives the Alt keys back to the terminal's own setting; set once the door changed it.
  char alt_sequence[16] = {};
  volatile sig_atomic_t alt_length = 0;
};
SignalRestore signal_restore;

// Appends a terminfo string without its padding marks ("$<5>"), which only tputs understands.
void AppendCapability(const char* capability) {
  const char* value = tigetstr(capability);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): tigetstr's answer for a name that is no string capability
  if (!value || value == reinterpret_cast<char*>(-1)) return;
  SignalRestore& r = signal_restore;
  for (const char* c = value; *c; ++c) {
    if (c[0] == '$' && c[1] == '<') {
      const char* close = std::strchr(c, '>');
      if (close) {
        c = close;
        continue;
      }
    }
    if (r.length + 1 < sizeof r.sequence) r.sequence[r.length++] = *c;
  }
}

void NoteSignalRestore(bool drawing) {
  SignalRestore& r = signal_restore;
  r.fd = -1;
  r.saved = presenter.saved;
  r.length = 0;
  if (drawing) {
    for (const char* capability : {"sgr0", "rmkx", "cnorm", "rmcup"}) AppendCapability(capability);
  }
  r.fd = presenter.fd;
}

int64_t HostMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The terminal's size is asked for only after it may have changed: when the presenter opens and
// after each SIGWINCH (the kernel sends it to the terminal's foreground processes on a resize),
// not on every drawing. The handler only notes the signal; like ncurses' own, it interrupts the
// idle wait, so the next drawing comes soon.
volatile sig_atomic_t window_size_changed = 1;
struct sigaction window_size_before {};
bool window_size_handler_set = false;

void NoteWindowSizeChange(int) { window_size_changed = 1; }

// Installed before newterm, which then leaves SIGWINCH to the door.
void WatchWindowSize() {
  window_size_changed = 1;
  struct sigaction action {};
  action.sa_handler = NoteWindowSizeChange;
  sigemptyset(&action.sa_mask);
  window_size_handler_set = ::sigaction(SIGWINCH, &action, &window_size_before) == 0;
}

void StopWatchingWindowSize() {
  if (window_size_handler_set) ::sigaction(SIGWINCH, &window_size_before, nullptr);
  window_size_handler_set = false;
  window_size_changed = 1;
}

bool QueryWindowSize(int fd, int& rows, int& cols) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  rows = ws.ws_row;
  cols = ws.ws_col;
  return true;
}

bool CodesetIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

short CursesColour(int pc) {
  short c = kPcToCurses[pc & 7];
  if ((pc & kBrightBit) && presenter.colours == kPcColours) c = static_cast<short>(c + 8);
  return c;
}

// The colour pair of a foreground and background. Pair 0 is the terminal's white on black, the
// door's normal colour; the slot it frees serves black on black, so that terminals with exactly
// 64 (or 256) pairs show every combination. On 8 colours the bright bit is dropped (the
// foreground is made bold instead, a bright background becomes its normal-intensity colour).
short PairFor(int fg, int bg) {
  const int n = presenter.colours;
  int slot = n == kPcColours ? fg + kPcColours * bg : (fg & 7) + 8 * (bg & 7);
  if (slot == kNormalSlot) return 0;
  if (slot == 0) slot = kNormalSlot;
  return static_cast<short>(slot);
}

void SetUpColours() {
  presenter.colours = 0;
  if (!has_colors()) return;
  start_color();
  if (COLORS >= kPcColours && COLOR_PAIRS >= kPcColours * kPcColours) {
    presenter.colours = kPcColours;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8) {
    presenter.colours = 8;
  } else {
    return;
  }
  int n = presenter.colours;
  for (int bg = 0; bg < n; ++bg)
    for (int fg = 0; fg < n; ++fg) {
      const short pair = PairFor(fg, bg);
      if (pair != 0) init_pair(pair, CursesColour(fg), CursesColour(bg));
    }
}

void PutGlyph(int row, int col, uint8_t ch, uint8_t attr) {
  const VideoAdapter& a = VideoState();
  int fg = attr & kForegroundBits;
  int bg = (attr >> kBackgroundShift) & 7;
  bool blink = false;
  if (a.blink_enabled) {
    blink = (attr & kAttrBlinkBit) != 0;
  } else if (attr & kAttrBlinkBit) {
    bg |= kBrightBit;  // bit 7 brightens the background instead
  }
  attr_t attrs = A_NORMAL;
  short pair = 0;
  if (presenter.colours == kPcColours) {
    pair = PairFor(fg, bg);
  } else if (presenter.colours == 8) {
    pair = PairFor(fg, bg);
    if (fg & kBrightBit) attrs |= A_BOLD;
  } else {
    if (bg != 0) attrs |= A_REVERSE;
    if (fg & kBrightBit) attrs |= A_BOLD;
  }
  if (blink) attrs |= A_BLINK;
  wchar_t text[2] = {static_cast<wchar_t>(presenter.utf8 ? cp437::ToUnicode(ch) : (ch >= 0x20 && ch < 0x7F ? ch : '?')),
                     0};
  cchar_t cell;
  setcchar(&cell, text, attrs, pair, nullptr);
  mvadd_wch(row, col, &cell);
}

void PutBorder(int row, int col) {
  uint8_t colour = VideoState().border & kForegroundBits;
  PutGlyph(row, col, ' ', static_cast<uint8_t>(colour << kBackgroundShift));
}

Shown Snapshot() {
  const VideoAdapter& a = VideoState();
  Shown s;
  const uint8_t* mem = ActiveVideoBuffer();
  s.cells.assign(mem, mem + static_cast<size_t>(a.rows) * kColumns * kBytesPerCell);
  s.cursor_x = a.cursor_x;
  s.cursor_y = a.cursor_y;
  s.window_top = a.win_y1;
  s.rows = a.rows;
  s.mode = a.mode;
  s.cursor_shape = a.cursor_shape;
  s.blink = a.blink_enabled;
  s.refresh = a.refresh_on;
  s.border = a.border;
  s.note = presenter.note;
  return s;
}

// Which screen rows the terminal shows. A terminal with fewer rows than the screen keeps the
// rows above the text window (the status line) in its top rows and shows below them a view of
// the window that follows the cursor, so the cursor's row is always in sight.
struct View {
  int pinned = 0;  // screen rows 1..pinned at terminal rows 1..pinned
  int top = 1;     // screen row at terminal row pinned + 1
  int rows = 0;    // terminal rows given to the view
  bool hidden_above = false, hidden_below = false;
  int ScreenRow(int terminal_row) const {
    return terminal_row <= pinned ? terminal_row : top + terminal_row - pinned - 1;
  }
};

View FollowCursor(int screen_rows) {
  const VideoAdapter& a = VideoState();
  View v;
  if (presenter.rows >= screen_rows) {
    v.rows = screen_rows;
    presenter.view_top = 1;
    return v;
  }
  v.pinned = a.win_y1 - 1;
  if (v.pinned > presenter.rows - 1) v.pinned = presenter.rows - 1;
  if (a.cursor_y <= v.pinned) v.pinned = 0;  // the cursor itself is up there
  v.rows = presenter.rows - v.pinned;
  int top = presenter.view_top;
  if (a.cursor_y < top) top = a.cursor_y;
  if (a.cursor_y > top + v.rows - 1) top = a.cursor_y - v.rows + 1;
  if (top > screen_rows - v.rows + 1) top = screen_rows - v.rows + 1;
  if (top < v.pinned + 1) top = v.pinned + 1;
  presenter.view_top = top;
  v.top = top;
  v.hidden_above = top > v.pinned + 1;
  v.hidden_below = top + v.rows - 1 < screen_rows;
  return v;
}

// Marks the first and last rows of the view when rows are hidden above or below it: beside
// the screen when the terminal is wider, else over its last column.
void PutHiddenMarks(const View& v) {
  constexpr uint8_t kUpArrow = 0x1E, kDownArrow = 0x1F;
  constexpr uint8_t kMarkAttr = 0x4E;  // yellow on red
  const int col = presenter.cols > kColumns ? kColumns : presenter.cols - 1;
  if (v.hidden_above) PutGlyph(v.pinned, col, presenter.utf8 ? kUpArrow : '^', kMarkAttr);
  if (v.hidden_below) PutGlyph(v.pinned + v.rows - 1, col, presenter.utf8 ? kDownArrow : 'v', kMarkAttr);
}

bool SameView(const View& a, const View& b) {
  return a.pinned == b.pinned && a.top == b.top && a.rows == b.rows && a.hidden_above == b.hidden_above &&
         a.hidden_below == b.hidden_below;
}

// Everything of what the terminal showed but its cells and its cursor.
bool SameFrame(const Shown& a, const Shown& b) {
  return a.cells.size() == b.cells.size() && a.rows == b.rows && a.mode == b.mode && a.window_top == b.window_top &&
         a.blink == b.blink && a.refresh == b.refresh && a.border == b.border && a.note == b.note;
}

// The view of the last paint, while ncurses' screen still holds what that paint put there.
struct Painted {
  bool valid = false;
  View view;
};
Painted painted;

// Puts only the screen cells that differ from before into ncurses' screen, where the frame and
// the view are those of the last paint: the other cells hold what they would be given again.
// (A whole repaint costs ncurses a look at every cell, each drawing, for the one a key changed.)
void PaintChangedCells(const View& view, const Shown& before, const Shown& now) {
  const int cols = presenter.cols < kColumns ? presenter.cols : kColumns;
  const int shown_rows = view.pinned + view.rows;
  for (int y = 0; y < presenter.rows && y < shown_rows; ++y) {
    const int screen_row = view.ScreenRow(y + 1);
    const size_t row_start = static_cast<size_t>(screen_row - 1) * kColumns * kBytesPerCell;
    if (std::memcmp(before.cells.data() + row_start, now.cells.data() + row_start,
                    static_cast<size_t>(cols) * kBytesPerCell) == 0)
      continue;
    for (int x = 0; x < cols; ++x) {
      const size_t at = row_start + static_cast<size_t>(x) * kBytesPerCell;
      if (before.cells[at] != now.cells[at] || before.cells[at + 1] != now.cells[at + 1])
        PutGlyph(y, x, now.cells[at], now.cells[at + 1]);
    }
  }
}

void PaintNote() {
  constexpr uint8_t kNoteAttr = 0x70;  // black on light grey
  for (int x = 0; x < presenter.cols; ++x)
    PutGlyph(presenter.rows - 1, x,
             x < static_cast<int>(presenter.note.size()) ? static_cast<uint8_t>(presenter.note[static_cast<size_t>(x)])
                                                         : ' ',
             kNoteAttr);
}

// before: what the terminal showed, when ncurses' screen still holds it (nullptr: paint all).
void Paint(const Shown* before, const Shown& now) {
  const VideoAdapter& a = VideoState();
  const View view = FollowCursor(a.rows);
  int cols = presenter.cols < kColumns ? presenter.cols : kColumns;
  int shown_rows = view.pinned + view.rows;
  const bool only_cells = before != nullptr && painted.valid && a.refresh_on && SameView(view, painted.view) &&
                          SameFrame(*before, now);
  painted.valid = true;
  painted.view = view;
  if (only_cells) {
    PaintChangedCells(view, *before, now);
    // The marks and the note lie over cells that may just have been put again.
    PutHiddenMarks(view);
    if (!presenter.note.empty()) PaintNote();
  }
  for (int y = 0; !only_cells && y < presenter.rows; ++y) {
    const int screen_row = view.ScreenRow(y + 1);
    for (int x = 0; x < presenter.cols; ++x) {
      if (!a.refresh_on) {
        PutGlyph(y, x, ' ', 0);
      } else if (y < shown_rows && x < cols) {
        PutGlyph(y, x, CellChar(x + 1, screen_row), CellAttr(x + 1, screen_row));
      } else {
        PutBorder(y, x);  // the overscan area: the part of a larger terminal around the screen
      }
    }
  }
  if (!only_cells) {
    if (a.refresh_on) PutHiddenMarks(view);
    if (!presenter.note.empty()) PaintNote();
  }
  const int cursor_row = a.cursor_y <= view.pinned ? a.cursor_y : a.cursor_y - view.top + view.pinned + 1;
  bool cursor = a.refresh_on && CursorVisible() && a.cursor_x <= cols && cursor_row >= 1 && cursor_row <= shown_rows;
  if (cursor) {
    int start_line = (a.cursor_shape >> 8) & 0x1F;
    curs_set(start_line <= kBlockCursorStartLine ? 2 : 1);
    move(cursor_row - 1, a.cursor_x - 1);
  } else {
    curs_set(0);
  }
  refresh();
}

std::string ScreenLine(int row) {
  int last = kColumns;
  auto blank = [](uint8_t c) { return c == ' ' || c == 0 || c == 0xFF; };
  while (last >= 1 && blank(CellChar(last, row))) --last;
  std::string cells(static_cast<size_t>(last), ' ');
  for (int x = 1; x <= last; ++x) cells[static_cast<size_t>(x - 1)] = static_cast<char>(CellChar(x, row));
  return cp437::ToUtf8(cells);
}

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Writes to the terminal between ncurses' drawings, after what ncurses still holds.
void SendToTerminal(const char* text) {
  if (presenter.file) std::fflush(presenter.file);
  WriteAll(presenter.fd, text);
}

// An answer "CSI ? n ; n ... final" at the start of text: its numbers and its final bytes ("c",
// "$y"); false when text holds no whole answer there.
bool ParseAnswer(std::string_view text, std::vector<int>& numbers, std::string& final_bytes) {
  constexpr std::string_view kStart = "\x1b[?";
  if (text.substr(0, kStart.size()) != kStart) return false;
  numbers.assign(1, 0);
  size_t i = kStart.size();
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      if (numbers.back() < 100000) numbers.back() = numbers.back() * 10 + (c - '0');
    } else if (c == ';') {
      numbers.push_back(0);
    } else {
      break;
    }
  }
  final_bytes.clear();
  for (; i < text.size() && final_bytes.size() < 2; ++i) {
    final_bytes += text[i];
    if (text[i] != '$') break;
  }
  return !final_bytes.empty() && final_bytes.back() != '$';
}

// Sets metaSendsEscape for the door where the terminal reported it reset, and notes how it is
// given back.
void ActOnAnswers() {
  AltKeys& alt = presenter.alt;
  if (!presenter.open || alt.meta_sends_escape != kModeReset || alt.set_here) return;
  alt.set_here = true;
  // The way back is noted first: a signal may come as soon as the mode is set.
  const size_t length = std::strlen(kResetMetaSendsEscape);
  std::memcpy(signal_restore.alt_sequence, kResetMetaSendsEscape, length);
  signal_restore.alt_length = static_cast<sig_atomic_t>(length);
  SendToTerminal(kSetMetaSendsEscape);
}

void TraceAltKeys(const AltKeys& alt) {
  if (!Tracing()) return;
  if (alt.set_here) {
    Trace("sysop's terminal: Alt keys as ESC and the key (metaSendsEscape set while the door runs)");
  } else if (alt.meta_sends_escape == kModeSet || alt.meta_sends_escape == kModeAlwaysSet) {
    Trace("sysop's terminal: Alt keys as ESC and the key (metaSendsEscape on)");
  } else if (SendsEightBitMeta(alt)) {
    Trace("sysop's terminal: Alt keys with bit 8 set, read as Alt keys (no metaSendsEscape)");
  } else {
    Trace("sysop's terminal: no metaSendsEscape; keys read as they come");
  }
}

// Looks for the terminal's answers in its input. The input itself goes on to the key decoder,
// which takes such answers for no key.
void WatchAnswers(const std::string& bytes) {
  AltKeys& alt = presenter.alt;
  if (!alt.asked || alt.answered || bytes.empty()) return;
  std::string text = alt.tail + bytes;
  std::vector<int> numbers;
  std::string final_bytes;
  for (size_t pos = text.find('\x1b'); pos != std::string::npos; pos = text.find('\x1b', pos + 1)) {
    if (!ParseAnswer(std::string_view(text).substr(pos), numbers, final_bytes)) continue;
    if (final_bytes == "$y" && numbers.size() == 2) {
      if (numbers[0] == kModeMetaSendsEscape && alt.meta_sends_escape < 0) alt.meta_sends_escape = numbers[1];
      if (numbers[0] == kModeEightBitInput && alt.eight_bit_input < 0) alt.eight_bit_input = numbers[1];
    } else if (final_bytes == "c") {
      alt.answered = true;
    }
  }
  alt.tail = text.size() > kLongestAnswer ? text.substr(text.size() - kLongestAnswer) : text;
  ActOnAnswers();
  if (alt.answered && presenter.open) TraceAltKeys(alt);
}

// Reads the terminal until its answers are in, at most kAnswersWaitMs; what else came is kept
// for ReadPresenterInput, or dropped at the end of the door.
void WaitForAnswers(bool keep_keys) {
  const int64_t start = HostMs();
  while (presenter.alt.asked && !presenter.alt.answered) {
    const int64_t left = kAnswersWaitMs - (HostMs() - start);
    if (left <= 0) return;
    pollfd p{presenter.fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0 || !(p.revents & POLLIN)) return;
    char chunk[kReadChunk];
    const ssize_t n = ::read(presenter.fd, chunk, sizeof chunk);
    if (n <= 0) return;
    const std::string bytes(chunk, static_cast<size_t>(n));
    if (keep_keys) presenter.alt.typed += bytes;
    WatchAnswers(bytes);
  }
}

// Gives the terminal its own setting of the Alt keys back.
void GiveBackAltKeys() {
  signal_restore.alt_length = 0;
  if (presenter.alt.set_here) WriteAll(presenter.fd, kResetMetaSendsEscape);
}

}  // namespace

bool OpenPresenter(bool draw, std::string& error) {
  ClosePresenter();
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("no terminal (/dev/tty: ") + std::strerror(errno) + ")";
    return false;
  }
  if (!::isatty(fd) || ::tcgetattr(fd, &presenter.saved) != 0) {
    ::close(fd);
    error = "/dev/tty is not a terminal";
    return false;
  }
  const char* term_name = std::getenv("TERM");
  presenter.linux_console = term_name && std::strncmp(term_name, "linux", 5) == 0;
  presenter.fd = fd;
  if (draw) {
    std::setlocale(LC_CTYPE, "");
    if (!CodesetIsUtf8()) std::setlocale(LC_CTYPE, "C.UTF-8");
    presenter.utf8 = CodesetIsUtf8();
    presenter.file = ::fdopen(fd, "r+");
    WatchWindowSize();
    presenter.screen = presenter.file ? newterm(nullptr, presenter.file, presenter.file) : nullptr;
    if (!presenter.screen) {
      StopWatchingWindowSize();
      if (presenter.file) {
        std::fclose(presenter.file);
      } else {
        ::close(fd);
      }
      presenter = PresenterState{};
      error = std::string("the terminal type '") + (term_name ? term_name : "") + "' is unknown";
      return false;
    }
    set_term(presenter.screen);
    // Until a screen has once been left with endwin, ncurses flushes its output at every cursor
    // move inside a drawing, so that one drawing reached the terminal in as many writes as it
    // has jumps. Leaving and entering once here, before anything is drawn, makes every drawing
    // one write; the terminal is on the blank full screen as before.
    endwin();
    refresh();
    // The door reads the terminal's keys itself: ncurses need not look for typed-ahead input
    // during a drawing (a poll each time), nor cut a drawing short when some waits.
    typeahead(-1);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    // No meta(): the keys are read from the descriptor in raw mode, and its smm would switch
    // xterm's eightBitInput on, which the door then could not give back.
    scrollok(stdscr, FALSE);
    SetUpColours();
    presenter.rows = LINES;
    presenter.cols = COLS;
    presenter.drawing = true;
    NoteSignalRestore(true);
  } else {
    termios raw_mode = presenter.saved;
    ::cfmakeraw(&raw_mode);
    raw_mode.c_oflag |= OPOST;  // messages written to the terminal keep their line ends
    ::tcsetattr(fd, TCSANOW, &raw_mode);
    QueryWindowSize(fd, presenter.rows, presenter.cols);
    NoteSignalRestore(false);
    std::setlocale(LC_CTYPE, "");
    presenter.utf8 = CodesetIsUtf8();
    std::setlocale(LC_CTYPE, "C");
  }
  presenter.open = true;
  return true;
}

void ClosePresenter() {
  if (!presenter.open) return;
  presenter.open = false;
  signal_restore.fd = -1;
  WaitForAnswers(false);
  if (presenter.drawing) {
    // The last screen stays readable on the terminal (closing banner, run-time error report).
    std::string text;
    int last_row = 0;
    for (int y = 1; y <= VideoState().rows; ++y)
      if (!ScreenLine(y).empty()) last_row = y;
    if (VideoState().refresh_on)
      for (int y = 1; y <= last_row; ++y) text += ScreenLine(y) + "\r\n";
    endwin();
    delscreen(presenter.screen);
    StopWatchingWindowSize();
    GiveBackAltKeys();
    ::tcsetattr(presenter.fd, TCSANOW, &presenter.saved);
    WriteAll(presenter.fd, text);
    std::fclose(presenter.file);
  } else {
    GiveBackAltKeys();
    ::tcsetattr(presenter.fd, TCSANOW, &presenter.saved);
    ::close(presenter.fd);
  }
  presenter = PresenterState{};
  painted = Painted{};
}

void RestorePresenterFromSignal() {
  const int fd = signal_restore.fd;
  if (fd < 0) return;
  signal_restore.fd = -1;
  if (signal_restore.length > 0) {
    // The sequence is short; a write the terminal cuts short is not retried in a handler.
    ssize_t written = ::write(fd, signal_restore.sequence, signal_restore.length);
    (void)written;
  }
  const auto alt_length = static_cast<size_t>(signal_restore.alt_length);
  if (alt_length > 0) {
    ssize_t written = ::write(fd, signal_restore.alt_sequence, alt_length);
    (void)written;
  }
  ::tcsetattr(fd, TCSANOW, &signal_restore.saved);
}

bool PresenterIsOpen() { return presenter.open; }
bool PresenterIsDrawing() { return presenter.open && presenter.drawing; }
int PresenterInputFd() { return presenter.open ? presenter.fd : -1; }
int TerminalRows() { return presenter.rows; }
bool Utf8Input() { return presenter.utf8; }
bool LinuxConsole() { return presenter.linux_console; }

std::string ReadPresenterInput() {
  std::string bytes;
  if (!presenter.open) return bytes;
  std::string typed_before;
  typed_before.swap(presenter.alt.typed);
  while (bytes.size() < kMostInputPerPoll) {
    pollfd p{presenter.fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
    char chunk[kReadChunk];
    ssize_t n = ::read(presenter.fd, chunk, sizeof chunk);
    if (n <= 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
  }
  WatchAnswers(bytes);
  return typed_before + bytes;
}

void AskForEscapedAlt() {
  AltKeys& alt = presenter.alt;
  // The Linux console sends Alt as ESC and the key already, and does not know the questions.
  if (!presenter.open || presenter.linux_console || alt.asked) return;
  alt.asked = true;
  SendToTerminal(kAskAltModes);
  WaitForAnswers(true);
}

bool EightBitMeta() { return SendsEightBitMeta(presenter.alt); }

void DescribeTerminalKeys(keyboard::TerminalDecoder& decoder) {
  if (!PresenterIsDrawing()) return;
  auto add = [&decoder](const char* capability, int scan) {
    char* value = tigetstr(capability);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): tigetstr's answer for a name that is no string capability
    if (value && value != reinterpret_cast<char*>(-1)) decoder.AddSequence(value, static_cast<uint8_t>(scan));
  };
  char name[8];
  for (int i = 0; i < 10; ++i) {
    std::snprintf(name, sizeof name, "kf%d", i + 1);
    add(name, keyboard::kScanF1 + i);
    // Shifted function keys are F11.. on the Linux console, F13.. on xterm and its kin.
    std::snprintf(name, sizeof name, "kf%d", i + (presenter.linux_console ? 11 : 13));
    add(name, keyboard::kScanShiftF1 + i);
    if (!presenter.linux_console) {
      std::snprintf(name, sizeof name, "kf%d", i + 25);
      add(name, keyboard::kScanCtrlF1 + i);
    }
  }
  add("kpp", keyboard::kScanPgUp);
  add("knp", keyboard::kScanPgDn);
  add("kcuu1", keyboard::kScanUp);
  add("kcud1", keyboard::kScanDown);
  add("kcub1", keyboard::kScanLeft);
  add("kcuf1", keyboard::kScanRight);
  add("khome", keyboard::kScanHome);
  add("kend", keyboard::kScanEnd);
  add("kich1", keyboard::kScanIns);
  add("kdch1", keyboard::kScanDel);
}

void PresentScreen(bool force) {
  if (!PresenterIsDrawing()) return;
  int64_t now = HostMs();
  if (!force && now - presenter.last_draw_ms < kRedrawIntervalMs) return;
  int rows = presenter.rows, cols = presenter.cols;
  const bool size_may_differ = window_size_changed != 0;
  window_size_changed = 0;
  if (size_may_differ && QueryWindowSize(presenter.fd, rows, cols) &&
      (rows != presenter.rows || cols != presenter.cols)) {
    resizeterm(rows, cols);
    presenter.rows = rows;
    presenter.cols = cols;
    force = true;
  }
  Shown now_showing = Snapshot();
  if (!force && now_showing == presenter.shown) return;
  Paint(force ? nullptr : &presenter.shown, now_showing);
  presenter.shown = std::move(now_showing);
  presenter.last_draw_ms = now;
}

void RepaintScreen() {
  if (!PresenterIsDrawing()) return;
  clearok(curscr, TRUE);
  PresentScreen(true);
}

void PresenterBell() {
  if (PresenterIsDrawing()) beep();
}

void SetPresenterNote(const std::string& text) { presenter.note = text; }

std::string ScreenText() {
  std::string text;
  for (int y = 1; y <= VideoState().rows; ++y) {
    if (VideoState().refresh_on) text += ScreenLine(y);
    text += '\n';
  }
  return text;
}

}  // namespace platform::internal
