// Seeded streams for the local ANSI emulator, drawn from what its fast and its collected paths
// tell apart, with a screen set-up and write sizes of their own; and a hash of everything the
// emulator can leave on the machine (both text buffers, the window, the cursor, the attribute,
// the bells). The screens test replays them against hashes recorded from the emulator before
// its fast paths, so a change for speed that changes any cell, cursor or attribute shows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "bbs/door.h"
#include "door/reset.h"
#include "output/ansi_local.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/testing.h"

namespace ansistreams {

class Generator {
 public:
  explicit Generator(uint64_t seed) : state_(seed * 7919 + 17) {}
  uint32_t Next(uint32_t n) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>((state_ >> 33) % n);
  }
  std::string Number(uint32_t below) { return std::to_string(Next(below)); }

  // A stream of about length bytes: text runs short and long, colour sequences (with empty,
  // three-digit and trailing fields), cursor commands, control bytes, over-long and broken
  // sequences, lone ESCs and bytes of any value.
  std::string Stream(size_t length) {
    static const char kGlyphs[] = "\xb0\xb1\xb2\xdb\xdc\xdf abcxyz.:-=\xc4\xcd";
    std::string s;
    while (s.size() < length) {
      const uint32_t kind = Next(100);
      if (kind < 30) {
        const uint32_t n = Next(Next(4) == 0 ? 200 : 12) + 1;
        for (uint32_t i = 0; i < n; ++i) s += kGlyphs[Next(sizeof kGlyphs - 1)];
      } else if (kind < 50) {
        std::string p;
        const uint32_t fields = Next(5);
        for (uint32_t i = 0; i < fields; ++i) {
          if (i > 0) p += ';';
          const uint32_t t = Next(20);
          if (t < 8) {
            p += std::to_string(30 + Next(10));
          } else if (t < 14) {
            p += std::to_string(40 + Next(10));
          } else if (t < 17) {
            p += Number(10);
          } else if (t == 18) {
            p += Number(300);
          } else if (t == 19) {
            p += "0" + Number(10);
          }
        }
        if (Next(10) == 0) p += ';';
        s += "\x1b[" + p + "m";
      } else if (kind < 60) {
        static const char kFinals[] = "ABCDHfJKsu";
        const char final_letter = kFinals[Next(10)];
        std::string p;
        const uint32_t t = Next(6);
        if (t == 1) {
          p = Number(30);
        } else if (t == 2) {
          p = Number(30) + ";" + Number(90);
        } else if (t == 3) {
          p = ";" + Number(90);
        } else if (t == 4) {
          p = Number(4);
        } else if (t == 5) {
          p = Number(1200);
        }
        s += "\x1b[" + p + final_letter;
      } else if (kind < 70) {
        static const char kControls[] = "\r\n\r\n\r\n\t\b\x07\x0b\x0c\x08\x09\x0a\x0d";
        s += kControls[Next(sizeof kControls - 1)];
        if (Next(40) != 0 && s.back() == '\x0c') s.back() = '\n';  // a clear now and then
      } else if (kind < 73) {
        s += static_cast<char>(Next(256));
      } else if (kind < 75) {
        const uint32_t n = Next(60);
        s += "\x1b[";
        for (uint32_t i = 0; i < n; ++i) s += "0123456789;"[Next(11)];
        if (Next(2) != 0) s += "ABCDHJKfmsu?x["[Next(14)];
      } else if (kind < 77) {
        s += "\x1b";
        if (Next(2) != 0) s += "\x1b[x("[Next(4)];
      } else if (kind < 80) {
        s += "\r\n";
      } else {
        const uint32_t n = Next(80) + 1;
        for (uint32_t i = 0; i < n; ++i) s += static_cast<char>(32 + Next(95));
      }
    }
    return s;
  }

  // The size of the next write: a few bytes, a piece, a line's worth or a big block.
  size_t WriteSize() {
    const uint32_t t = Next(4);
    return t == 0 ? 1 + Next(4) : t == 1 ? 1 + Next(64) : t == 2 ? 1 + Next(255) : 1 + Next(8000);
  }

 private:
  uint64_t state_;
};

// Sets up the door's screen for a stream: 25 or 50 rows, colour or mono, the status line or
// not, the caller's screen height, the door's rows, now and then a window of its own.
inline void SetUpScreen(Generator& g) {
  ResetDoor();
  Config.Lines25 = 1;
  Config.Lines50 = g.Next(3) == 0;
  Config.MonoScreen = g.Next(5) == 0;
  DoorRec.StatusLineShown = g.Next(3) == 0;
  static const uint8_t kLines[] = {0, 8, 23, 24, 25, 40, 50, 60};
  DoorRec.ScreenLines = kLines[g.Next(8)];
  State().ScreenRows = static_cast<uint8_t>(Config.Lines50 ? (g.Next(4) == 0 ? 30 : 50) : (g.Next(4) == 0 ? 20 : 25));
  ResetAnsiLocal();
  LocalClearScreen();
  if (g.Next(4) == 0) {
    const int x1 = 1 + static_cast<int>(g.Next(10));
    const int y1 = 1 + static_cast<int>(g.Next(5));
    platform::Window(x1, y1, x1 + static_cast<int>(g.Next(70)), y1 + static_cast<int>(g.Next(20)));
  }
}

// FNV-1a over the 50 rows of both text buffers and the adapter's state, into h.
inline void HashMachine(uint64_t& h) {
  auto mix = [&h](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 1099511628211ull;
    }
  };
  constexpr size_t kRowsBytes = 50 * 160;
  mix(platform::VideoMemory(platform::kColourSegment), kRowsBytes);
  mix(platform::VideoMemory(platform::kMonoSegment), kRowsBytes);
  const auto& a = platform::testing::VideoState();
  const int values[] = {a.mode,   a.rows,     a.win_x1,   a.win_y1, a.win_x2,
                        a.win_y2, a.cursor_x, a.cursor_y, a.attr,   a.bells};
  mix(values, sizeof values);
}

// Runs stream seed on a set-up screen in its write sizes; the hash of the machine after every
// write, chained.
inline uint64_t ReplayStream(uint64_t seed) {
  Generator g(seed);
  SetUpScreen(g);
  const std::string s = g.Stream(12000 + g.Next(12000));
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  uint64_t h = 1469598103934665603ull;
  for (size_t at = 0; at < s.size();) {
    const size_t n = std::min(g.WriteSize(), s.size() - at);
    if (g.Next(50) == 0) {
      for (size_t i = 0; i < n; ++i) AnsiLocalChar(p[at + i]);
    } else {
      AnsiLocalWrite(p + at, n);
    }
    at += n;
    HashMachine(h);
  }
  return h;
}

}  // namespace ansistreams
