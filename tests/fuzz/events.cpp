// Arbitrary bytes as a node's event schedule: the door reads it the way it does when an event
// has run, at a time of day taken from the input, and must pick a line of it without reading
// out of bounds, leaving an event of the shape the status line expects.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bbs/door.h"
#include "fuzz_door.h"
#include "platform/clock.h"
#include "platform/heap.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "supervision/event_schedule.h"
#include "supervision/events.h"

namespace {

fuzzdoor::Door& TheDoor() {
  static fuzzdoor::Door door("fuzz-events", [](fuzzdoor::Door& d) { fuzzdoor::WriteLocalNode(d); });
  return door;
}

// The pure reading of the lines, held to its promises on the same bytes.
void CheckLines(const uint8_t* data, size_t size, const PString& now, const PString& now_short) {
  EventChoice choice;
  PString last_time = "xx:xx";
  int line_number = 0;
  size_t at = 0;
  while (at < size) {
    size_t end = at;
    while (end < size && data[end] != '\r' && data[end] != '\n') ++end;
    PString line(reinterpret_cast<const char*>(data + at), end - at);
    ConsiderEventLine(line, ++line_number, now, now_short, last_time, choice);
    if (choice.best_line == line_number) {
      EventBlock event{};
      ApplyEventLine(line, event);
      if (event.EventTime.length > 5 || event.EventText.length > 30) std::abort();
    }
    at = end + 1;
  }
  if (choice.best_line > line_number) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int hour = data[0] % 24;
  int minute = data[1] % 60;
  data += 2;
  size -= 2;

  fuzzdoor::Door& door = TheDoor();
  door.Write("EVENTS.1", data, size);

  char now_text[9];
  std::snprintf(now_text, sizeof now_text, "%02d:%02d:30", hour, minute);
  CheckLines(data, size, PString(now_text), PString(now_text, 5));

  const int code = door.Run([&] {
    // The door as it is after an event has run, at the input's time of day.
    platform::SetVirtualClock(2026, 12, 22, hour, minute, 30, 0);
    DoorState& state = State();
    state.Event = EventBlock{};
    state.Event.EventTime = "00:00";
    state.Event.EventFlags = 1;
    state.LastEvent = EventBlock{};
    state.LastEvent.EventTime = "xx:xx";
    FindNextEvent();
    const EventBlock& event = state.Event;
    if (event.EventTime.length > 5 || event.EventText.length > 30) std::abort();
    if (EventTitle().Length() != 50) std::abort();
  });
  if (code != -1) std::abort();
  return 0;
}
