// Arbitrary bytes as the node configuration CONFIG.1 and the drop record VELDOOR.1: the door
// loads them and then shows what every page of the status line and every information code makes
// of their fields, without reading or writing outside the records, the texts or the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "bbs/door.h"
#include "console/status_line.h"
#include "fuzz_door.h"
#include "output/code_engine.h"
#include "output/pipeline.h"

namespace {

fuzzdoor::Door& TheDoor() {
  static fuzzdoor::Door door("fuzz-records", [](fuzzdoor::Door& d) { fuzzdoor::WriteLocalNode(d); });
  return door;
}

// Every information code that reads the two records and no other file, with width modifiers.
constexpr const char* kFieldCodes =
    "@BAUDSTR@@BOARDNAME@@BYTESAVAIL@@CALLS@@COMPUTER@@CPSDOWN@@CPSUP@@REALNAME@@LOCATION@@PHONE@"
    "@WHO1@@SYSOP@@LOCATED@@USERNAME:A12@@SENTBY:B7@@NAME@@ONLINEBAUD@@NODE@@NETNAME@@TIMELEFT@";
constexpr const char* kMoreFieldCodes =
    "@PROTOCOL@@DLBYTES@@RATIOTYPE@@RATIO@@MSGLEFT@@MSGREAD@@LASTDATEON@@SECURITY@@UPBYTES@"
    "@DLFILES@@UPFILES@@X1F@CONFNUM@";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte: bit 0 keeps a short file short (the run-time error exit), otherwise the
  // bytes are padded to whole records; the rest go to the configuration first.
  const bool keep_short = data[0] & 1;
  ++data;
  --size;
  std::string config(reinterpret_cast<const char*>(data), size < sizeof(BbsConfig) ? size : sizeof(BbsConfig));
  std::string caller(size > sizeof(BbsConfig) ? reinterpret_cast<const char*>(data) + sizeof(BbsConfig) : "",
                     size > sizeof(BbsConfig) ? size - sizeof(BbsConfig) : 0);
  if (!keep_short) {
    // The fuzzer's short inputs land in the fields a board fills first; the rest stays that of
    // a working node so that the door keeps running on it.
    const BbsConfig base = yaktest::LocalNodeConfig();
    config.append(reinterpret_cast<const char*>(&base) + config.size(), sizeof(BbsConfig) - config.size());
    const DoorRecord base_caller = yaktest::LocalCaller("Fuzz Caller");
    caller.append(reinterpret_cast<const char*>(&base_caller) + caller.size(), sizeof(DoorRecord) - caller.size());
  }
  fuzzdoor::Door& door = TheDoor();
  door.Write("CONFIG.1", config);
  door.Write("VELDOOR.1", caller);
  door.Run([&] {
    if (LoadBbsConfig() != 0) std::abort();
    // Only the board's own directory holds the drop record; the loaders follow the fields.
    LoadDoorRecord();
    Config.BaudRate = 0;  // the line stays the scratch board's: nothing to hang up
    Config.MapConfNumbers = 0;
    DoorRec.LocalMode = 1;
    // Each layout of the second row once: the pages of their own and the default one.
    for (uint8_t page : std::initializer_list<uint8_t>{1, 2, 3, 4, 9, 10, 11, 12, 14, 16, 17}) {
      State().StatusPage = page;
      UpdateStatusLine();
    }
    ClearStatusLine();
    PString a, b, c;
    for (const char* text : {kFieldCodes, kMoreFieldCodes})
      for (uint8_t live : std::initializer_list<uint8_t>{0, 1}) {
        ExpandCodes(PString(text), a, b, c, live);
        if (a.Length() > 255 || b.Length() > 255 || c.Length() > 255) std::abort();
      }
    Print(kFieldCodes);
    PrintLn(kMoreFieldCodes);
    State().StatusPage = 1;
  });
  return 0;
}
