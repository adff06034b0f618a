// The control characters that the door, the caller's terminal and the local screen speak, by name.
// One home for them: the door's code and the virtual PC both include this.
#pragma once

#include <cstdint>

namespace ascii {

constexpr uint8_t kNul = 0x00;
constexpr uint8_t kBel = 0x07;
constexpr uint8_t kBs = 0x08;
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kFf = 0x0C;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kXon = 0x11;   // Ctrl-Q: the other side may send again
constexpr uint8_t kXoff = 0x13;  // Ctrl-S: the other side is to stop sending
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kSpace = 0x20;
constexpr uint8_t kDel = 0x7F;

}  // namespace ascii
