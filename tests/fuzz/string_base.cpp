// Arbitrary bytes as the node's string table STRS1.1: the door loads its 200 texts into its
// heap blocks, and every text it hands out is one whole text of the table or empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bbs/records.h"
#include "bbs/string_base.h"
#include "fuzz_door.h"
#include "output/pipeline.h"

namespace {

fuzzdoor::Door& TheDoor() {
  static fuzzdoor::Door door("fuzz-strings", [](fuzzdoor::Door& d) {
    DoorRecord caller = yaktest::LocalCaller("Fuzz Caller");
    caller.Language = 1;
    fuzzdoor::WriteLocalNode(d, yaktest::LocalNodeConfig(), caller);
  });
  return door;
}

constexpr size_t kEntryBytes = 256;
constexpr size_t kRequiredBytes = 150 * kEntryBytes;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte: bit 0 keeps a table shorter than its 150 required texts short (the
  // run-time error exit); otherwise it is padded with empty texts. The input's bytes are
  // spread over the entries the second byte picks, so short inputs reach every block.
  const bool keep_short = data[0] & 1;
  const size_t stride = 1 + (size > 1 ? data[1] % 64 : 0);
  data += size > 1 ? 2 : 1;
  size -= size > 1 ? 2 : 1;
  std::string table;
  if (keep_short) {
    table.assign(reinterpret_cast<const char*>(data), size);
  } else {
    table.assign(kRequiredBytes + 50 * kEntryBytes * (size % 2), '\0');
    size_t entry = 0;
    for (size_t at = 0; at < size; at += kEntryBytes / 4, entry += stride) {
      const size_t n = size - at < kEntryBytes / 4 ? size - at : kEntryBytes / 4;
      const size_t offset = (entry * kEntryBytes) % table.size();
      std::memcpy(table.data() + offset, data + at, n);
    }
  }
  fuzzdoor::Door& door = TheDoor();
  door.Write("STRS1.1", table);
  door.Run([&] {
    LoadStringBase();
    for (int n = 1; n <= 200; ++n) {
      const PString text = StringBaseText(n);
      if (static_cast<size_t>(n) * kEntryBytes <= table.size()) {
        const uint8_t* entry = reinterpret_cast<const uint8_t*>(table.data()) +
                               static_cast<size_t>(n - 1) * kEntryBytes;
        if (text.Length() != entry[0] || std::memcmp(text.Data(), entry + 1, entry[0]) != 0) std::abort();
      }
    }
    // The texts as the door prints them: codes expanded in the capture pass.
    for (int n : {10, 11, 71, 72}) PrintRaw(StringBaseText(n));
  });
  return 0;
}
