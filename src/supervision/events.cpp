// The board's daily event schedule as the door takes part in it: the next event, what the door
// does when its minute comes, and its description on the status line.
#include "supervision/events.h"

#include <cstdint>
#include <iterator>

#include "bbs/door.h"
#include "comm/port.h"
#include "output/text_display.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/interrupts.h"
#include "platform/process.h"
#include "supervision/event_schedule.h"
#include "text/text.h"

namespace {

// EventFlags: the kind in the low four bits, then what the event is meant for and the modem.
constexpr uint8_t kKindMask = 0x0F;
constexpr uint8_t kKindReset = 0x01;
constexpr uint8_t kKindExitBoard = 0x02;
constexpr uint8_t kKindCdStart = 0x04;
constexpr uint8_t kKindBeep = 0x08;
constexpr uint8_t kFlagOffline = 0x10;
constexpr uint8_t kFlagOnline = 0x20;
constexpr uint8_t kFlagOnHook = 0x40;
constexpr uint8_t kFlagOffHook = 0x80;

constexpr int kEventTextChars = 30;
constexpr int kEventTimeChars = 5;
constexpr int kTitleKindChars = 36;

constexpr uint8_t kBorderRed = 4;
constexpr uint8_t kBorderBlack = 0;

constexpr int kBeepPauseMs = 50;
constexpr int kBeepToneMs = 100;
constexpr int kBeepHz = 1000;

constexpr uint16_t kSetOverscanRegister = 0x1001;

// A keyword first changes the line's scratch value (set the bits in scratch_set, then clear
// those in scratch_clear); the event's flags become the scratch with the keyword's own bits.
struct EventKeyword {
  const char* word;
  uint8_t scratch_set;
  uint8_t scratch_clear;
  uint8_t flags;
  bool takes_text;  // word 3 of the line becomes the event's text
};
constexpr EventKeyword kKeywords[] = {
    {"RESET", kFlagOffline, static_cast<uint8_t>(~kFlagOffline), 0x01, false},
    {"OFFHOOK", 0, 0, kFlagOffHook, false},
    {"LOGOFF", kFlagOnline, kFlagOffline, 0x09, false},
    {"ONHOOK", 0, 0, kFlagOnHook, false},
    {"RUNDOOR", kFlagOnline, kFlagOffline, 0x03, true},
    {"RUN", kFlagOffline, kFlagOnline, 0x07, true},
    {"TYPE", kFlagOnline, kFlagOffline, 0x06, true},
    {"CDPLAY", 0, 0, 0x04, true},
    {"CDSTOP", 0, 0, 0x05, false},
    {"BEEP", 0, 0, 0x08, true},
};

// The description of each kind of event, by its number: the kind's words, then the event's text
// when the kind has one.
struct KindTitle {
  const char* words;
  bool with_text;
};
constexpr KindTitle kKindTitles[] = {
    {" No Event ", false},       // 0
    {" BBS Reset ", false},      // 1
    {" Exit BBS ", false},       // 2
    {" Online Door ", true},     // 3
    {" Cd Start Track:", true},  // 4
    {" Cd Stop", false},         // 5
    {" Type ", true},            // 6
    {" Offline Door ", true},    // 7
    {" Beep ", true},            // 8
    {" Forced Logoff ", false},  // 9
};

PString ScheduleName() { return Config.NodeDir.Get() + "\\EVENTS." + IntToStr(DoorRec.NodeNumber, 0); }

bool AllSet(uint8_t flags, uint8_t bits) { return (flags & bits) == bits; }

}  // namespace

bool IsEventLine(const PString& line) { return !line.Empty() && line.At(1) != ';'; }

void ConsiderEventLine(const PString& line, int line_number, const PString& now, const PString& now_short,
                       const PString& last_time, EventChoice& choice) {
  if (!IsEventLine(line)) return;
  PString time_word = WordAt(line, 1);
  // Minutes from the current one forward to the event's, wrapping at midnight; a malformed time
  // gives the largest value and wins only where nothing well-formed does.
  int32_t seconds = SecondsBetween(now, time_word + ":59");
  PString time = time_word.Copy(1, kEventTimeChars);
  if (seconds <= choice.best_seconds && time != last_time && time != now_short) {
    choice.best_seconds = seconds;
    choice.best_line = line_number;
  }
}

void ApplyEventLine(const PString& line, EventBlock& event) {
  PString time = WordAt(line, 1).Copy(1, kEventTimeChars);
  uint8_t scratch = 0;
  for (int n = 2;; ++n) {
    PString word = WordAt(line, n);
    if (word.Empty()) break;
    event.EventTime = time;
    PString upper = UpperCase(word);
    for (const EventKeyword& keyword : kKeywords) {
      if (upper != PString(keyword.word)) continue;
      scratch = static_cast<uint8_t>((scratch | keyword.scratch_set) & ~keyword.scratch_clear);
      event.EventFlags = static_cast<uint8_t>(scratch | keyword.flags);
      if (keyword.takes_text) event.EventText = FitText(WordAt(line, 3), kEventTextChars, false);
      break;
    }
  }
}

void FindNextEvent() {
  PString name = ScheduleName();
  if (!FileFound(name)) return;

  DoorState& state = State();
  PString now = TimeNow();
  PString now_short = TimeNowShort();
  PString last_time = state.LastEvent.EventTime.Get();

  platform::TextFile schedule;
  schedule.Assign(name);
  platform::CheckIo(schedule.Reset(), name);
  EventChoice choice;
  PString line;
  for (int line_number = 1; !schedule.Eof(); ++line_number) {
    platform::CheckIo(schedule.ReadLn(line), name);
    ConsiderEventLine(line, line_number, now, now_short, last_time, choice);
  }
  if (choice.best_line == 0) {
    schedule.Close();
    return;
  }

  // Second pass: back to the start and up to the chosen line.
  schedule.Close();
  platform::CheckIo(schedule.Reset(), name);
  for (int line_number = 1; !schedule.Eof(); ++line_number) {
    platform::CheckIo(schedule.ReadLn(line), name);
    if (line_number == choice.best_line) {
      ApplyEventLine(line, state.Event);
      break;
    }
  }
  schedule.Close();
}

void RunEvent() {
  DoorState& state = State();
  // The red border tells the sysop that an event's minute has come; it stays for the events
  // that the door leaves to the board.
  SetBorder(kBorderRed);
  state.LastEvent = state.Event;
  uint8_t flags = state.Event.EventFlags;

  if (flags & kFlagOffHook) SendRemote(Config.EventModemString.Get() + "\r");
  if (flags & kFlagOnHook) PortHangUp();

  if (AllSet(flags, kKindReset | kKindBeep)) {
    // A forced log-off: the key wait that checked the clock shows the text and ends the call.
    state.EventPending = 1;
  } else if (flags & kKindBeep) {
    int count = StrToInt(state.Event.EventText.Get());
    for (int i = 0; i < count; ++i) {
      platform::Delay(kBeepPauseMs);
      platform::Sound(kBeepHz);
      platform::Delay(kBeepToneMs);
      platform::NoSound();
    }
  } else if (AllSet(flags, kKindExitBoard | kKindCdStart) && (flags & kFlagOnline) && !(flags & kFlagOffline)) {
    ShowTextFile(Config.LanguageDir(DoorRec.Language) + "\\" + state.Event.EventText.Get());
  } else if (AllSet(flags, kKindReset | kKindCdStart)) {  // NOLINT(bugprone-branch-clone): a branch per kind
    // CD stop and offline doors are the board's business.
  } else if (flags & kKindCdStart) {
    // So is starting a CD track.
  } else {
    SetBorder(kBorderBlack);
  }
}

PString EventTitle() {
  const EventBlock& event = State().Event;
  PString time = event.EventTime.Get();
  PString text = event.EventText.Get();
  PString title;
  const unsigned kind = event.EventFlags & kKindMask;
  // Kinds the board does not define have no description.
  if (kind < std::size(kKindTitles)) {
    title = time + kKindTitles[kind].words;
    if (kKindTitles[kind].with_text) title += text + " ";
  }
  title = FitText(title, kTitleKindChars, true);
  uint8_t flags = event.EventFlags;
  if (flags & kFlagOffHook)
    title += PString("Offhook");
  else if (flags & kFlagOnHook)
    title += PString("Onhook ");
  else
    title += PString("  -    ");
  title += PString(" ");
  if (flags & kFlagOnline)
    title += PString(" Yes  ");
  else if (flags & kFlagOffline)
    title += PString(" No   ");
  else
    title += PString(" Both ");
  return title;
}

void SetBorder(uint8_t colour) {
  platform::Registers regs{};
  regs.ax = kSetOverscanRegister;
  regs.set_bh(colour);
  platform::Intr(platform::kIntVideoBios, regs);
}
