// Fuzz target: ExpandCodes on any text, for ANSI and plain-text callers, in both passes. The
// sanitizers check that no input makes the engine read or write outside its text and parts.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bbs/door.h"
#include "door/reset.h"
#include "output/code_engine.h"

namespace {

// Codes that would wait for a key or for time in the live pass; such inputs run the capture
// pass only.
bool WaitsInLivePass(const PString& text) {
  for (int i = 1; i <= text.Length(); ++i) {
    if (text.At(i) == 1) return true;
    if (text.At(i) != '@') continue;
    PString rest = text.Copy(i + 1, 5);
    for (int j = 1; j <= rest.Length(); ++j)
      if (rest.At(j) >= 'a' && rest.At(j) <= 'z') rest.Set(j, static_cast<uint8_t>(rest.At(j) - 32));
    if (rest == PString("PAUSE") || rest == PString("DELAY")) return true;
  }
  return false;
}

void SetUpDoor(uint8_t flags) {
  ResetDoor();
  Config.BoardName = "Fuzz Board";
  Config.ConfInfoDir = "FUZZNONE";
  Config.TextDir = "FUZZNONE";
  Config.MapConfNumbers = flags & 2;
  DoorRec.UserName = "Fuzzy User With A Thirty Chars";
  DoorRec.SentBy = PString(std::string(99, 'S'));
  DoorRec.Emulation = (flags & 1) ? "ANS" : "TTY";
  DoorRec.RatioType = static_cast<uint8_t>(flags >> 4);
  DoorRec.UploadBytes = 1e300;
  DoorRec.DownloadBytes = -1e300;
  DoorRec.ByteLimit = INT32_MIN;
  DoorRec.BytesUsed = INT32_MAX;
  DoorRec.TimeLeft = INT32_MIN;
  DoorRec.Protocol = flags;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  SetUpDoor(flags);
  PString text(reinterpret_cast<const char*>(data + 1), size - 1 > 255 ? 255 : size - 1);
  PString part1, part2, part3;
  ExpandCodes(text, part1, part2, part3, 0);
  if (!WaitsInLivePass(text)) ExpandCodes(text, part1, part2, part3, 1);
  // The output may be fed back as the input of the next expansion.
  ExpandCodes(part1, part1, part2, part3, 0);
  return 0;
}
