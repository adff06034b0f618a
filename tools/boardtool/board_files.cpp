// The board's binary files as readable text and back.
#include "boardtool/board_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>

#include "comm/port.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "text/text.h"

namespace boardfiles {

namespace {

// How a field is stored: one byte for kByte and kChar, two for kWord, four signed for kLong, a
// double, or for kText a length byte followed by the characters. FormatValue and StoreValue each
// have a branch for every kind and must stay inverse to each other, since text written by one is
// read back by the other.
enum class Type { kByte, kChar, kWord, kLong, kDouble, kText };

// Limits what an "Entries" or "Entry[k]" line can make TextToBytes allocate. CompactStrings uses
// the same limit, so a table printed in the compact form can also be read back.
constexpr int kMaxStringEntries = 1000;

// A byte value that prints by its name (CommDriver = UART); the number is accepted as well.
struct EnumName {
  int value;
  const char* name;
};
using EnumNames = std::vector<EnumName>;

// A value without a name is printed as its number and read back as such: a RatioType of 9 is
// written 9. Names are compared without case, so within one list they must differ by more than
// case.
const EnumNames kCommDrivers = {{0, "none"}, {kCommDriverFossil, "FOSSIL"}, {kCommDriverUart, "UART"}};
const EnumNames kRatioTypes = {{0, "none"}, {1, "files-and-bytes"}, {2, "files"}, {3, "bytes"}, {4, "disabled"}};

// One named field of a record, or a table of them (count > 1): entry i of the table is written
// Name[first + i] and lies at offset + i * stride.
struct Field {
  // The key in the text form, matched exactly by FindField. Renaming it makes texts written
  // earlier fail as an unknown field.
  const char* name;
  size_t offset;
  Type type;
  const char* description;  // one line for the sysop, with the unit
  // Does not count the length byte, so a text takes capacity + 1 bytes in the record.
  int capacity = 0;         // texts: the most characters the field holds
  int count = 1;
  // The index written for the table's first entry; it need not be 0.
  int first = 0;
  // Bytes from one entry to the next. In the text tables below it is capacity + 1, as with 65
  // characters and a stride of 66.
  size_t stride = 0;
  bool secret = false;  // a password: printed only when asked for
  // Null for a field that is a plain number.
  const EnumNames* names = nullptr;
};

// These macros take both the key and the offset from the member itself, so the two cannot drift
// apart. The capacity of a text is typed by hand and must match the member: StoreValue clears and
// fills capacity + 1 bytes, and a number too large would reach into the next field.
#define BYTE(rec, f, d) \
  Field { #f, offsetof(rec, f), Type::kByte, d }
#define CHAR(rec, f, d) \
  Field { #f, offsetof(rec, f), Type::kChar, d }
// The values after the description are given by position (capacity, count, first, stride, secret),
// so the order of members in Field matters here and in SECRET.
#define ENUM(rec, f, n, d) \
  Field { #f, offsetof(rec, f), Type::kByte, d, 0, 1, 0, 0, false, &(n) }
#define WORD(rec, f, d) \
  Field { #f, offsetof(rec, f), Type::kWord, d }
#define LONG(rec, f, d) \
  Field { #f, offsetof(rec, f), Type::kLong, d }
#define REAL(rec, f, d) \
  Field { #f, offsetof(rec, f), Type::kDouble, d }
#define TEXT(rec, f, n, d) \
  Field { #f, offsetof(rec, f), Type::kText, d, n }
#define SECRET(rec, f, n, d) \
  Field { #f, offsetof(rec, f), Type::kText, d, n, 1, 0, 0, true }

// The order here is the order of printing. The list is built once and lives until the program
// ends, so FindField can hand out pointers into it. ProtocolNames starts one entry in: [1] lies 31
// bytes after the member's start and [19] at 31 + 18 * 31 = 589. Bytes in the skipped entry 0 are
// not lost, as they come out on Raw lines.
const std::vector<Field>& ConfigFields() {
  static const std::vector<Field> fields = {
      TEXT(BbsConfig, BoardName, 30, "name of the board"),
      TEXT(BbsConfig, SysopName, 30, "the sysop's name"),
      TEXT(BbsConfig, BoardLocation, 50, "the board's location"),
      TEXT(BbsConfig, TextDir, 60, "directory of the string tables (STRSl.n), CONFCFG.n and WORDWRAP.CFG (DOS path)"),
      TEXT(BbsConfig, NodeDir, 60, "directory of VELDOOR.n, NODE.n, users.dat, EVENTS.n and BLACKLIS.TXT (DOS path)"),
      TEXT(BbsConfig, ConfInfoDir, 60, "directory of the conference information texts (DOS path)"),
      TEXT(BbsConfig, LogDir, 60, "directory of the activity log LOGn.TXT and the capture file VELCAP.n (DOS path)"),
      BYTE(BbsConfig, CustomIrq, "IRQ line of a non-standard port (0 = a standard COM port)"),
      TEXT(BbsConfig, CustomVectorText, 3, "interrupt vector of the non-standard port (decimal text)"),
      TEXT(BbsConfig, CustomBaseText, 5, "I/O base address of the non-standard port (decimal text)"),
      ENUM(BbsConfig, CommDriver, kCommDrivers, "serial driver: FOSSIL (1), UART (2, the door's own) or none"),
      BYTE(BbsConfig, ComPort, "COM port number 1..8, wired with DOOR_COMn"),
      LONG(BbsConfig, BaudRate, "line speed in bits per second; 0 = a local node, no port at all"),
      CHAR(BbsConfig, Parity, "parity letter: 'E' even, 'O' odd, anything else none"),
      BYTE(BbsConfig, DataBits, "data bits: 7, anything else eight"),
      BYTE(BbsConfig, StopBits, "stop bits: 2, anything else one"),
      TEXT(BbsConfig, PreHangupString, 143, "sent to the caller (with two CRs) just before the door hangs up"),
      TEXT(BbsConfig, EventModemString, 255, "modem command that takes the line off hook (events with OFFHOOK)"),
      SECRET(BbsConfig, SystemPassword1, 15, "board password 1 (shown masked on a status page)"),
      SECRET(BbsConfig, SystemPassword2, 15, "board password 2 (shown masked on a status page)"),
      SECRET(BbsConfig, NewUserPassword, 15, "password for new users (shown masked)"),
      SECRET(BbsConfig, VipPassword, 15, "password for VIP users (shown masked)"),
      BYTE(BbsConfig, RingAlertLeds, "the incoming-call alert flashes border and keyboard lights (flag: 1 on, 0 off)"),
      BYTE(BbsConfig, RingAlertBeep, "the incoming-call alert beeps (flag: 1 on, 0 off)"),
      BYTE(BbsConfig, UseSxDoor, "also read the alternate drop record SXDOOR.n (flag: 1 on, 0 off)"),
      BYTE(BbsConfig, BlankerOn, "the local screen blanker is on (flag: 1 on, 0 off)"),
      WORD(BbsConfig, BlankerSeconds, "seconds without a local key before the screen blanks"),
      BYTE(BbsConfig, StatusForeground, "status line text colour 0..15"),
      BYTE(BbsConfig, StatusBackground, "status line background colour 0..7"),
      BYTE(BbsConfig, StatusAlertForeground, "text colour 0..15 of the incoming-call line"),
      BYTE(BbsConfig, MonoScreen, "the local screen is a monochrome adapter (flag: 1 on, 0 off)"),
      BYTE(BbsConfig, MapConfNumbers, "the conference number code shows the mapped number (flag: 1 on, 0 off)"),
      Field{"SysopMacros", offsetof(BbsConfig, SysopMacros), Type::kText,
            "macro text: [0]..[9] Shift-F1..F10, [10]..[19] Ctrl-F1..F10", 65, 20, 0, 66},
      // Protocol 0 means none and has no entry; the table holds protocols 1 and up.
      Field{"ProtocolNames", offsetof(BbsConfig, ProtocolNames) + 31, Type::kText,
            "name of transfer protocol [p] (the caller's Protocol)", 30, 19, 1, 31},
      Field{"LanguageDirs", offsetof(BbsConfig, LanguageDirs), Type::kText,
            "text directory of language [1]..[5] (DOS path): NOTIME, LOGOFF, chat screens", 60, 5, 1, 61},
      BYTE(BbsConfig, Lines25, "local screen 80x25 (flag: 1 on, 0 off; without it 50 rows)"),
      BYTE(BbsConfig, Lines30, "local screen copy of 80x30 (flag: 1 on, 0 off)"),
      BYTE(BbsConfig, Lines34, "local screen copy of 80x34 (flag: 1 on, 0 off)"),
      BYTE(BbsConfig, Lines43, "local screen copy of 80x43 (flag: 1 on, 0 off)"),
      BYTE(BbsConfig, Lines50, "local screen 80x50 (flag: 1 on, 0 off)"),
      BYTE(BbsConfig, Lines60, "local screen copy of 80x60 (flag: 1 on, 0 off)"),
      BYTE(BbsConfig, RingAlert, "on a local node, alert the sysop when the modem rings (flag: 1 on, 0 off)"),
  };
  return fields;
}

// Bytes of the record that no entry here covers still survive the trip through text, because
// AppendRecordText writes those that are not zero on Raw lines.
const std::vector<Field>& DoorFields() {
  static const std::vector<Field> fields = {
      TEXT(DoorRecord, UserName, 30, "the caller's name (handle)"),
      TEXT(DoorRecord, Location, 30, "the caller's location"),
      TEXT(DoorRecord, RealName, 30, "the caller's real name"),
      TEXT(DoorRecord, NetName, 30, "the caller's network name"),
      SECRET(DoorRecord, Password, 15, "the caller's password (shown masked)"),
      TEXT(DoorRecord, Phone, 30, "the caller's phone number"),
      TEXT(DoorRecord, Computer, 30, "the caller's computer type"),
      TEXT(DoorRecord, ConfAccess, 3, "the caller's conference group (names <group>.NFO and group text variants)"),
      LONG(DoorRecord, Conference, "current conference number"),
      BYTE(DoorRecord, ScreenLines, "lines per page before the page prompt"),
      BYTE(DoorRecord, RatioValue, "the caller's ratio"),
      ENUM(DoorRecord, RatioType, kRatioTypes, "ratio kind: none, files-and-bytes, files, bytes, disabled"),
      BYTE(DoorRecord, SecurityLevel, "security level 0..255"),
      LONG(DoorRecord, Calls, "number of calls"),
      LONG(DoorRecord, UploadFiles, "files uploaded"),
      LONG(DoorRecord, DownloadFiles, "files downloaded"),
      REAL(DoorRecord, UploadBytes, "bytes uploaded"),
      REAL(DoorRecord, DownloadBytes, "bytes downloaded"),
      LONG(DoorRecord, BytesUsed, "bytes already counted against ByteLimit"),
      LONG(DoorRecord, ByteLimit, "byte allowance in bytes"),
      LONG(DoorRecord, MessagesLeft, "messages written"),
      LONG(DoorRecord, MessagesRead, "messages read"),
      LONG(DoorRecord, CpsUp, "upload speed in characters per second"),
      LONG(DoorRecord, CpsDown, "download speed in characters per second"),
      TEXT(DoorRecord, LastDateOn, 44, "date of the previous call, mm-dd-yy"),
      LONG(DoorRecord, TimeLeft, "seconds the caller has, counted from TimeOn"),
      LONG(DoorRecord, NodeStatusLong2, "copied unchanged into NODE.n"),
      LONG(DoorRecord, ChatTotal, "seconds of sysop chat in total"),
      LONG(DoorRecord, ChatRecord, "seconds of the longest single chat"),
      BYTE(DoorRecord, Language, "language 1..5: selects STRSl.n and LanguageDirs"),
      BYTE(DoorRecord, Protocol, "transfer protocol: 0 none, else ProtocolNames[p]"),
      BYTE(DoorRecord, Banned, "the caller is banned (flag: 1 on, 0 off)"),
      BYTE(DoorRecord, Hidden, "the caller is hidden (flag: 1 on, 0 off)"),
      TEXT(DoorRecord, SentBy, 99, "sender text"),
      BYTE(DoorRecord, LockedOut, "the caller is locked out (flag: 1 on, 0 off)"),
      BYTE(DoorRecord, FlagF2, "second source of status flag F (flag: 1 on, 0 off)"),
      BYTE(DoorRecord, ShowInWho, "shown in the who's-on list (flag: 1 on, 0 off)"),
      TEXT(DoorRecord, TimeOn, 8, "time of day hh:mm:ss from which TimeLeft counts down (boardtool call sets it)"),
      TEXT(DoorRecord, OnlineBaud, 6, "connect speed text"),
      TEXT(DoorRecord, BaudString, 41, "connect string"),
      BYTE(DoorRecord, ChattedFlag, "set when a line chat starts (flag: 1 on, 0 off)"),
      BYTE(DoorRecord, CarrierDropFlag, "set when carrier is lost (flag: 1 on, 0 off)"),
      BYTE(DoorRecord, FlagS, "status flag S (flag: 1 on, 0 off)"),
      BYTE(DoorRecord, FlagC, "status flag C (flag: 1 on, 0 off)"),
      BYTE(DoorRecord, StatusLineShown, "the sysop's status line is shown (flag: 1 on, 0 off)"),
      BYTE(DoorRecord, CaptureOn, "the call is captured to VELCAP.n (flag: 1 on, 0 off)"),
      BYTE(DoorRecord, FlagF, "status flag F (flag: 1 on, 0 off)"),
      BYTE(DoorRecord, ChatRequested, "the caller has paged the sysop (flag: 1 on, 0 off)"),
      TEXT(DoorRecord, Emulation, 3, "ANS = an ANSI terminal, anything else plain ASCII"),
      BYTE(DoorRecord, LocalMode, "the call is local, no remote side (flag: 1 on, 0 off)"),
      LONG(DoorRecord, NodeStatusLong1, "copied unchanged into NODE.n"),
      BYTE(DoorRecord, NodeNumber, "node number as the board wrote it (names LOGn.TXT, VELCAP.n, EVENTS.n)"),
      BYTE(DoorRecord, NodeStatusByte, "copied unchanged into NODE.n"),
  };
  return fields;
}

const std::vector<Field>& UserFields() {
  static const std::vector<Field> fields = {
      TEXT(UserRecord, UserName, 30, "the user's name"),
      LONG(UserRecord, ChatTotal, "seconds of sysop chat in total"),
      LONG(UserRecord, ChatRecord, "seconds of the user's longest single chat"),
  };
  return fields;
}

const std::vector<Field>& NodeFields() {
  static const std::vector<Field> fields = {
      TEXT(NodeStatusRecord, NodeUserName, 30, "the caller's name"),
      TEXT(NodeStatusRecord, NodeLocation, 30, "the caller's location"),
      LONG(NodeStatusRecord, NodeLong1, "the drop record's NodeStatusLong1"),
      LONG(NodeStatusRecord, NodeBaudRate, "line speed in bits per second (0 local)"),
      BYTE(NodeStatusRecord, NodeShowInWho, "shown in the who's-on list (flag: 1 on, 0 off)"),
      BYTE(NodeStatusRecord, NodeActivity, "activity code: 17 in a sysop chat, 0 the door closed"),
      TEXT(NodeStatusRecord, NodeText, 20, "activity text"),
      LONG(NodeStatusRecord, NodeTimeLeft, "seconds the caller had left"),
      LONG(NodeStatusRecord, NodeLong2, "the drop record's NodeStatusLong2"),
      LONG(NodeStatusRecord, NodeConference, "conference number"),
      BYTE(NodeStatusRecord, NodeByte, "the drop record's NodeStatusByte"),
  };
  return fields;
}

// The compact form of a string table uses element 0 of this list directly, so the text must stay
// the first field.
const std::vector<Field>& StringFields() {
  static const std::vector<Field> fields = {
      Field{"Text", 0, Type::kText, "the text with its colour and information codes", 255}};
  return fields;
}

#undef BYTE
#undef CHAR
#undef ENUM
#undef WORD
#undef LONG
#undef REAL
#undef TEXT
#undef SECRET

const std::vector<Field>& FieldsOf(FileKind kind) {
  switch (kind) {
    case FileKind::kConfig:
      return ConfigFields();
    case FileKind::kDoor:
      return DoorFields();
    case FileKind::kUsers:
      return UserFields();
    case FileKind::kNode:
      return NodeFields();
    case FileKind::kStrings:
      return StringFields();
  }
  // Reached only with a value outside the enum, since each kind returns above.
  return ConfigFields();
}

// The name inside the brackets of a section line. TextToBytes compares it without case and takes
// [record] for every kind as well.
const char* SectionOf(FileKind kind) {
  switch (kind) {
    case FileKind::kUsers:
      return "user";
    case FileKind::kStrings:
      return "string";
    default:
      return "record";
  }
}

// These kinds need no section line in the text, and their files must be exactly one record long;
// the others hold any number of records, including none.
bool SingleRecord(FileKind kind) {
  return kind == FileKind::kConfig || kind == FileKind::kDoor || kind == FileKind::kNode;
}

std::string Upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char above 0x7F can be.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Carriage returns count as blanks, so text with CRLF line ends reads the same.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Text values: bytes that would not survive as plain text are written {HH}.
std::string EscapeText(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    // TextToBytes trims values, so a blank at either end would be lost if written as it is. Blanks
    // inside a text stay readable.
    bool edge_space = c == ' ' && (i == 0 || i + 1 == raw.size());
    // An opening brace is escaped so that stored text such as {41} is not taken for an escape when
    // read back. For example, a text of blank, H, i, { becomes {20}Hi{7B}.
    if (c < 0x20 || c >= 0x7F || c == '{' || edge_space) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "{%02X}", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) { return HexDigitValue(static_cast<uint8_t>(c)); }

// The length of the UTF-8 sequence at text[i] and its code point; 0 when the bytes there are
// no well-formed UTF-8 (a stray byte, an overlong form, a surrogate, past U+10FFFF).
size_t DecodeUtf8(const std::string& text, size_t i, char32_t& code) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (lead >= 0xF8 || length == 0 || i + length > text.size()) return 0;
  code = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// A text value as the sysop writes it (UTF-8, as print shows texts) to the field's code page
// 437 bytes: {HH} is the byte HH, every other character the code page 437 byte that shows its
// glyph. False with why set for a character code page 437 lacks or bytes that are no UTF-8.
bool UnescapeText(const std::string& text, std::string& out, std::string& why) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '{' && i + 3 < text.size() && text[i + 3] == '}' && HexDigit(text[i + 1]) >= 0 &&
        HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 3;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      char32_t code = 0;
      const size_t length = DecodeUtf8(text, i, code);
      if (length == 0) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X", c);
        why = std::string("byte ") + hex + " is no UTF-8 text (write a code page 437 byte as {HH})";
        return false;
      }
      const int b = platform::cp437::FromUnicode(code);
      if (b < 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code));
        why = std::string("the character ") + text.substr(i, length) + " (" + hex + ") is not in code page 437";
        return false;
      }
      out += static_cast<char>(b);
      i += length - 1;
    }
  }
  return true;
}

// Takes a decimal number, 0x hex or one quoted character, and the whole text must be used. A
// quoted '5' is the character code 53, not 5. value may be changed even when the result is false,
// so callers use it only after true.
bool ParseInteger(const std::string& text, long long low, long long high, long long& value) {
  if (text.size() == 3 && text[0] == '\'' && text[2] == '\'') {
    value = static_cast<unsigned char>(text[1]);
    return value >= low && value <= high;
  }
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  // The base is chosen here rather than left to strtoll, which would read a leading zero as octal:
  // 010 is ten.
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  value = std::strtoll(text.c_str(), &end, hex ? 16 : 10);
  // errno catches numbers too large for a long long, and the test of *end catches trailing
  // characters such as the x in 12x.
  if (errno != 0 || end == nullptr || *end != '\0') return false;
  return value >= low && value <= high;
}

// Copies byte by byte because a field may lie at any offset, for instance right after a text of
// odd size, where reading through a typed pointer could be misaligned. The byte order is that of
// the host.
template <typename T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T>
void Store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Whatever this prints StoreValue must accept and turn back into the same value; NamedOnly relies
// on it to find the bytes that the named fields do not carry.
std::string FormatValue(const Field& f, const uint8_t* p) {
  char buf[64];
  switch (f.type) {
    case Type::kByte:
      if (f.names)
        for (const EnumName& n : *f.names)
          if (n.value == p[0]) return n.name;
      return std::to_string(p[0]);
    case Type::kChar:
      // Quotes are used only for visible ASCII characters. A blank is printed as 32 and the quote
      // itself as 39, and both numbers read back.
      if (p[0] > ' ' && p[0] < 0x7F && p[0] != '\'') return std::string("'") + static_cast<char>(p[0]) + "'";
      return std::to_string(p[0]);
    case Type::kWord:
      return std::to_string(Load<uint16_t>(p));
    case Type::kLong:
      return std::to_string(Load<int32_t>(p));
    case Type::kDouble:
      // Seventeen significant digits are enough to restore a finite double exactly.
      std::snprintf(buf, sizeof buf, "%.17g", Load<double>(p));
      return buf;
    case Type::kText: {
      // A length byte above the capacity is cut so that the text stays inside its field: 200 in a
      // field of 30 prints 30 characters. The odd length byte itself then shows up on a Raw line.
      int n = std::min<int>(p[0], f.capacity);
      return EscapeText(std::string(reinterpret_cast<const char*>(p + 1), static_cast<size_t>(n)));
    }
  }
  return "";
}

// What a byte field takes: one of its names, if it has any, or a number.
std::string ByteExpected(const Field& f) {
  std::string expected;
  if (f.names) {
    expected = "one of";
    for (const EnumName& n : *f.names) expected += std::string(" ") + n.name;
    expected += " or ";
  }
  return expected + "a byte (0..255) expected";
}

// A byte by one of the field's names, in any letter case, or by its number.
bool StoreByte(const Field& f, const std::string& value, uint8_t* p, std::string& error) {
  if (f.names) {
    for (const EnumName& n : *f.names) {
      if (Upper(value) == Upper(n.name)) {
        p[0] = static_cast<uint8_t>(n.value);
        return true;
      }
    }
  }
  long long v = 0;
  if (!ParseInteger(value, 0, 255, v)) return error = ByteExpected(f), false;
  p[0] = static_cast<uint8_t>(v);
  return true;
}

// A whole number in the range of the field's type T.
template <typename T>
bool StoreWhole(const std::string& value, const char* expected, uint8_t* p, std::string& error) {
  long long v = 0;
  if (!ParseInteger(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), v))
    return error = expected, false;
  Store<T>(p, static_cast<T>(v));
  return true;
}

bool StoreReal(const std::string& value, uint8_t* p, std::string& error) {
  // Tiny (denormal) values read back exactly although strtod calls them out of range.
  char* end = nullptr;
  double d = std::strtod(value.c_str(), &end);
  if (value.empty() || *end != '\0') return error = "a number expected", false;
  Store<double>(p, d);
  return true;
}

// A text as its length byte and its characters, the rest of the field zero.
bool StoreText(const Field& f, const std::string& value, uint8_t* p, std::string& error) {
  std::string raw;
  if (!UnescapeText(value, raw, error)) return false;
  if (raw.size() > static_cast<size_t>(f.capacity))
    return error = "text longer than " + std::to_string(f.capacity) + " characters", false;
  std::memset(p, 0, static_cast<size_t>(f.capacity) + 1);
  p[0] = static_cast<uint8_t>(raw.size());
  // NOLINTNEXTLINE(bugprone-not-null-terminated-result): a length-prefixed field, zero-filled above
  std::memcpy(p + 1, raw.data(), raw.size());
  return true;
}

bool StoreValue(const Field& f, const std::string& value, uint8_t* p, std::string& error) {
  switch (f.type) {
    case Type::kByte:
    case Type::kChar:
      return StoreByte(f, value, p, error);
    case Type::kWord:
      return StoreWhole<uint16_t>(value, "a word (0..65535) expected", p, error);
    case Type::kLong:
      return StoreWhole<int32_t>(value, "a 32-bit number expected", p, error);
    case Type::kDouble:
      return StoreReal(value, p, error);
    case Type::kText:
      return StoreText(f, value, p, error);
  }
  return false;
}

// The one-line description of a field, with the room of a text.
std::string Description(const Field& f) {
  // A table shows empty brackets after its name, for example "LanguageDirs[]: ...; text of up to
  // 60 characters".
  std::string d = std::string(f.name) + (f.count > 1 ? "[]" : "") + ": " + f.description;
  if (f.type == Type::kText) d += "; text of up to " + std::to_string(f.capacity) + " characters";
  if (f.type == Type::kDouble) d += "; any number";
  return d;
}

// Case-insensitive edit distance, for the nearest known name of a misspelt field.
size_t Distance(const std::string& a, const std::string& b) {
  // One row of the usual edit-distance table is enough: after round i, row[j] is the number of
  // edits between the first i letters of a and the first j of b. "baudrat" against "BaudRate"
  // gives 1, for the added e.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saved before the line below overwrites it, because the next column needs it as its
      // diagonal.
      const size_t above = row[j];
      const bool same = std::toupper(static_cast<unsigned char>(a[i - 1])) ==
                        std::toupper(static_cast<unsigned char>(b[j - 1]));
      // The cheapest of dropping a letter of a, adding one of b, or replacing one by the other,
      // which costs nothing when they are equal apart from case.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// "unknown field X", with the nearest known name when one is close enough to be meant.
std::string UnknownField(FileKind kind, const std::string& key) {
  // The index is cut off so that it does not count as spelling mistakes.
  std::string name = key.substr(0, key.find('['));
  const Field* best = nullptr;
  size_t best_distance = 0;
  for (const Field& f : FieldsOf(kind)) {
    const size_t d = Distance(name, f.name);
    // The strict comparison keeps the first field in table order when several are equally close.
    if (!best || d < best_distance) best = &f, best_distance = d;
  }
  std::string message = "unknown field " + key;
  // The name is right but the index is absent or out of range, so the answer gives the range:
  // LanguageDirs[9] is told that the table runs from [1] to [5].
  if (best && best->count > 1 && name == best->name) {
    message += " (" + std::string(best->name) + " is a table: " + best->name + "[" + std::to_string(best->first) +
               "] to [" + std::to_string(best->first + best->count - 1) + "])";
  } else if (best && best_distance <= std::max<size_t>(3, std::strlen(best->name) / 3)) {
    // A suggestion needs a distance of at most 3, or a third of the name's length if that is more:
    // 3 for BaudRate, 7 for the 21 letters of StatusAlertForeground. A single field wrongly given
    // an index has distance 0 and is suggested without it.
    std::string suggestion = best->name;
    if (best->count > 1) suggestion += "[" + std::to_string(best->first) + "]";
    message += " (did you mean " + suggestion + "?)";
  }
  return message;
}

// Finds the field a "Name" or "Name[i]" key stands for; sets offset to the entry's place.
bool FindField(FileKind kind, const std::string& key, const Field*& field, size_t& offset) {
  std::string name = key;
  int index = 0;
  bool indexed = false;
  size_t open = key.find('[');
  if (open != std::string::npos) {
    // With a closing bracket as the last character, after the opening one, the length taken below
    // cannot go under zero.
    if (key.back() != ']') return false;
    name = key.substr(0, open);
    long long v = 0;
    if (!ParseInteger(key.substr(open + 1, key.size() - open - 2), 0, 1000, v)) return false;
    index = static_cast<int>(v);
    indexed = true;
  }
  for (const Field& f : FieldsOf(kind)) {
    // The comparison respects case; a key that differs only in case fails here and gets the right
    // spelling from UnknownField.
    if (name != f.name) continue;
    if (f.count > 1) {
      // A table needs an index within its own numbering, and a single field must have none;
      // neither is silently corrected.
      if (!indexed || index < f.first || index >= f.first + f.count) return false;
      // For LanguageDirs[2], with first 1 and stride 61, the entry lies 61 bytes after the table's
      // start.
      offset = f.offset + static_cast<size_t>(index - f.first) * f.stride;
    } else {
      if (indexed) return false;
      offset = f.offset;
    }
    field = &f;
    return true;
  }
  return false;
}

// The record as its named fields alone would make it, to find the bytes that need Raw lines.
// Hidden passwords are taken as they are, so that no Raw line gives them away either.
void NamedOnly(FileKind kind, const uint8_t* record, Secrets secrets, std::vector<uint8_t>& out) {
  out.assign(RecordBytes(kind), 0);
  for (const Field& f : FieldsOf(kind)) {
    if (f.secret && secrets == Secrets::kHidden) {
      // Copies the length byte and the full capacity, so bytes after the end of the password also
      // compare equal. One copy is enough because the secret fields are all single, not tables.
      std::memcpy(out.data() + f.offset, record + f.offset, static_cast<size_t>(f.capacity) + 1);
      continue;
    }
    for (int i = 0; i < f.count; ++i) {
      size_t at = f.offset + static_cast<size_t>(i) * f.stride;
      std::string error;
      // Prints the value and reads it back, just as a trip through the text form would. The error
      // is ignored: a refused value leaves zeros in out, and the difference then comes out on a
      // Raw line.
      StoreValue(f, FormatValue(f, record + at), out.data() + at, error);
    }
  }
}

void AppendRecordText(FileKind kind, const uint8_t* record, Secrets secrets, bool describe, std::string& text) {
  for (const Field& f : FieldsOf(kind)) {
    if (describe) text += "# " + Description(f) + "\n";
    if (f.secret && secrets == Secrets::kHidden) {
      const int length = std::min<int>(record[f.offset], f.capacity);
      // Written as a comment, which TextToBytes skips, so a record made from this text has the
      // field empty.
      text += std::string("# ") + f.name + " = (hidden, " + std::to_string(length) +
              " characters; print --show-passwords shows it)\n";
      continue;
    }
    for (int i = 0; i < f.count; ++i) {
      size_t at = f.offset + static_cast<size_t>(i) * f.stride;
      std::string value = FormatValue(f, record + at);
      // Tables print only their filled entries; single fields always, for the sysop to see.
      if (f.count > 1 && value.empty()) continue;
      std::string key = f.name;
      // The printed index starts at first, so FindField can turn it back into the same place even
      // when empty entries before it were left out.
      if (f.count > 1) key += "[" + std::to_string(f.first + i) + "]";
      text += key + " = " + value + "\n";
    }
  }
  // The Raw lines come after the named fields because TextToBytes applies lines in order: a text
  // field written later would clear the bytes that a Raw line had set.
  std::vector<uint8_t> named;
  NamedOnly(kind, record, secrets, named);
  size_t size = RecordBytes(kind);
  for (size_t i = 0; i < size;) {
    if (named[i] == record[i]) {
      ++i;
      continue;
    }
    // One Raw line per run of differing bytes; short equal gaps join the run.
    size_t end = i;
    // last is the newest differing byte, and the search stops once it is more than 8 bytes behind.
    // Differences at 10 and 18 share the line Raw[10], while 10 and 19 give two lines.
    size_t last = i;
    while (end < size && end - last <= 8) {
      if (named[end] != record[end]) last = end;
      ++end;
    }
    std::string line = "Raw[" + std::to_string(i) + "] =";
    // Stops at last rather than end, so the equal bytes looked at after the final difference are
    // not written.
    for (size_t k = i; k <= last; ++k) {
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02X", record[k]);
      line += hex;
    }
    text += line + "\n";
    i = last + 1;
  }
}

bool ApplyRaw(FileKind kind, const std::string& key, const std::string& value, uint8_t* record, std::string& error) {
  long long offset = 0;
  // Cuts the number out of the brackets: Raw[12] has 7 characters, so 2 are taken from position 4.
  // The caller has already checked the opening "Raw[" and the closing bracket.
  if (!ParseInteger(key.substr(4, key.size() - 5), 0, static_cast<long long>(RecordBytes(kind)) - 1, offset))
    return error = "Raw offset outside the record", false;
  std::istringstream in(value);
  std::string byte;
  size_t at = static_cast<size_t>(offset);
  while (in >> byte) {
    if (byte.size() != 2 || HexDigit(byte[0]) < 0 || HexDigit(byte[1]) < 0)
      return error = "Raw bytes are two hex digits each", false;
    // Tested before each byte is stored, since a valid start says nothing about how many bytes
    // follow. Bytes stored before an error do no harm, because TextToBytes then drops all its
    // records.
    if (at >= RecordBytes(kind)) return error = "Raw bytes run past the end of the record", false;
    record[at++] = static_cast<uint8_t>(HexDigit(byte[0]) * 16 + HexDigit(byte[1]));
  }
  return true;
}

// True when every entry of a string table is a plain text with zero bytes after it, so that
// the compact "Entry[k] = text" form holds the whole file.
bool CompactStrings(const std::string& bytes) {
  // Longer tables use one [string] section per entry, which has no such limit. bytes must already
  // be whole records, as BytesToText has checked.
  if (bytes.size() / kStringRecordBytes > static_cast<size_t>(kMaxStringEntries)) return false;
  for (size_t at = 0; at < bytes.size(); at += kStringRecordBytes) {
    // Any other byte after the text would be lost, as the compact form has no Raw lines; one such
    // byte anywhere sends the whole table to the section form.
    size_t length = static_cast<uint8_t>(bytes[at]);
    for (size_t k = at + 1 + length; k < at + kStringRecordBytes; ++k)
      if (bytes[k] != '\0') return false;
  }
  return true;
}

}  // namespace

// Looks only at the name and never opens the file. Both kinds of slash end the directory part,
// case is ignored, and kind is left alone when the result is false.
bool KindFromName(const std::string& name, FileKind& kind) {
  std::string base = name;
  size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  std::string up = Upper(base);
  // The prefix must be followed by at least one character, and digits only: NODE.12 fits, NODE.
  // and NODE.1A do not.
  auto has_node = [&](const std::string& prefix) {
    if (up.rfind(prefix, 0) != 0 || up.size() == prefix.size()) return false;
    return std::all_of(up.begin() + static_cast<long>(prefix.size()), up.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  };
  // The bare words let a caller name a kind directly, without a node number.
  if (up == "CONFIG") return kind = FileKind::kConfig, true;
  if (up == "DOOR") return kind = FileKind::kDoor, true;
  if (up == "USERS" || up == "USERS.DAT") return kind = FileKind::kUsers, true;
  if (up == "NODE") return kind = FileKind::kNode, true;
  if (up == "STRINGS") return kind = FileKind::kStrings, true;
  if (has_node("CONFIG.")) return kind = FileKind::kConfig, true;
  if (has_node("VELDOOR.") || has_node("SXDOOR.")) return kind = FileKind::kDoor, true;
  if (has_node("NODE.")) return kind = FileKind::kNode, true;
  if (up.rfind("STRS", 0) == 0) {
    size_t dot = up.find('.');
    // Digits are needed on both sides of the dot: STRS2.14 has its dot at position 5 and fits,
    // STRS.14 has it at 4 and does not.
    if (dot != std::string::npos && dot > 4 &&
        std::all_of(up.begin() + 4, up.begin() + static_cast<long>(dot),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
        has_node(up.substr(0, dot + 1)))
      return kind = FileKind::kStrings, true;
  }
  return false;
}

// The size of the structure is the size of the record in the file, so any change to a structure
// also changes which files BytesToText accepts.
size_t RecordBytes(FileKind kind) {
  switch (kind) {
    case FileKind::kConfig:
      return sizeof(BbsConfig);
    case FileKind::kDoor:
      return sizeof(DoorRecord);
    case FileKind::kUsers:
      return sizeof(UserRecord);
    case FileKind::kNode:
      return sizeof(NodeStatusRecord);
    case FileKind::kStrings:
      return kStringRecordBytes;
  }
  return 0;
}

namespace {

// Reads the text form of a board file, line by line, into its records.
class RecordReader {
 public:
  RecordReader(FileKind kind, std::string& error) : kind_(kind), size_(RecordBytes(kind)), error_(error) {
    // A file of one record has it from the start; the others begin one at each section line.
    if (SingleRecord(kind)) records_.emplace_back(size_, 0);
  }

  bool Read(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      ++number_;
      if (!Line(line)) return false;
    }
    if (!anything_) {
      number_ = std::max(number_, 1);
      return Fail(std::string("the text is empty (no field and no [") + SectionOf(kind_) + "]); nothing is written");
    }
    return true;
  }

  std::string Bytes() const {
    std::string bytes;
    for (const auto& r : records_) bytes.append(reinterpret_cast<const char*>(r.data()), r.size());
    return bytes;
  }

 private:
  bool Line(const std::string& line) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#') return true;
    anything_ = true;
    if (t.front() == '[' && t.back() == ']') return Section(t);
    size_t eq = line.find('=');
    if (eq == std::string::npos) return Fail("expected Field = value");
    std::string key = Trim(line.substr(0, eq));
    // Spaces around a value are layout; a text that begins or ends in one writes it {20}.
    std::string value = Trim(line.substr(eq + 1));
    if (kind_ == FileKind::kStrings && (key == "Entries" || key.rfind("Entry[", 0) == 0)) return Entry(key, value);
    if (records_.empty()) return Fail(std::string("a field before the first [") + SectionOf(kind_) + "]");
    if (key.rfind("Raw[", 0) == 0 && key.back() == ']') return Raw(key, value);
    return Named(key, value);
  }

  bool Section(const std::string& t) {
    std::string section = Upper(t.substr(1, t.size() - 2));
    if (section != Upper(SectionOf(kind_)) && section != "RECORD")
      return Fail("unknown section " + t + " (expected [" + SectionOf(kind_) + "])");
    // A file of one record may open with a section line, but holds no second record.
    if (SingleRecord(kind_)) return ++single_sections_ > 1 ? Fail("this file holds one record only") : true;
    records_.emplace_back(size_, 0);
    given_.clear();
    return true;
  }

  // The compact form of a string table: "Entries = N" and "Entry[k] = text".
  bool Entry(const std::string& key, const std::string& value) {
    long long n = 0;
    bool whole_table = key == "Entries";
    std::string number_text = whole_table ? value : key.substr(6, key.size() - 7);
    if (!whole_table && key.back() != ']') return Fail("expected Entry[k]");
    if (!ParseInteger(number_text, whole_table ? 0 : 1, kMaxStringEntries, n))
      return Fail(key + ": a number from 1 to " + std::to_string(kMaxStringEntries) + " expected");
    if (!Once(key, whole_table ? key : "Entry[" + std::to_string(n) + "]")) return false;
    while (records_.size() < static_cast<size_t>(n)) records_.emplace_back(size_, 0);
    if (whole_table) return true;
    std::string why;
    if (!StoreValue(StringFields()[0], value, records_[static_cast<size_t>(n - 1)].data(), why))
      return Fail(key + ": " + why);
    return true;
  }

  // Raw bytes are written before the check that their line is the first of its key, so that a
  // line with both faults names the bytes.
  bool Raw(const std::string& key, const std::string& value) {
    std::string why;
    if (!ApplyRaw(kind_, key, value, records_.back().data(), why)) return Fail(why);
    return Once(key, key);
  }

  bool Named(const std::string& key, const std::string& value) {
    const Field* field = nullptr;
    size_t offset = 0;
    if (!FindField(kind_, key, field, offset)) return Fail(UnknownField(kind_, key));
    // Keyed by the place, so that SysopMacros[1] and SysopMacros[01] are one field.
    if (!Once(key, "@" + std::to_string(offset))) return false;
    std::string why;
    if (!StoreValue(*field, value, records_.back().data() + offset, why)) return Fail(key + ": " + why);
    return true;
  }

  // Each field once in a record; false with the line that gave it first.
  bool Once(const std::string& key, const std::string& what) {
    auto [at, fresh] = given_.emplace(what, number_);
    if (fresh) return true;
    return Fail(key + " given twice (first on line " + std::to_string(at->second) + ")");
  }

  bool Fail(const std::string& why) {
    error_ = "line " + std::to_string(number_) + ": " + why;
    return false;
  }

  const FileKind kind_;
  const size_t size_;
  std::string& error_;
  std::vector<std::vector<uint8_t>> records_;
  std::map<std::string, int> given_;  // by the field's key, the line that gave it in this record
  int number_ = 0;                    // the line being read
  int single_sections_ = 0;
  bool anything_ = false;  // a field or a section line: an empty text writes nothing
};

}  // namespace

bool TextToBytes(FileKind kind, const std::string& text, std::string& bytes, std::string& error) {
  RecordReader reader(kind, error);
  if (!reader.Read(text)) return false;
  bytes = reader.Bytes();
  return true;
}

bool BytesToText(FileKind kind, const std::string& bytes, std::string& text, std::string& error, Secrets secrets,
                 Descriptions descriptions) {
  const size_t size = RecordBytes(kind);
  // Kinds with several records accept an empty file as no records at all; a single-record file
  // must match the size to the byte.
  if (SingleRecord(kind) ? bytes.size() != size : bytes.size() % size != 0) {
    error = "the file holds " + std::to_string(bytes.size()) + " bytes, not " +
            (SingleRecord(kind) ? "one record of " : "whole records of ") + std::to_string(size);
    return false;
  }
  const bool describe = descriptions == Descriptions::kShown;
  text.clear();
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
  if (kind == FileKind::kStrings && CompactStrings(bytes)) {
    if (describe)
      text +=
          "# Entries: the number of texts in the table (the door uses entries 1 to 200)\n"
          "# Entry[k]: text k with its colour and information codes; text of up to 255 characters\n";
    // Gives the full count first because empty entries are not printed: without it a table of
    // three whose last text is empty would come back with two.
    text += "Entries = " + std::to_string(bytes.size() / size) + "\n";
    for (size_t at = 0; at < bytes.size(); at += size) {
      std::string value = FormatValue(StringFields()[0], p + at);
      if (!value.empty()) text += "Entry[" + std::to_string(at / size + 1) + "] = " + value + "\n";
    }
    return true;
  }
  // A file of several records describes its fields once, at the top.
  if (describe && !SingleRecord(kind) && !bytes.empty()) {
    text += std::string("# Each ") + SectionOf(kind) + " record holds:\n";
    for (const Field& f : FieldsOf(kind)) text += "# " + Description(f) + "\n";
    text += "\n";
  }
  for (size_t at = 0; at < bytes.size(); at += size) {
    if (!SingleRecord(kind)) {
      if (at) text += "\n";
      if (kind == FileKind::kStrings) text += "# entry " + std::to_string(at / size + 1) + "\n";
      text += std::string("[") + SectionOf(kind) + "]\n";
    }
    // Files of several records had their fields described at the top, so descriptions go beside
    // the fields only for a single record.
    AppendRecordText(kind, p + at, secrets, describe && SingleRecord(kind), text);
  }
  return true;
}

std::string ConfigText(const BbsConfig& config) {
  std::string text;
  // The same string serves as result and as error. That works because error is written only when
  // the size check fails, which bytes of exactly one record pass.
  BytesToText(FileKind::kConfig, RecordBytesOf(config), text, text);
  return text;
}

std::string DoorText(const DoorRecord& door) {
  std::string text;
  BytesToText(FileKind::kDoor, RecordBytesOf(door), text, text);
  return text;
}

std::string NodeText(const NodeStatusRecord& node) {
  std::string text;
  BytesToText(FileKind::kNode, RecordBytesOf(node), text, text);
  return text;
}

UserRecord MakeUser(const std::string& name, int32_t chat_total_seconds, int32_t chat_record_seconds) {
  UserRecord u{};
  u.UserName = PString(name);
  u.ChatTotal = chat_total_seconds;
  u.ChatRecord = chat_record_seconds;
  return u;
}

// The records follow each other in the order given, with no header or count, so no users make an
// empty file.
std::string UsersBytes(const std::vector<UserRecord>& users) {
  std::string bytes;
  for (const UserRecord& u : users) bytes += RecordBytesOf(u);
  return bytes;
}

std::string StringsBytes(const std::vector<std::string>& entries) {
  std::string bytes;
  for (const std::string& e : entries) {
    std::string record(kStringRecordBytes, '\0');
    // The length has to fit its single byte, so a longer text is cut to 255 bytes.
    size_t n = std::min<size_t>(e.size(), 255);
    record[0] = static_cast<char>(n);
    // Replaces n bytes by n others, so the record keeps its size: "Hi" gives the bytes 2, H, i and
    // then zeros, the shape that CompactStrings accepts.
    record.replace(1, n, e.substr(0, n));
    bytes += record;
  }
  return bytes;
}

bool WriteHostFile(const std::string& path, const std::string& bytes, std::string& error) {
  return platform::WriteHostFileWhole(path, bytes.data(), bytes.size(), error) == 0;
}

// If the file cannot be opened, bytes keeps its old contents; after a read error it holds what was
// read so far, so it counts only when the result is true.
bool ReadHostFile(const std::string& path, std::string& bytes, std::string& error) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  bytes.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = path + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    // Only a read of zero bytes is the end of the file; a short read just means another round.
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

}  // namespace boardfiles
