// Arbitrary bytes through the helpers that read configuration words, numbers and times.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the word number; the rest is split in two texts for SecondsBetween.
  int n = data[0] % 8;
  PString text(reinterpret_cast<const char*>(data + 1), size - 1);
  PString word = WordAt(text, n);
  if (word.Length() > text.Length() || word.Pos(PString(" ")) != 0) std::abort();

  int32_t wide = 0;
  bool ok = StrToLong(text, wide);
  int16_t narrow = StrToInt(text);
  if (!ok && (wide != 0 || narrow != 0)) std::abort();
  if (ok && narrow != static_cast<int16_t>(static_cast<uint16_t>(wide & 0xFFFF))) std::abort();

  size_t half = (size - 1) / 2;
  PString from(reinterpret_cast<const char*>(data + 1), half);
  PString to(reinterpret_cast<const char*>(data + 1 + half), size - 1 - half);
  int32_t seconds = SecondsBetween(from, to);
  if (seconds != 2147483647 && (seconds < 0 || seconds > 86400 || seconds % 60 != 0)) std::abort();
  return 0;
}
