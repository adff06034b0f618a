// Arbitrary bytes as the conference files: the list CONFCFG.1, a conference's CONFDATA.1 and
// the caller's information file <ConfAccess>.NFO. The look-ups and the conference codes read
// them line by line without reading out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "bbs/conference.h"
#include "bbs/door.h"
#include "fuzz_door.h"
#include "output/code_engine.h"

namespace {

fuzzdoor::Door& TheDoor() {
  static fuzzdoor::Door door("fuzz-conference", [](fuzzdoor::Door& d) {
    BbsConfig config = yaktest::LocalNodeConfig();
    config.ConfInfoDir = "C:\\";
    DoorRecord caller = yaktest::LocalCaller("Fuzz Caller");
    caller.ConfAccess = "AB";
    fuzzdoor::WriteLocalNode(d, config, caller);
  });
  return door;
}

// The input cut at the first two separators into the three files.
constexpr std::string_view kSeparator = "\xFE\xFE";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t conference = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string_view files[3];
  for (int i = 0; i < 2; ++i) {
    const size_t at = rest.find(kSeparator);
    files[i] = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + kSeparator.size());
  }
  files[2] = rest;
  fuzzdoor::Door& door = TheDoor();
  door.Write("CONFCFG.1", std::string(files[0]));
  door.Write("CONFDATA.1", std::string(files[1]));
  door.Write("AB.NFO", std::string(files[2]));
  door.Run([&] {
    // The list's directories point anywhere; CONFDATA.1 lies in the board's root.
    ConferenceDir(conference);
    ConferenceLastDir(conference);
    const int16_t ordinal = ConferenceOrdinal(conference);
    if (conference == 0 && ordinal != 0) std::abort();
    if (ordinal < -1) std::abort();
    const PString name = ConferenceName(conference);
    if (name.Length() > 20) std::abort();
    DoorRec.Conference = conference;
    for (uint8_t map : std::initializer_list<uint8_t>{0, 1}) {
      Config.MapConfNumbers = map;
      PString a, b, c;
      ExpandCodes("@CONFNUM@ @CONFNAME:A10@ @LASTDIR@", a, b, c, 0);
    }
  });
  return 0;
}
