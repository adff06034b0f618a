// What the side-by-side measurements share: the median of their runs, and colour-heavy ANSI
// art: 80-column rows of short coloured pieces of code page 437 block and line glyphs, with
// colour changes of one to three parameters, cursor moves forward and an occasional home and
// clear, as art screens are drawn.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace perf {

inline std::string AnsiArt(size_t bytes) {
  std::string out;
  out.reserve(bytes + 256);
  uint32_t state = 2026;
  auto next = [&state](uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  static const char kGlyphs[] = "\xb0\xb1\xb2\xdb\xdc\xdf\xdd\xde\xc4\xcd\xb3\xba\xfe. ";
  int column = 0;
  int row = 0;
  while (out.size() < bytes) {
    if (column >= 80) {
      out += "\r\n";
      column = 0;
      if (++row % 200 == 0) out += "\x1b[2J\x1b[H";
      continue;
    }
    switch (next(4)) {
      case 0:
        out += "\x1b[" + std::to_string(30 + next(8)) + "m";
        break;
      case 1:
        out += "\x1b[" + std::to_string(next(2)) + ";" + std::to_string(30 + next(8)) + ";" +
               std::to_string(40 + next(8)) + "m";
        break;
      case 2:
        out += "\x1b[1;" + std::to_string(30 + next(8)) + "m";
        break;
      default:
        if (next(6) == 0 && column < 70) {
          const int n = 1 + static_cast<int>(next(6));
          out += "\x1b[" + std::to_string(n) + "C";
          column += n;
        }
        break;
    }
    const int piece = 1 + static_cast<int>(next(8));
    for (int i = 0; i < piece && column < 80; ++i, ++column) out += kGlyphs[next(sizeof kGlyphs - 1)];
  }
  out.resize(bytes);
  return out;
}

// The median of the runs of a measurement.
inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace perf
