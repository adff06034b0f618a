// The console socket's protocol, shared by the door and its viewers (boardtool attach).
//
// Every message is a frame: one type byte, the payload's length as four bytes (little-endian),
// then the payload. Door to viewer: a hello (version, rows, columns), then whole-screen
// snapshots whenever the screen changed, bells, keyboard notices, status answers and, before
// the door closes a connection, an error text. Viewer to door: PC key codes (an ASCII byte, or
// 0 and a scan code), a request for the keyboard, a status request. Anything else closes that
// viewer's connection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::console_protocol {

constexpr uint8_t kVersion = 1;
constexpr char kMagic[] = "YKCON";  // opens the hello's payload
constexpr size_t kHeaderBytes = 5;
// No frame either way is longer: a 50-row snapshot and its fields fit well inside.
constexpr uint32_t kLongestPayload = 16384;
constexpr uint32_t kLongestViewerPayload = 256;

enum Type : uint8_t {
  // door -> viewer
  kHello = 'H',     // "YKCON", version, rows, columns
  kSnapshot = 'S',  // see Snapshot below
  kBell = 'B',      // no payload
  kKeyboard = 'K',  // 1: this viewer holds the keyboard, 0: it does not
  kStatus = 'T',    // text lines "viewer UID NAME keyboard|watching"
  kError = 'E',     // text; the door closes the connection after it
  // viewer -> door
  kKeys = 'k',       // PC key codes
  kTake = 't',       // this viewer wants the keyboard
  kStatusAsk = 's',  // asks for a status answer
};

// A snapshot's fixed fields, then rows * 80 cells of character and attribute.
struct Snapshot {
  uint16_t mode = 3;
  uint8_t rows = 25;
  uint8_t cursor_x = 1, cursor_y = 1;
  uint16_t cursor_shape = 0x0607;
  uint8_t blink = 1;
  uint8_t border = 0;
  uint8_t refresh = 1;
  uint8_t window_top = 1;
  std::string cells;  // rows * 80 * 2 bytes
};
constexpr size_t kSnapshotFixedBytes = 11;

inline void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline uint32_t GetU32(const char* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(p[i]);
  return v;
}

inline std::string Frame(Type type, std::string_view payload = {}) {
  std::string out(1, static_cast<char>(type));
  PutU32(out, static_cast<uint32_t>(payload.size()));
  out.append(payload);
  return out;
}

inline std::string EncodeSnapshot(const Snapshot& s) {
  std::string p;
  p += static_cast<char>(s.mode & 0xFF);
  p += static_cast<char>(s.mode >> 8);
  p += static_cast<char>(s.rows);
  p += static_cast<char>(s.cursor_x);
  p += static_cast<char>(s.cursor_y);
  p += static_cast<char>(s.cursor_shape & 0xFF);
  p += static_cast<char>(s.cursor_shape >> 8);
  p += static_cast<char>(s.blink);
  p += static_cast<char>(s.border);
  p += static_cast<char>(s.refresh);
  p += static_cast<char>(s.window_top);
  p += s.cells;
  return Frame(kSnapshot, p);
}

// False when the payload is no well-formed snapshot (wrong size, rows other than 25 or 50).
inline bool DecodeSnapshot(std::string_view p, Snapshot& s) {
  if (p.size() < kSnapshotFixedBytes) return false;
  auto b = [&p](size_t i) { return static_cast<uint8_t>(p[i]); };
  s.mode = static_cast<uint16_t>(b(0) | (b(1) << 8));
  s.rows = b(2);
  s.cursor_x = b(3);
  s.cursor_y = b(4);
  s.cursor_shape = static_cast<uint16_t>(b(5) | (b(6) << 8));
  s.blink = b(7);
  s.border = b(8);
  s.refresh = b(9);
  s.window_top = b(10);
  if (s.rows != 25 && s.rows != 50) return false;
  if (p.size() != kSnapshotFixedBytes + static_cast<size_t>(s.rows) * 80 * 2) return false;
  s.cells.assign(p.substr(kSnapshotFixedBytes));
  return true;
}

// Splits whole frames off the front of buffer. Returns 1 with a frame, 0 when more bytes are
// needed, -1 when the frame is longer than longest.
inline int TakeFrame(std::string& buffer, uint32_t longest, uint8_t& type, std::string& payload) {
  if (buffer.size() < kHeaderBytes) return 0;
  const uint32_t length = GetU32(buffer.data() + 1);
  if (length > longest) return -1;
  if (buffer.size() < kHeaderBytes + length) return 0;
  type = static_cast<uint8_t>(buffer[0]);
  payload.assign(buffer, kHeaderBytes, length);
  buffer.erase(0, kHeaderBytes + length);
  return 1;
}

}  // namespace platform::console_protocol
