// Arbitrary bytes from a telnet peer through the line's telnet decoder, split into reads at
// places the input chooses, with and without the UTF-8 option.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool utf8 = data[0] & 1;
  const size_t chunk = 1 + data[1] % 64;
  data += 2;
  size -= 2;
  platform::testing::TelnetCodec codec(utf8, "COM1");
  codec.Start();
  std::string decoded;
  for (size_t at = 0; at < size; at += chunk) {
    const size_t n = size - at < chunk ? size - at : chunk;
    codec.Input(data + at, n, decoded);
    codec.wire().clear();
    if (codec.failed()) break;
  }
  // Without the option a peer can never get more bytes to the door than it sent.
  if (!utf8 && decoded.size() > size) std::abort();
  // Without telnet commands the bytes pass as they are, except that the LF or NUL right after a
  // CR is dropped (the Enter key reaches the door as one CR), wherever the reads were split.
  bool has_iac = false;
  for (size_t i = 0; i < size; ++i) has_iac |= data[i] == 0xFF;
  if (!utf8 && !has_iac) {
    std::string expected;
    bool after_cr = false;
    for (size_t i = 0; i < size; ++i) {
      const char c = static_cast<char>(data[i]);
      const bool drop = after_cr && (c == '\n' || c == '\0');
      after_cr = !drop && c == '\r';
      if (!drop) expected.push_back(c);
    }
    if (decoded != expected) std::abort();
  }
  // What the door sends back is escaped: every IAC in the door's bytes is doubled on the wire.
  codec.wire().clear();
  codec.Output(decoded);
  size_t iacs_in = 0;
  for (char c : decoded) iacs_in += static_cast<uint8_t>(c) == 0xFF;
  size_t iacs_out = 0;
  for (char c : codec.wire()) iacs_out += static_cast<uint8_t>(c) == 0xFF;
  if (!utf8 && iacs_out != 2 * iacs_in) std::abort();
  return 0;
}
