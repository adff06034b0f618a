// Arbitrary bytes as the board's user file users.dat: the ranking reads every record into the
// two league tables and the grand total, and the tables keep their order and their shape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bbs/records.h"
#include "fuzz_door.h"
#include "platform/testing.h"
#include "report/ranking.h"
#include "report/report.h"

namespace {

fuzzdoor::Door& TheDoor() {
  static fuzzdoor::Door door("fuzz-users", [](fuzzdoor::Door& d) { fuzzdoor::WriteLocalNode(d); });
  return door;
}

void CheckTable(const ChatTable& table) {
  for (int p = 1; p <= 10; ++p) {
    const ChatPlace& place = table.places[p];
    if (place.minutes < 0) std::abort();
    if (place.minutes > 0 && place.name.Length() != 25) std::abort();
    if (place.minutes == 0 && !place.name.Empty()) std::abort();
    if (p > 1 && place.minutes > table.places[p - 1].minutes) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte: bits 0 to 2 as 001 keep a partial record at the end (the run-time error
  // exit); bits 3 to 6 as 0001 show the whole report afterwards. Both end the door, so that the
  // next input starts it again: one input in eight and one in sixteen pay for that.
  const uint8_t flags = data[0];
  ++data;
  --size;
  if ((flags & 0x07) != 0x01) size -= size % sizeof(UserRecord);
  fuzzdoor::Door& door = TheDoor();
  door.Write("users.dat", data, size);
  door.Run([&] {
    ResetRanking();
    RankChatters();
    CheckTable(RecordTable);
    CheckTable(TotalTable);
    if ((flags & 0x78) == 0x08) {
      platform::testing::PushKeys("\r");
      LoadColours();
      ShowReport();
    }
  });
  return 0;
}
