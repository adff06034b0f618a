// Supervision of the call while the door waits for a key: inactivity, the caller's time, the
// carrier, the once-a-minute event check, the screen blanker and the incoming-call alert. There
// is no timer or background task; all of it runs inside these polls.
#include "supervision/supervision.h"

#include <cstdint>

#include "bbs/door.h"
#include "bbs/records.h"
#include "bbs/string_base.h"
#include "comm/port.h"
#include "console/status_line.h"
#include "door/startup.h"
#include "output/pipeline.h"
#include "output/text_display.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/idle.h"
#include "platform/interrupts.h"
#include "platform/memory.h"
#include "supervision/events.h"
#include "text/text.h"

namespace {

// A wait ends when the clock's minute has changed more often than this without a key.
constexpr int32_t kIdleMinuteChanges = 5;
constexpr int32_t kWarningSeconds = 180;
constexpr int kStringTimeWarning = 200;

constexpr uint8_t kCapsLockBit = 0x40;
constexpr uint8_t kNumLockBit = 0x20;
constexpr uint8_t kScrollLockBit = 0x10;

constexpr uint16_t kRefreshOff = 0x1201;    // AH = 12h, AL = 1
constexpr uint16_t kRefreshOn = 0x1200;     // AH = 12h, AL = 0
constexpr uint16_t kRefreshControl = 0x36;  // BL = 36h

constexpr int kRingFlashes = 10;
constexpr uint8_t kBorderBright = 255;
constexpr uint8_t kBorderBlack = 0;
constexpr int kRingToneHz = 100;

void SetLight(uint8_t bit, bool on) {
  uint8_t& flags = platform::KeyboardFlags();
  flags = static_cast<uint8_t>(on ? (flags | bit) : (flags & ~bit));
}

void RefreshControl(uint16_t ax) {
  platform::Registers regs{};
  regs.ax = ax;
  regs.bx = kRefreshControl;
  platform::Intr(platform::kIntVideoBios, regs);
}

PString ShortTime(const platform::TimeOfDay& now) {
  return TwoDigits(static_cast<uint16_t>(now.hour)) + ":" + TwoDigits(static_cast<uint16_t>(now.minute));
}

void EventCheck(const platform::TimeOfDay& now) {
  DoorState& state = State();
  if (now.minute == state.LastMinute) return;
  // Noted before the event runs: the log-off text below may wait at a page prompt, and that
  // wait polls again within this same minute.
  state.LastMinute = static_cast<uint16_t>(now.minute);
  const PString event_time = state.Event.EventTime;
  if (event_time == ShortTime(now) && state.LastEvent.EventTime.Get() != event_time) {
    RunEvent();
    FindNextEvent();
    UpdateStatusLine();
    if (state.EventPending) {
      ShowTextFile(LanguageText("LOGOFF"));
      CloseDoor(0, "Forced logoff", true);
    }
  }
}

void RingAlert() {
  State().StatusPage = kStatusPageRing;
  UpdateStatusLine();
  if (Config.RingAlertLeds) {
    for (int i = 1; i <= kRingFlashes; ++i) {
      SetBorder(i % 2 == 0 ? kBorderBright : kBorderBlack);
      if (Config.RingAlertBeep) platform::Sound(kRingToneHz);
      switch (i % 3) {
        case 0:
          SetNumLight(true);
          SetScrollLight(false);
          break;
        case 1:
          SetCapsLight(true);
          SetNumLight(false);
          break;
        default:
          SetScrollLight(true);
          SetCapsLight(false);
          break;
      }
      // Each pass is one beep of the alert; a waiting key makes it the last.
      platform::NoSound();
      if (platform::KeyPressed()) break;
    }
  }
  SetBorder(kBorderBlack);
  SetCapsLight(false);
  SetScrollLight(false);
  SetNumLight(false);
}

}  // namespace

void SetCapsLight(bool on) { SetLight(kCapsLockBit, on); }
void SetNumLight(bool on) { SetLight(kNumLockBit, on); }
void SetScrollLight(bool on) { SetLight(kScrollLockBit, on); }

void ScreenOff() { RefreshControl(kRefreshOff); }
void ScreenOn() { RefreshControl(kRefreshOn); }

void CheckTimeLeft() {
  DoorState& state = State();
  DoorRec.TimeLeft = SaturatingSub(state.TimeAllowed, SecondsBetween(DoorRec.TimeOn, TimeNow()));
  if (DoorRec.TimeLeft < 1 && state.TimeLimitOn) {
    ShowRawTextFile(LanguageText("NOTIME"));
    CloseDoor(0, "Usertime expired", true);
  }
  if (DoorRec.TimeLeft < kWarningSeconds && !state.TimeWarned) {
    // Marked first: the warning's own lines may reach a page prompt, whose key wait checks the
    // time again and must not warn a second time.
    state.TimeWarned = 1;
    PrintLn(PString());
    PrintLn(StringBaseText(kStringTimeWarning));
    Print(state.RedrawText + " ");
  }
}

bool PollLocalKey() {
  DoorState& state = State();
  const bool key_waiting = platform::KeyPressed();

  if (Config.BaudRate != 0 && !PortCarrier() && DoorRec.LocalMode == 0 && state.CarrierWatch) {
    DoorRec.CarrierDropFlag = 1;
    CloseDoor(0, "Lost carrier", true);
  }

  EventCheck(platform::GetTime());

  if (Config.BlankerOn && SecondsBetween(state.LastKeyTime, TimeNow()) > static_cast<int16_t>(Config.BlankerSeconds)) {
    state.ScreenBlanked = 1;
    ScreenOff();
  }

  if (DoorRec.LocalMode && PortRing() && Config.RingAlert) RingAlert();

  if (key_waiting) {
    state.LastKeyTime = TimeNow();
    if (state.ScreenBlanked) {
      ScreenOn();
      state.ScreenBlanked = 0;
    }
  }
  return key_waiting;
}

uint8_t WaitKey() {
  int last_minute = 0;
  int32_t minute_changes = 0;
  for (;;) {
    const platform::TimeOfDay now = platform::GetTime();
    if (now.minute != last_minute) {
      ++minute_changes;
      last_minute = now.minute;
      if (minute_changes > kIdleMinuteChanges) CloseDoor(0, "User timeout", true);
    }
    CheckTimeLeft();
    if (PortCharReady() && PortCarrier()) {
      const uint8_t key = PortReadChar();
      State().KeySource = KeyFrom::kCaller;
      return key;
    }
    if (PollLocalKey()) {
      const uint8_t key = platform::ReadKey();
      State().KeySource = KeyFrom::kLocalKeyboard;
      return key;
    }
    platform::IdleWait();
  }
}
