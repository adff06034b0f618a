/*
 * Checks how the door picks its next timed event from the board's schedule, describes it in a
 * title and carries it out. The tests share one state record: Event holds the event to come,
 * LastEvent the one that ran, and EventPending a log-off still to be done. FindNextEvent fills
 * Event from the node's schedule file, EventTitle turns it into text, and RunEvent acts on its
 * flags and copies it to LastEvent. Most tests start the door first and then write Event directly;
 * the last one runs the door from the schedule to the end of the call.
 */
#include "supervision/events.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "bbs/door.h"
#include "platform/clock.h"
#include "platform/idle.h"
#include "platform/testing.h"
#include "supervision/supervision.h"
#include "support/test_machine.h"
#include "text/text.h"

namespace {

using platform::testing::CallerReceived;

constexpr uint8_t kBorderRed = 4;

class EventsTest : public yaktest::DoorTest {
 protected:
  // Call this after the test has changed config and door, because the board is written here before
  // the door starts. A failed ASSERT leaves only this helper; the calling test goes on.
  void Start() {
    WriteBoard();
    ASSERT_EQ(StartDoor(), -1);
  }
  // The result of mkdir is dropped, so a directory that already exists does not fail the test.
  void MakeDir(const std::string& relative) { (void)mkdir(HostPathOf(relative).c_str(), 0755); }
  // The day is the same in every call, so the cases differ only in the time of day.
  static void SetClock(int hour, int minute, int second) {
    platform::SetVirtualClock(2026, 12, 22, hour, minute, second, 0);
  }
  // Writes the coming event straight into the state, without a schedule file, so flag values that
  // no schedule line here produces can be tried too.
  static void SetEvent(const char* time, uint8_t flags, const char* text) {
    State().Event.EventTime = time;
    State().Event.EventFlags = flags;
    State().Event.EventText = text;
  }
  static std::string EventTime() { return State().Event.EventTime.Get().Str(); }
  static int EventFlags() { return State().Event.EventFlags; }
  static std::string EventText() { return State().Event.EventText.Get().Str(); }
};

// One schedule, the moment it is read and the event expected in the state afterwards. In the flags
// the low four bits hold the kind, 0x10 means offline, 0x20 online, 0x40 on hook and 0x80 off
// hook. LOGOFF gives 0x29; a following OFFHOOK clears the kind but keeps the online bit, which
// leaves 0xA0.
struct ScheduleCase {
  const char* label;
  std::string schedule;
  int hour, minute, second;
  const char* last_event;  // time of the event that ran last
  const char* time;        // the event afterwards
  int flags;
  const char* text;
};

TEST_F(EventsTest, FindsTheSoonestEventAfterTheCurrentMinute) {
  const std::string day = "06:00 RESET\r\n; the nightly log-off\r\n\r\n23:30 LOGOFF\r\n";
  // A last_event of "xx:xx" matches no schedule time, so nothing is skipped. In "not the one that
  // ran" the clock says 23:31 and 06:00 would come first, but it ran last, so tomorrow's 23:30 is
  // taken.
  const std::vector<ScheduleCase> cases = {
      {"later today", day, 23, 0, 0, "xx:xx", "23:30", 0x29, "before"},
      {"wraps to tomorrow", day, 23, 45, 0, "xx:xx", "06:00", 0x11, "before"},
      {"not the current minute", day, 23, 30, 40, "xx:xx", "06:00", 0x11, "before"},
      {"not the one that ran", day, 23, 31, 0, "06:00", "23:30", 0x29, "before"},
      {"same time: the last line wins", "12:00 BEEP 1\r\n12:00 BEEP 2\r\n11:00 BEEP 3\r\n", 11, 30, 0, "xx:xx", "12:00",
       0x08, "2"},
      {"last keyword wins", "12:00 LOGOFF OFFHOOK\r\n", 10, 0, 0, "xx:xx", "12:00", 0xA0, "before"},
      {"argument that is a keyword", "12:00 TYPE BEEP\r\n", 10, 0, 0, "xx:xx", "12:00", 0x28, "BEEP"},
      {"reset clears the online bit", "12:00 LOGOFF RESET\r\n", 10, 0, 0, "xx:xx", "12:00", 0x11, "before"},
      {"run is offline", "12:00 RUN MAINT ONHOOK\r\n", 10, 0, 0, "xx:xx", "12:00", 0x50, "MAINT"},
      {"online door", "12:00 rundoor Trivia\r\n", 10, 0, 0, "xx:xx", "12:00", 0x23, "Trivia"},
      {"cd play and stop", "12:00 CDPLAY 7\r\n13:00 CDSTOP\r\n", 12, 30, 0, "xx:xx", "13:00", 0x05, "before"},
      {"text cut to 30", "12:00 TYPE ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\r\n", 10, 0, 0, "xx:xx", "12:00", 0x26,
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"},
      {"unknown words take only the time", "12:00 SOMETHING ELSE\r\n", 10, 0, 0, "xx:xx", "12:00", 0x03, "before"},
      {"time word longer than five", "12:00:30 BEEP 4\r\n", 10, 0, 0, "xx:xx", "12:00", 0x08, "4"},
      {"one-digit hour only when nothing else", "9:30 BEEP 3\r\n11:00 RESET\r\n", 10, 0, 0, "xx:xx", "11:00", 0x11,
       "before"},
      {"one-digit hour as the last resort", "9:30 BEEP 3\r\n", 10, 0, 0, "xx:xx", "9:30", 0x08, "3"},
      {"only the current minute: unchanged", "10:00 BEEP 3\r\n", 10, 0, 0, "xx:xx", "08:00", 0x03, "before"},
      {"time without keywords: unchanged", "12:00\r\n", 10, 0, 0, "xx:xx", "08:00", 0x03, "before"},
      {"comments only: unchanged", ";12:00 RESET\r\n\r\n", 10, 0, 0, "xx:xx", "08:00", 0x03, "before"},
  };
  Start();
  for (const ScheduleCase& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile("EVENTS.1", c.schedule);
    SetClock(c.hour, c.minute, c.second);
    // These values show what FindNextEvent left alone: LOGOFF has no argument, so the text stays
    // "before", and unknown words change the time but keep the flags 0x03.
    SetEvent("08:00", 0x03, "before");
    State().LastEvent.EventTime = c.last_event;
    FindNextEvent();
    EXPECT_EQ(EventTime(), c.time);
    EXPECT_EQ(EventFlags(), c.flags);
    EXPECT_EQ(EventText(), c.text);
  }
}

TEST_F(EventsTest, MissingScheduleLeavesTheEventAndTheScheduleUsesTheDropRecordNode) {
  door.NodeNumber = 2;
  Start();
  // The door runs as node 2, so this file of node 1 must not be read.
  WriteFile("EVENTS.1", "12:00 LOGOFF\r\n");
  SetClock(10, 0, 0);
  SetEvent("00:00", 0x01, "");
  FindNextEvent();
  EXPECT_EQ(EventTime(), "00:00");
  EXPECT_EQ(EventFlags(), 0x01);

  // The door is not started again: FindNextEvent looks for the file at each call.
  WriteFile("EVENTS.2", "12:00 LOGOFF\r\n");
  FindNextEvent();
  EXPECT_EQ(EventTime(), "12:00");
  EXPECT_EQ(EventFlags(), 0x29);
}

TEST_F(EventsTest, TitleDescribesTheEventIn50Characters) {
  struct Case {
    const char* time;
    int flags;
    const char* text;
    std::string title;
  };
  // Fills the description to its 36 columns. A longer string would make the unsigned subtraction
  // wrap and the string constructor throw.
  auto pad = [](std::string s) { return s + std::string(36 - s.size(), ' '); };
  // A title is 36 columns of description, 7 for the hook, a space and 6 for the online state, 50
  // in all. "12:00 Type " takes 11 columns, so only 25 of the 30 letters and digits fit. With both
  // hook bits set, as in 0xC2, "Offhook" is shown; a kind without a description, as in 0x0A,
  // blanks the time as well.
  const Case cases[] = {
      {"08:15", 0x08, "5", pad("08:15 Beep 5 ") + "  -    " + " " + " Both "},
      {"00:00", 0x01, "", pad("00:00 BBS Reset ") + "  -    " + " " + " Both "},
      {"12:00", 0xA0, "", pad("12:00 No Event ") + "Offhook" + " " + " Yes  "},
      {"06:00", 0x11, "", pad("06:00 BBS Reset ") + "  -    " + " " + " No   "},
      {"23:30", 0x29, "", pad("23:30 Forced Logoff ") + "  -    " + " " + " Yes  "},
      {"12:00", 0x50, "MAINT", pad("12:00 No Event ") + "Onhook " + " " + " No   "},
      {"12:00", 0xC2, "", pad("12:00 Exit BBS ") + "Offhook" + " " + " Both "},
      {"12:00", 0x23, "Trivia", pad("12:00 Online Door Trivia ") + "  -    " + " " + " Yes  "},
      {"12:00", 0x04, "7", pad("12:00 Cd Start Track:7 ") + "  -    " + " " + " Both "},
      {"12:00", 0x05, "", pad("12:00 Cd Stop") + "  -    " + " " + " Both "},
      {"12:00", 0x26, "NEWS", pad("12:00 Type NEWS ") + "  -    " + " " + " Yes  "},
      {"12:00", 0x17, "MAINT", pad("12:00 Offline Door MAINT ") + "  -    " + " " + " No   "},
      {"12:00", 0x0A, "", pad("") + "  -    " + " " + " Both "},
      {"12:00", 0x06, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123",
       std::string("12:00 Type ABCDEFGHIJKLMNOPQRSTUVWXY") + "  -    " + " " + " Both "},
  };
  Start();
  for (const Case& c : cases) {
    SetEvent(c.time, static_cast<uint8_t>(c.flags), c.text);
    PString title = EventTitle();
    EXPECT_EQ(title.Str(), c.title) << c.time << " " << c.flags;
    EXPECT_EQ(title.Length(), 50);
  }
}

TEST_F(EventsTest, ForcedLogoffIsLeftPendingWithARedBorder) {
  Start();
  SetEvent("12:00", 0x29, "");
  // RunEvent does not end the call for a forced log-off; it only marks it as pending.
  RunEvent();
  EXPECT_EQ(State().EventPending, 1);
  EXPECT_EQ(platform::testing::VideoState().border, kBorderRed);
  EXPECT_EQ(State().LastEvent.EventTime.Get().Str(), "12:00");
  EXPECT_EQ(State().LastEvent.EventFlags, 0x29);
}

TEST_F(EventsTest, ModemTextsGoToTheLineAndOnHookHangsUp) {
  UseRemoteCaller();
  config.EventModemString = "ATH1M0";
  Start();
  // Takes away what the start-up sent, so that the next read holds only the modem text.
  CallerReceived(1);
  SetEvent("12:00", 0x80 | 0x01, "");
  RunEvent();
  EXPECT_EQ(CallerReceived(1), "ATH1M0\r");
  EXPECT_EQ(State().EventPending, 0);
  EXPECT_EQ(platform::testing::VideoState().border, 0);  // a board reset: black again

  // Hang-ups are counted from here, since only the one caused by the on-hook bit matters.
  int hang_ups = platform::testing::CallerHangUps(1);
  SetEvent("12:01", 0x40 | 0x02, "");
  RunEvent();
  EXPECT_EQ(platform::testing::CallerHangUps(1), hang_ups + 1);
  EXPECT_EQ(CallerReceived(1), "");
}

TEST_F(EventsTest, BeepsSoundTheCountOfTheirText) {
  Start();
  struct Case {
    const char* text;
    int beeps;
  };
  // Zero, a negative number and a word that is no number all give no beep, yet the border still
  // turns red.
  for (const Case& c : {Case{"3", 3}, Case{"0", 0}, Case{"-2", 0}, Case{"BEEP", 0}}) {
    SCOPED_TRACE(c.text);
    SetEvent("08:15", 0x08, c.text);
    int bells = platform::testing::VideoState().bells;
    int64_t start_ms = platform::MonotonicMs();
    RunEvent();
    EXPECT_EQ(platform::testing::VideoState().bells - bells, c.beeps);
    // Each beep takes 150 ms on the door's clock, so "3" must take exactly 450 ms.
    EXPECT_EQ(platform::MonotonicMs() - start_ms, c.beeps * 150);
    EXPECT_EQ(platform::testing::VideoState().border, kBorderRed);
    EXPECT_EQ(State().EventPending, 0);
  }
}

// Only the first action that fits the flags is done; the border stays red for every event that
// the door leaves to the board.
TEST_F(EventsTest, RunEventDoesTheFirstActionThatFitsTheFlags) {
  UseRemoteCaller();
  config.LanguageDirs[0] = "C:\\TEXT1";
  MakeDir("TEXT1");
  // The event's text "2" is both a beep count and the name of a text to show.
  WriteFile("TEXT1/2.ANS", "the event text");
  Start();
  struct Case {
    const char* label;
    uint8_t flags;
    bool pending;
    int beeps;
    bool shown;
    uint8_t border;
  };
  // The flags are matched by bits, not by whole values: 0x0B contains both bits of the log-off
  // kind 0x09 and so counts as one, although its beep bit is set too. Likewise 0x27 contains the
  // text bits 0x06 and is shown, while 0x36 is not, because its offline bit is set beside the
  // online one.
  const Case cases[] = {
      {"forced log-off", 0x29, true, 0, false, kBorderRed},
      {"log-off bits before the beep", 0x0B, true, 0, false, kBorderRed},
      {"beep", 0x08, false, 2, false, kBorderRed},
      {"beep before the online text", 0x2C, false, 2, false, kBorderRed},
      {"text while on line", 0x26, false, 0, true, kBorderRed},
      {"any kind with the text bits, on line", 0x27, false, 0, true, kBorderRed},
      {"text meant for both", 0x36, false, 0, false, kBorderRed},
      {"cd stop", 0x05, false, 0, false, kBorderRed},
      {"offline door", 0x17, false, 0, false, kBorderRed},
      {"cd start", 0x04, false, 0, false, kBorderRed},
      {"no event", 0x00, false, 0, false, 0},
      {"board reset", 0x11, false, 0, false, 0},
      {"exit to the board", 0x02, false, 0, false, 0},
      {"online door", 0x23, false, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A forced log-off leaves this at 1, which would spoil the cases after it.
    State().EventPending = 0;
    SetEvent("12:00", c.flags, "2");
    CallerReceived(1);
    int bells = platform::testing::VideoState().bells;
    RunEvent();
    EXPECT_EQ(State().EventPending, c.pending ? 1 : 0);
    EXPECT_EQ(platform::testing::VideoState().bells - bells, c.beeps);
    EXPECT_EQ(CallerReceived(1).find("the event text") != std::string::npos, c.shown);
    // The black cases come after red ones, so RunEvent itself has to turn the border black again.
    EXPECT_EQ(platform::testing::VideoState().border, c.border);
    EXPECT_EQ(State().LastEvent.EventFlags, c.flags);
  }
}

TEST_F(EventsTest, TypeEventShowsItsTextFromTheLanguageDirectoryWhileOnline) {
  UseRemoteCaller();
  config.LanguageDirs[0] = "C:\\TEXT1";
  config.LanguageDirs[1] = "C:\\TEXT2";
  MakeDir("TEXT1");
  MakeDir("TEXT2");
  WriteFile("TEXT1/NEWS.ANS", "news of language one");
  WriteFile("TEXT2/NEWS.ANS", "news of language two");
  Start();
  struct Case {
    int language;
    uint8_t flags;
    const char* shown;
  };
  // Language n reads LanguageDirs[n - 1], so language 2 finds its text in TEXT2.
  const Case cases[] = {
      {2, 0x26, "news of language two"},
      {9, 0x26, "news of language one"},  // outside 1..5: language 1
      {1, 0x16, nullptr},                 // meant for when nobody is on line
      {1, 0x06, nullptr},                 // neither online nor offline
  };
  for (const Case& c : cases) {
    // The trace is one decimal number: language 2 with flags 0x26, which is 38, shows as 2038.
    SCOPED_TRACE(c.language * 1000 + c.flags);
    DoorRec.Language = static_cast<uint8_t>(c.language);
    SetEvent("12:00", c.flags, "NEWS");
    CallerReceived(1);
    RunEvent();
    std::string got = CallerReceived(1);
    if (c.shown) {
      EXPECT_NE(got.find(c.shown), std::string::npos) << got;
    } else {
      // Both texts begin with "news of", so this catches either language's file.
      EXPECT_EQ(got.find("news of"), std::string::npos) << got;
    }
    EXPECT_EQ(platform::testing::VideoState().border, kBorderRed);
  }
}

// The door starts half a minute before midnight, when the start-up event (a board reset at
// 00:00) is due; the schedule is read then and its log-off comes two minutes later.
class EventsBeforeMidnightTest : public EventsTest {
 protected:
  void SetUp() override {
    // The start time has to be set before the base SetUp prepares the test machine.
    machine.clock_start = "2026-12-22T23:59:30";
    EventsTest::SetUp();
  }
};

TEST_F(EventsBeforeMidnightTest, KeyWaitEndsTheCallAtTheLogoffMinute) {
  UseRemoteCaller();
  config.LanguageDirs[0] = "C:\\TEXT1";
  MakeDir("TEXT1");
  WriteFile("TEXT1/LOGOFF.ANS", "The board closes now.");
  WriteFile("EVENTS.1", "; maintenance\r\n00:02 LOGOFF\r\n23:00 RESET\r\n");
  WriteBoard();
  std::string minute_at_end;
  // The loop has no exit of its own: the door ends the call from inside it and RunDoor returns the
  // exit code. The variable lives outside the lambda and is set again on every turn, so it keeps
  // the minute of the last turn, 00:02, two and a half minutes after the start.
  int code = RunDoor([&] {
    for (;;) {
      minute_at_end = TimeNowShort().Str();
      PollLocalKey();
      platform::IdleWait();
    }
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(minute_at_end, "00:02");
  EXPECT_NE(CallerReceived(1).find("The board closes now."), std::string::npos);
  std::string node = ReadFile("NODE.1");
  // The size is asserted first, so that the index below stays inside the node record.
  ASSERT_EQ(node.size(), 106u);
  EXPECT_EQ(static_cast<uint8_t>(node[71]), 0);
}

}  // namespace
