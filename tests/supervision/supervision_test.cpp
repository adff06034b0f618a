// Supervision on the virtual clock: the inactivity limit, the caller's time across midnight,
// the one warning, the screen blanker, the incoming-call alert, the carrier watch and the
// once-a-minute event check.
#include "supervision/supervision.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "bbs/door.h"
#include "boardtool/board_files.h"
#include "comm/port.h"
#include "console/keys.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "supervision/events.h"
#include "support/test_machine.h"
#include "text/text.h"

namespace {

using platform::testing::PushKeys;
using platform::testing::ScreenRow;

// Drives the door's supervision code on a virtual clock and checks what it leaves on the local
// screen, on the caller's line, in the shared state and in the node file. The fixture writes the
// strings and texts the closes display, and Start then brings the door up. Fields of door and
// config are set before Start; DoorRec, Config and State() are changed after it. A test then sets
// the clock and either makes single checks with CheckTimeLeft or PollLocalKey, or lets
// WaitForClose run a key wait until the door halts. The parameterised suites run one body over
// several start times or several reasons for closing.
constexpr const char* kWarningText = "Only a few minutes left";

// Rows count from 1, and the text must lie within one row: a message wrapped over two rows is not
// found.
bool ScreenShows(const std::string& text) {
  for (int row = 1; row <= platform::ScreenRows(); ++row)
    if (ScreenRow(row).find(text) != std::string::npos) return true;
  return false;
}

// The search resumes one character after each hit, so overlapping matches count: "aa" in "aaa"
// gives 2. The needle must not be empty, or each position would count as a hit.
size_t Count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// The date is fixed, so setting 0:00 after 23:59 goes back to the start of the same day. Tests
// that cross midnight this way depend on the time of day alone.
void SetClock(int hour, int minute, int second) { platform::SetVirtualClock(2026, 12, 22, hour, minute, second, 0); }

std::string ClockHhMm() { return TimeNowShort().Str(); }

class SupervisionTest : public yaktest::DoorTest {
 protected:
  // The base fixture is set up first, because the lines after it change its config and write into
  // its directory.
  void SetUp() override {
    DoorTest::SetUp();
    config.LanguageDirs[0] = "C:\\LANG1";
    std::vector<std::string> strings(200);
    strings[199] = kWarningText;
    WriteFile("STRS1.1", boardfiles::StringsBytes(strings));
    WriteFile("LANG1/NOTIME.PCB", "Your time is up.\r\n");
    WriteFile("LANG1/LOGOFF.PCB", "The board has an event now.\r\n");
  }
  // A failed ASSERT here leaves only this helper, not the test that called it; the test runs on
  // with the failure recorded.
  void Start() {
    WriteBoard();
    ASSERT_EQ(StartDoor(), -1);
  }
  // Runs a key wait to its end; returns the exit code.
  int WaitForClose() {
    // The door's halt ends the lambda from inside GetKey, and its exit code comes back here. The
    // failure line is reached only if a key ends the wait, so no ordinary key may be left queued
    // before the call.
    return platform::RunHalting({"1"}, [] {
      GetKey();
      ADD_FAILURE() << "the wait returned";
    });
  }
};

struct InactivityCase {
  int hour, minute, second;
  // Hours and minutes only, in the form ClockHhMm returns, because the two are compared as
  // strings.
  const char* ends;
};

// GoogleTest finds this by its name and argument type and uses it to print the parameter, in place
// of a dump of the struct's bytes.
void PrintTo(const InactivityCase& c, std::ostream* os) {
  *os << "wait begun at " << c.hour << ":" << c.minute << ":" << c.second << ", ends " << c.ends;
}

class InactivityTest : public SupervisionTest, public ::testing::WithParamInterface<InactivityCase> {};

TEST_P(InactivityTest, EndsAtTheFifthOrSixthMinuteBoundary) {
  const InactivityCase& c = GetParam();
  // A full day of time, so that the caller's limit cannot end the wait before the inactivity limit
  // does.
  door.TimeLeft = 24 * 3600;
  Start();
  SetClock(c.hour, c.minute, c.second);
  // Moves the start of the call to the start of the wait, so that the jump of the clock is not
  // charged as time used.
  DoorRec.TimeOn = TimeNow();
  EXPECT_EQ(WaitForClose(), 0);
  EXPECT_EQ(ClockHhMm(), c.ends);
  EXPECT_TRUE(ScreenShows("User timeout"));
  EXPECT_TRUE(Exists("NODE.1"));
}

// The limit counts changes of the minute, not elapsed seconds. From 10:59:30 the wait passes
// 11:00, 11:01, 11:02, 11:03 and 11:04, which makes five. A wait begun exactly on a minute does
// not count that one: from 10:05:00 the first is 10:06 and the fifth 10:10.
INSTANTIATE_TEST_SUITE_P(Waits, InactivityTest,
                         ::testing::Values(InactivityCase{10, 0, 30, "10:06"},  // minute 0: six boundaries
                                           InactivityCase{10, 1, 30, "10:06"},  // minute 1 counts at once
                                           InactivityCase{10, 59, 30, "11:04"}, InactivityCase{23, 58, 10, "00:03"},
                                           InactivityCase{10, 5, 0, "10:10"}));

// Four rounds of two minutes bring the clock from 10:00:30 to 10:08:30. The last wait then gets
// its full five boundaries, 10:09 to 10:13; a count carried over from the earlier waits would
// close it sooner.
TEST_F(SupervisionTest, EveryWaitCountsItsOwnMinutes) {
  door.TimeLeft = 24 * 3600;
  Start();
  SetClock(10, 0, 30);
  // Keys that come within each wait, over more than five minutes in all.
  for (int i = 0; i < 4; ++i) {
    PushKeys("k");
    ASSERT_EQ(GetKey(), 'k');
    platform::AdvanceClockMs(2 * 60 * 1000);
  }
  ASSERT_EQ(ClockHhMm(), "10:08");
  EXPECT_EQ(WaitForClose(), 0);
  EXPECT_EQ(ClockHhMm(), "10:13");
}

// Time used is cut to whole minutes before it is subtracted. At 23:59:59 the call is 119 seconds
// old, which counts as one minute: 300 - 60 = 240. At 0:02:59 it is 299 seconds old, four minutes,
// which leaves 60.
TEST_F(SupervisionTest, TimeLeftCountsWholeMinutesAcrossMidnight) {
  door.TimeLeft = 300;
  Start();
  DoorRec.TimeOn = "23:58:00";
  State().TimeAllowed = 300;
  struct Case {
    int hour, minute, second;
    int32_t left;
  } cases[] = {{23, 58, 0, 300}, {23, 59, 59, 240}, {0, 0, 0, 180}, {0, 2, 59, 60}};
  for (const Case& c : cases) {
    SetClock(c.hour, c.minute, c.second);
    CheckTimeLeft();
    EXPECT_EQ(DoorRec.TimeLeft, c.left) << c.hour << ":" << c.minute;
  }
  // The 300 seconds from 23:58 run out at 00:03. The inactivity limit would need a fifth boundary,
  // at 00:04, so it is the time limit that closes the call.
  SetClock(23, 59, 30);
  EXPECT_EQ(WaitForClose(), 0);
  EXPECT_EQ(ClockHhMm(), "00:03");
  EXPECT_TRUE(ScreenShows("Usertime expired"));
}

TEST_F(SupervisionTest, TimeOutShowsTheNoTimeTextAndHangsUp) {
  UseRemoteCaller();
  door.TimeLeft = 120;
  Start();
  // Reading takes the bytes out, so this discards the output of the start and the later read holds
  // only what the wait sent.
  platform::testing::CallerReceived(1);
  SetClock(10, 1, 0);  // 60 seconds left
  int code = WaitForClose();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ClockHhMm(), "10:02");
  std::string received = platform::testing::CallerReceived(1);
  EXPECT_NE(received.find("Your time is up."), std::string::npos) << received;
  EXPECT_GE(platform::testing::CallerHangUps(1), 1);
  EXPECT_TRUE(ScreenShows("Usertime expired"));
}

TEST_F(SupervisionTest, TheWarningIsGivenOnce) {
  UseRemoteCaller();
  door.TimeLeft = 600;
  Start();
  platform::testing::CallerReceived(1);
  std::string received;
  // Ends at 10:07 with 600 - 420 = 180 seconds left, the last whole minute at which no warning is
  // due yet.
  for (int minute = 0; minute <= 7; ++minute) {
    SetClock(10, minute, 0);
    CheckTimeLeft();
  }
  received += platform::testing::CallerReceived(1);
  EXPECT_EQ(DoorRec.TimeLeft, 180);
  EXPECT_EQ(Count(received, kWarningText), 0u);
  SetClock(10, 8, 0);
  CheckTimeLeft();
  EXPECT_EQ(DoorRec.TimeLeft, 120);
  received += platform::testing::CallerReceived(1);
  EXPECT_EQ(Count(received, kWarningText), 1u);
  // More time and then less again does not give a second warning.
  State().TimeAllowed += 600;
  // At 10:08 the allowance is 1200 seconds and 720 are left, well clear of the warning. Taking the
  // 600 back and moving to 10:09 leaves 60, so the time is short a second time.
  CheckTimeLeft();
  State().TimeAllowed -= 600;
  SetClock(10, 9, 0);
  CheckTimeLeft();
  received += platform::testing::CallerReceived(1);
  EXPECT_EQ(Count(received, kWarningText), 1u);
}

// A page prompt waits for a key, and a key wait checks the time again, so CheckTimeLeft can be
// entered a second time while it is still showing the warning. With 120 seconds left that inner
// check also finds the time short, yet the text may go out only once.
TEST_F(SupervisionTest, TheWarningIsGivenOnceWhenItsLinesReachAPagePrompt) {
  UseRemoteCaller();
  door.TimeLeft = 120;
  door.ScreenLines = 2;
  Start();
  platform::testing::CallerReceived(1);
  State().PauseEnabled = 1;
  PushKeys("{Enter}{Enter}{Enter}{Enter}");
  // Tells a normal return from a halt, since the exit code of RunHalting is not looked at here.
  bool returned = false;
  platform::RunHalting({"1"}, [&returned] {
    CheckTimeLeft();
    returned = true;
  });
  EXPECT_TRUE(returned);
  EXPECT_EQ(Count(platform::testing::CallerReceived(1), kWarningText), 1u);
}

TEST_F(SupervisionTest, WithoutTheLimitTimeGoesNegativeAndTheCallGoesOn) {
  door.TimeLeft = 120;
  Start();
  State().TimeLimitOn = 0;
  SetClock(10, 10, 0);
  CheckTimeLeft();
  EXPECT_EQ(DoorRec.TimeLeft, 120 - 600);
  EXPECT_EQ(State().TimeWarned, 1);
}

// TimeAllowed starts one above the lowest 32-bit value, so subtracting five minutes of use, or the
// cut made by PgDn, would wrap to a large positive time in plain 32-bit arithmetic. The allowance
// is expected to stop at the lowest value and the time left to stay negative.
TEST_F(SupervisionTest, TimeArithmeticDoesNotWrap) {
  Start();
  State().TimeLimitOn = 0;
  State().TimeAllowed = -2147483647;
  SetClock(10, 5, 0);
  CheckTimeLeft();
  EXPECT_LT(DoorRec.TimeLeft, 0);
  PushKeys("{PgDn}");
  GetKey();
  EXPECT_EQ(State().TimeAllowed, -2147483647 - 1);
  EXPECT_LT(DoorRec.TimeLeft, 0);
}

TEST_F(SupervisionTest, ScreenBlankerAndWakeUp) {
  config.BlankerOn = 1;
  config.BlankerSeconds = 120;
  Start();
  State().LastKeyTime = "10:00:00";
  // Idle time is also counted in whole minutes: 179 seconds count as 120, which is not more than
  // the limit of 120, so the screen stays on.
  SetClock(10, 2, 59);
  EXPECT_FALSE(PollLocalKey());
  EXPECT_EQ(State().ScreenBlanked, 0);
  EXPECT_TRUE(platform::testing::VideoState().refresh_on);
  SetClock(10, 3, 0);  // three idle minutes: 180 seconds are more than 120
  EXPECT_FALSE(PollLocalKey());
  EXPECT_EQ(State().ScreenBlanked, 1);
  EXPECT_FALSE(platform::testing::VideoState().refresh_on);
  // A local key wakes the screen and still reaches the door.
  PushKeys("w");
  EXPECT_EQ(GetKey(), 'w');
  EXPECT_EQ(State().ScreenBlanked, 0);
  EXPECT_TRUE(platform::testing::VideoState().refresh_on);
  EXPECT_EQ(State().LastKeyTime.Get(), PString("10:03:00"));
}

// Only the local keyboard ends the blanking; a key from the line is delivered while the screen
// stays dark.
TEST_F(SupervisionTest, TheCallersKeysDoNotWakeTheScreen) {
  UseRemoteCaller();
  config.BlankerOn = 1;
  config.BlankerSeconds = 60;
  Start();
  State().LastKeyTime = "10:00:00";
  SetClock(10, 5, 0);
  EXPECT_FALSE(PollLocalKey());
  ASSERT_EQ(State().ScreenBlanked, 1);
  platform::testing::CallerType(1, "r");
  EXPECT_EQ(GetKey(), 'r');
  EXPECT_EQ(State().ScreenBlanked, 1);
  EXPECT_FALSE(platform::testing::VideoState().refresh_on);
}

// The machine has a line that can ring while the call itself is local, the combination in which
// the alert is given.
class RingTest : public SupervisionTest {
 protected:
  void SetUp() override {
    SupervisionTest::SetUp();
    UseRemoteCaller();
    door.LocalMode = 1;
    config.RingAlert = 1;
    config.RingAlertLeds = 1;
    config.RingAlertBeep = 1;
  }
};

TEST_F(RingTest, IncomingCallFlashesBeepsAndShowsTheRingPage) {
  Start();
  platform::KeyboardFlags() = 0x0F;  // shift states that the alert must leave alone
  platform::KeyboardFlags2() = 0x5A;
  platform::testing::CallerSetRing(1, true);
  // The alert is measured as a difference, so bells rung during the start do not matter.
  const int bells = platform::testing::VideoState().bells;
  EXPECT_FALSE(PollLocalKey());
  EXPECT_EQ(State().StatusPage, 16);
  EXPECT_EQ(ScreenRow(2).substr(0, 16), " INCOMMING CALL!");
  EXPECT_GT(platform::testing::VideoState().bells, bells);
  EXPECT_EQ(platform::testing::VideoState().border, 0);
  EXPECT_EQ(platform::KeyboardFlags(), 0x0F);
  EXPECT_EQ(platform::KeyboardFlags2(), 0x5A);

  // A key pressed while it rings reaches the door; the page stays until the sysop picks one.
  PushKeys("q");
  EXPECT_EQ(GetKey(), 'q');
  EXPECT_EQ(State().StatusPage, 16);
  // The ringing has to stop before the page is changed, because each poll of a ringing line gives
  // the alert again and would bring page 16 back.
  platform::testing::CallerSetRing(1, false);
  PushKeys("{Alt-1}x");
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_EQ(State().StatusPage, 1);
}

TEST_F(RingTest, WithoutBeepOrLightsOnlyThePageChanges) {
  config.RingAlertLeds = 0;
  config.RingAlertBeep = 1;  // the tone belongs to the flashing
  Start();
  platform::testing::CallerSetRing(1, true);
  const int bells = platform::testing::VideoState().bells;
  PollLocalKey();
  EXPECT_EQ(State().StatusPage, 16);
  EXPECT_EQ(platform::testing::VideoState().bells, bells);
}

TEST_F(RingTest, NoAlertOnARemoteCallOrWhenSwitchedOff) {
  door.LocalMode = 0;
  Start();
  platform::testing::CallerSetRing(1, true);
  PollLocalKey();
  EXPECT_EQ(State().StatusPage, 1);
  // The door is already running, so its own records are changed rather than the fixture's. Making
  // the call local removes the first reason for silence and leaves the switched-off setting as the
  // only one.
  DoorRec.LocalMode = 1;
  Config.RingAlert = 0;
  PollLocalKey();
  EXPECT_EQ(State().StatusPage, 1);
}

TEST_F(SupervisionTest, LostCarrierEndsARemoteCall) {
  UseRemoteCaller();
  Start();
  platform::testing::CallerHangUp(1);
  EXPECT_EQ(WaitForClose(), 0);
  EXPECT_EQ(DoorRec.CarrierDropFlag, 1);
  EXPECT_TRUE(ScreenShows("Lost carrier"));
}

// The two exceptions are tried one after the other on a line that has already dropped: first a
// local call, then a remote one with the watch off. These polls run outside RunHalting, so a close
// here would not be caught.
TEST_F(SupervisionTest, CarrierIsNotWatchedOnALocalCallOrWhenSwitchedOff) {
  UseRemoteCaller();
  door.LocalMode = 1;
  Start();
  platform::testing::CallerHangUp(1);
  EXPECT_FALSE(PollLocalKey());
  DoorRec.LocalMode = 0;
  State().CarrierWatch = 0;
  EXPECT_FALSE(PollLocalKey());
  EXPECT_EQ(DoorRec.CarrierDropFlag, 0);
  PushKeys("z");
  EXPECT_EQ(GetKey(), 'z');
}

TEST_F(SupervisionTest, AnEventRunsOnceAtItsMinute) {
  Start();
  SetClock(11, 59, 0);
  // Uses up the check for minute 59 before the event is set, so that the event is next looked at
  // when the minute changes.
  PollLocalKey();
  State().Event.EventTime = "12:00";
  State().Event.EventFlags = 0x04;  // CD start: the border stays red after it ran
  State().Event.EventText = "";
  SetClock(11, 59, 30);
  PollLocalKey();
  EXPECT_EQ(platform::testing::VideoState().border, 0);
  SetClock(12, 0, 0);
  PollLocalKey();
  EXPECT_EQ(platform::testing::VideoState().border, 4);
  EXPECT_EQ(State().LastEvent.EventTime.Get(), PString("12:00"));
  EXPECT_EQ(State().LastMinute, 0);

  // The same event due again in the next minute, or in the same minute, does not run again.
  SetBorder(0);
  State().Event.EventTime = "12:00";
  PollLocalKey();
  SetClock(12, 0, 40);
  PollLocalKey();
  EXPECT_EQ(platform::testing::VideoState().border, 0);
}

TEST_F(SupervisionTest, ForcedLogoffEventShowsLogoffAndCloses) {
  UseRemoteCaller();
  Start();
  platform::testing::CallerReceived(1);
  State().Event.EventTime = "10:02";
  State().Event.EventFlags = 0x09;
  // The event's minute is the first boundary of this wait. The inactivity limit would come only at
  // 10:06, so the close at 10:02 is the event's.
  SetClock(10, 1, 30);
  EXPECT_EQ(WaitForClose(), 0);
  EXPECT_EQ(ClockHhMm(), "10:02");
  EXPECT_NE(platform::testing::CallerReceived(1).find("The board has an event now."), std::string::npos);
  EXPECT_TRUE(ScreenShows("Forced logoff"));
}

// The first poll checks the events whatever the minute, so what holds this one back is its time
// matching LastEvent, not an unchanged minute.
TEST_F(SupervisionTest, AnEventThatHasRunIsNotRunAgain) {
  Start();
  State().Event.EventTime = "10:02";
  State().Event.EventFlags = 0x09;
  State().LastEvent.EventTime = "10:02";
  SetClock(10, 2, 0);
  EXPECT_FALSE(PollLocalKey());
  EXPECT_EQ(State().EventPending, 0);
}

// The three lights are the bits 0x70 of the flag byte, and the shift states in the low bits must
// survive: 0x03 becomes 0x73, and clearing the Num light's 0x20 gives 0x53.
TEST_F(SupervisionTest, KeyboardLightsAndScreenSwitch) {
  Start();
  platform::KeyboardFlags() = 0x03;
  SetCapsLight(true);
  SetNumLight(true);
  SetScrollLight(true);
  EXPECT_EQ(platform::KeyboardFlags(), 0x73);
  SetNumLight(false);
  EXPECT_EQ(platform::KeyboardFlags(), 0x53);
  SetCapsLight(false);
  SetScrollLight(false);
  EXPECT_EQ(platform::KeyboardFlags(), 0x03);
  ScreenOff();
  EXPECT_FALSE(platform::testing::VideoState().refresh_on);
  ScreenOn();
  EXPECT_TRUE(platform::testing::VideoState().refresh_on);
}

TEST_F(SupervisionTest, TheCallerIsServedBeforeTheLocalKeyboard) {
  UseRemoteCaller();
  Start();
  // The local key is queued first, so the order of arrival cannot explain why the caller's key is
  // returned first.
  PushKeys("L");
  platform::testing::CallerType(1, "C");
  EXPECT_EQ(WaitKey(), 'C');
  EXPECT_EQ(State().KeySource, KeyFrom::kCaller);
  EXPECT_EQ(WaitKey(), 'L');
  EXPECT_EQ(State().KeySource, KeyFrom::kLocalKeyboard);
}

// Every orderly end of a remote call: its reason on the local screen, its exit code, whether the
// line is hung up, and the node status written for the board.
struct CloseCase {
  // Also selects the trigger in CloseTest, by exact comparison. A reason with no branch there,
  // such as "User timeout", triggers nothing, and the wait runs on to the inactivity limit.
  const char* reason;
  int code;
  bool hangs_up;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.reason; }

class CloseTest : public SupervisionTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, EndsWithItsReasonCodeAndHangUp) {
  const CloseCase& c = GetParam();
  const std::string reason = c.reason;
  UseRemoteCaller();
  // The time has to be set before Start, which hands it to the door; the other triggers act on the
  // running door and follow below.
  if (reason == "Usertime expired") door.TimeLeft = 60;
  Start();
  State().LockoutAndLogEnabled = 1;
  if (reason == "Lost carrier") platform::testing::CallerHangUp(1);
  if (reason == "Forced logoff") {
    State().Event.EventTime = "10:01";
    State().Event.EventFlags = 0x09;
  }
  if (reason == "Sysop hangup.") PushKeys("{Alt-H}");
  if (reason == "Sysop exit.") PushKeys("{Alt-X}");
  if (reason == "User lockout.") PushKeys("{Alt-L}");
  // Taken after the triggers, so that only hang-ups made during the wait count.
  const int hang_ups = platform::testing::CallerHangUps(1);
  EXPECT_EQ(WaitForClose(), c.code);
  EXPECT_TRUE(ScreenShows("\xFE " + reason)) << reason;
  if (c.hangs_up)
    EXPECT_GT(platform::testing::CallerHangUps(1), hang_ups);
  else
    EXPECT_EQ(platform::testing::CallerHangUps(1), hang_ups);
  const std::string node = ReadFile("NODE.1");
  // An ASSERT, because the next line indexes into the string and must not run on a shorter file.
  ASSERT_EQ(node.size(), 106u);
  EXPECT_EQ(node[71], 0);  // the node is free again
}

INSTANTIATE_TEST_SUITE_P(Closes, CloseTest,
                         ::testing::Values(CloseCase{"User timeout", 0, true}, CloseCase{"Lost carrier", 0, true},
                                           CloseCase{"Forced logoff", 0, true}, CloseCase{"Usertime expired", 0, true},
                                           CloseCase{"Sysop hangup.", 0, true}, CloseCase{"User lockout.", 0, true},
                                           CloseCase{"Sysop exit.", 100, false}));

// The key is already waiting when the alert begins. The alert notices it after one flash but does
// not consume it, so GetKey still returns it. The line goes on ringing, and with the keyboard
// empty the next poll gives the full ten flashes, one tone each.
TEST_F(RingTest, AKeyStopsTheAlertAtOnce) {
  Start();
  platform::testing::CallerSetRing(1, true);
  PushKeys("q");
  const int bells = platform::testing::VideoState().bells;
  EXPECT_TRUE(PollLocalKey());
  // One flash and its tone, then the key ends the alert; the lights are put out.
  EXPECT_EQ(platform::testing::VideoState().bells - bells, 1);
  EXPECT_EQ(platform::testing::VideoState().border, 0);
  EXPECT_EQ(platform::KeyboardFlags() & 0x70, 0);
  EXPECT_EQ(GetKey(), 'q');
  // Without a key the alert flashes ten times.
  const int before = platform::testing::VideoState().bells;
  EXPECT_FALSE(PollLocalKey());
  EXPECT_EQ(platform::testing::VideoState().bells - before, 10);
}

// A byte is already in the receive ring when the carrier drops. The wait must look at the carrier
// before it takes the byte, or it would return x to a door whose caller has gone.
TEST_F(SupervisionTest, ACallersByteIsNotTakenOnceTheCarrierIsGone) {
  UseRemoteCaller();
  Start();
  platform::testing::CallerType(1, "x");
  // The byte reaches the receive ring at the machine's next call boundary.
  platform::KeyPressed();
  // Without a byte waiting the test would pass for the wrong reason, as an ordinary lost carrier.
  ASSERT_TRUE(PortCharReady());
  platform::testing::CallerHangUp(1);
  uint8_t key = 0;
  const int code = platform::RunHalting({"1"}, [&] {
    // The halt leaves the lambda before this assignment is made, so key keeps its 0.
    key = WaitKey();
    ADD_FAILURE() << "the wait returned " << int(key);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(DoorRec.CarrierDropFlag, 1);
  EXPECT_TRUE(ScreenShows("Lost carrier"));
}

TEST_F(SupervisionTest, TheFirstPollChecksTheEventsWhateverTheMinute) {
  // A door started in minute 0 of the hour still checks the schedule at its first poll.
  Start();
  // No poll comes before the event is set, unlike in AnEventRunsOnceAtItsMinute, so the single
  // poll below is the door's first and has to find the event due.
  SetClock(10, 0, 20);
  State().Event.EventTime = "10:00";
  State().Event.EventFlags = 0x04;  // CD start: the border stays red after it ran
  State().Event.EventText = "";
  PollLocalKey();
  EXPECT_EQ(platform::testing::VideoState().border, 4);
  EXPECT_EQ(State().LastEvent.EventTime.Get(), PString("10:00"));
  EXPECT_EQ(State().LastMinute, 0);
}

}  // namespace
