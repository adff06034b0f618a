// One SGR colour parameter's effect on a set of colour and rendition bits, as a mask of the bits
// it keeps and the bits it sets. Steps compose, so a whole sequence (or a cached one) is carried
// out in one step. Used by the local ANSI emulator and by the telnet line's encoder, each with
// its own bits and its own table of steps.
#pragma once

#include <cstdint>

namespace platform {

struct ColourStep {
  uint32_t keep = ~0u;
  uint32_t set = 0;
  uint32_t Apply(uint32_t bits) const { return (bits & keep) | set; }
  // This step, then next.
  ColourStep Then(const ColourStep& next) const { return {keep & next.keep, (set & next.keep) | next.set}; }
};

}  // namespace platform
