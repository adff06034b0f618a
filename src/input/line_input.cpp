// The short-line editor: keys come from the common key reader, so sysop keys keep working while
// a line is typed, and every accepted character is echoed at once to all three places.
#include "input/line_input.h"

#include <cstdint>

#include "console/keys.h"
#include "output/pipeline.h"
#include "platform/ascii.h"

PString InputLine(int max_len) {
  // The text cannot hold more than its capacity, whatever the caller asks for.
  if (max_len > PString::kCapacity) max_len = PString::kCapacity;
  PString text;
  int position = 1;
  uint8_t key = 0;
  do {
    key = GetKey();
    if (key == 0 || key == ascii::kCr) continue;
    if (key == ascii::kBs) {
      --position;
      if (position < 1) {
        position = 1;
        continue;
      }
      PrintRaw(PString::Char(ascii::kBs));
      PrintRaw(" ");
      PrintRaw(PString::Char(ascii::kBs));
      text.Delete(position, 1);
      continue;
    }
    if (position > max_len) continue;
    text.Append(key);
    PrintRaw(PString::Char(key));
    ++position;
  } while (key != ascii::kCr);
  return text;
}
