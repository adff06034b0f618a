// Arbitrary bytes from the sysop's terminal through the key decoder, fed in pieces at times the
// input chooses, and the same bytes read as key names, whole and in pieces. Every extended key
// comes out as a 0 and its scan code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace {

namespace kb = platform::keyboard;

// BIOS bytes are whole keys: a 0 is always followed by a scan code.
void CheckKeys(const std::vector<uint8_t>& keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != 0) continue;
    if (i + 1 >= keys.size()) std::abort();
    ++i;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t flags = data[0];
  const size_t chunk = 1 + data[1] % 16;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

  kb::TerminalDecoder decoder(flags & 1 ? kb::TerminalFlavour::kLinuxConsole : kb::TerminalFlavour::kXterm, flags & 2);
  if (flags & 4) decoder.AddSequence("\x1bOP", kb::kScanF1);
  std::vector<uint8_t> out;
  int64_t now = 0;
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    decoder.Feed(bytes.substr(at, chunk), now, out);
    // Some pieces come after a pause long enough to settle a held ESC.
    now += (bytes[at] & 1) ? kb::TerminalDecoder::kEscapeWaitMs + 1 : 1;
    decoder.Tick(now, out);
  }
  decoder.Tick(now + kb::TerminalDecoder::kEscapeWaitMs + 1, out);
  if (decoder.Waiting()) std::abort();
  CheckKeys(out);

  // Key names: the stream reader gives what the whole text gives, however it is cut.
  const std::vector<uint8_t> whole = kb::ParseKeyNames(bytes);
  CheckKeys(whole);
  kb::KeyNameParser parser;
  std::vector<uint8_t> pieces;
  for (size_t at = 0; at < bytes.size(); at += chunk) parser.Feed(bytes.substr(at, chunk), pieces);
  parser.Finish();
  if (pieces != whole) std::abort();
  return 0;
}
