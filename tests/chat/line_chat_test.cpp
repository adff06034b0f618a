// The line chat as the sysop and the caller meet it: started by the sysop's key, both parties
// typing in their colours, word wrap, the replacement table, the chat time and the board's
// files, and the ends of a call from inside the chat.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "bbs/door.h"
#include "chat/chat.h"
#include "chat_fixture.h"
#include "comm/port.h"
#include "console/keys.h"
#include "platform/clock.h"
#include "platform/testing.h"
#include "supervision/events.h"
#include "support/vt_screen.h"

namespace {

using chattest::kCallerAttr;
using chattest::kSysopAttr;
using chattest::LocalRowWith;
using chattest::RowWith;
using platform::testing::CallerReceived;
using platform::testing::PushKeys;
using platform::testing::ScreenAttr;
using platform::testing::ScreenRow;

class LineChatTest : public chattest::ChatTest {};

TEST_F(LineChatTest, BothPartiesTypeInTheirColoursOnBothScreens) {
  UseRemoteCaller();
  door.ChatRequested = 1;
  WriteBoard();
  WriteChatFiles();
  script.CallerTypes("Hi sysop\r").SysopTypes("Hello there{Enter}").SysopTypes("{F1}");

  uint8_t key = 0;
  const int code = RunDoor([&] {
    PushKeys("{F1}");
    script.Start();
    key = GetKey();
  });
  ASSERT_EQ(code, 0);
  EXPECT_EQ(key, 13);
  EXPECT_TRUE(script.Done());

  yaktest::VtScreen caller;
  caller.Feed(CallerReceived(1));
  const int begins = RowWith(caller, "Chat begins.");
  ASSERT_GT(begins, 0) << caller.Text();
  const int hi = RowWith(caller, "Hi sysop");
  const int hello = RowWith(caller, "Hello there");
  EXPECT_EQ(hi, begins + 1) << caller.Text();
  EXPECT_EQ(hello, hi + 1) << caller.Text();
  EXPECT_EQ(caller.Row(hi).substr(0, 8), "Hi sysop");
  EXPECT_EQ(caller.Cell(1, hi).PcAttr(), kCallerAttr);
  EXPECT_EQ(caller.Cell(8, hi).PcAttr(), kCallerAttr);
  EXPECT_EQ(caller.Cell(1, hello).PcAttr(), kSysopAttr);
  EXPECT_EQ(caller.Cell(11, hello).PcAttr(), kSysopAttr);
  EXPECT_EQ(RowWith(caller, "Chat ends."), hello + 2) << caller.Text();

  // The sysop's screen mirrors the same lines in the same colours.
  const int local_hi = LocalRowWith("Hi sysop");
  const int local_hello = LocalRowWith("Hello there");
  ASSERT_GT(local_hi, 0);
  EXPECT_EQ(local_hello, local_hi + 1);
  EXPECT_EQ(ScreenAttr(1, local_hi), kCallerAttr);
  EXPECT_EQ(ScreenAttr(1, local_hello), kSysopAttr);
  EXPECT_GT(LocalRowWith("Chat ends."), local_hello);

  // The chat is on the caller's record, the page is answered, the board knows.
  EXPECT_EQ(DoorRec.ChattedFlag, 1);
  EXPECT_EQ(DoorRec.ChatRequested, 0);
  EXPECT_EQ(State().PauseEnabled, 1);
  EXPECT_EQ(NodeActivity(), 17);
  const std::string log = Log();
  const size_t started = log.find("10:00:00  Sysop started linechat.\r\n");
  const size_t ended = log.find("  Sysop ended linechat.\r\n");
  EXPECT_NE(started, std::string::npos) << log;
  EXPECT_NE(ended, std::string::npos) << log;
  EXPECT_LT(started, ended);
}

TEST_F(LineChatTest, TheCallersEscAndControlKeysTypeNothing) {
  UseRemoteCaller();
  WriteBoard();
  WriteChatFiles();
  // The caller's ESC comes first in the sysop's key wait too; it must not end the chat.
  script
      .Then([] {
        platform::testing::CallerType(1,
                                      "a\x1b\x01\x07"
                                      "b");
        PushKeys("c");
      })
      .SysopTypes("{Esc}");

  const int code = RunDoor([&] {
    script.Start();
    LineChat(1);
  });
  ASSERT_EQ(code, 0);
  EXPECT_TRUE(script.Done());
  yaktest::VtScreen caller;
  caller.Feed(CallerReceived(1));
  const int row = RowWith(caller, "abc");
  ASSERT_GT(row, 0) << caller.Text();
  EXPECT_EQ(caller.Row(row).substr(0, 4), "abc ");
  EXPECT_EQ(caller.Cell(2, row).PcAttr(), kCallerAttr);
  EXPECT_EQ(caller.Cell(3, row).PcAttr(), kSysopAttr);
  EXPECT_NE(RowWith(caller, "Chat ends."), 0);
}

TEST_F(LineChatTest, SecondModeShowsItsOwnTextAndALanguageOutsideTheRangeBecomesOne) {
  door.Language = 7;
  WriteBoard();
  WriteChatFiles();
  const int code = RunDoor([&] {
    PushKeys("{F2}hi{Esc}");
    EXPECT_EQ(GetKey(), 13);
  });
  ASSERT_EQ(code, 0);
  EXPECT_EQ(DoorRec.Language, 1);
  EXPECT_GT(LocalRowWith("The sysop is here."), 0);
  EXPECT_EQ(LocalRowWith("Chat begins."), 0);
  EXPECT_GT(LocalRowWith("hi"), LocalRowWith("The sysop is here."));
  EXPECT_GT(LocalRowWith("Chat ends."), 0);
}

// What the caller's screen shows of the lines that one sysop's typing makes.
struct WrapCase {
  const char* name;
  std::string word_wrap;  // WORDWRAP.CFG
  std::string keys;
  std::string first;   // the row the typing starts on, trailing spaces removed
  std::string second;  // the row after it, when the typing reached it
};

std::string Trimmed(std::string row) {
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

TEST_F(LineChatTest, WordWrapAndReplacements) {
  UseRemoteCaller();
  WriteBoard();
  WriteChatFiles();
  WriteLanguageText("CHATSTAR.PCB", "@X07--\r\n");
  WriteLanguageText("CHATEND.PCB", "@X07\r\n==");
  const std::string a78(78, 'a');
  const std::string x70(70, 'x');
  const std::string a75(75, 'a');
  const WrapCase cases[] = {
      {"one long word breaks", "", a78 + "b", a78, "b"},
      {"the unfinished word moves down", "", x70 + " abcdefgh", x70, "abcdefgh"},
      {"a space past the end does not wrap", "", a78 + " ", a78, ""},
      {"backspace", "", "abc{Bksp}{Bksp}d", "ad", ""},
      {"replaced at once, even inside a word", "u you\r\n", "bus", "byous", ""},
      {"keys compare in capitals", "brb be_right_back\r\n", "BrB!", "be right back!", ""},
      {"spaces in the key", "_u_ _you_\r\n", "bus a u b", "bus a you b", ""},
      {"a replacement past the end starts a new line", "u you\r\n", a75 + " u", a75, "you"},
      {"entries apply in order", "a b\r\nb c\r\n", "xa", "xc", ""},
      {"an empty line ends the table", "u you\r\n\r\nz zed\r\n", "uz", "youz", ""},
      {"a line of spaces ends the table", "u you\r\n   \r\nz zed\r\n", "uz", "youz", ""},
      {"the last line without a line end counts", "u you\r\nz zed", "uz", "youzed", ""},
  };
  ASSERT_EQ(StartDoor(), -1);
  for (const WrapCase& c : cases) {
    WriteWordWrap(c.word_wrap);
    CallerReceived(1);
    PushKeys(c.keys + "{Esc}");
    LineChat(1);
    yaktest::VtScreen caller;
    caller.Feed("\x1b[2J\x1b[H" + CallerReceived(1));
    const int start = RowWith(caller, "--");
    ASSERT_GT(start, 0) << c.name;
    EXPECT_EQ(Trimmed(caller.Row(start + 1)), c.first) << c.name << "\n" << caller.Text();
    const int next = start + 2;
    if (!c.second.empty()) {
      EXPECT_EQ(Trimmed(caller.Row(next)), c.second) << c.name << "\n" << caller.Text();
    }
    EXPECT_EQ(Trimmed(caller.Row(c.second.empty() ? next : next + 1)), "==") << c.name << "\n" << caller.Text();
  }
}

TEST_F(LineChatTest, MissingTablesAndTextsLeaveAPlainChat) {
  UseRemoteCaller();
  WriteBoard();
  const int code = RunDoor([&] {
    PushKeys("{F1}u ok{F1}");
    EXPECT_EQ(GetKey(), 13);
  });
  ASSERT_EQ(code, 0);
  yaktest::VtScreen caller;
  caller.Feed(CallerReceived(1));
  EXPECT_GT(RowWith(caller, "u ok"), 0) << caller.Text();
  EXPECT_NE(Log().find("Sysop ended linechat."), std::string::npos);
}

TEST_F(LineChatTest, BoardCodesTypedByTheCallerAreShownNotCarriedOut) {
  UseRemoteCaller();
  WriteBoard();
  WriteChatFiles();
  // A word that wraps is printed again whole; the codes in it must stay text.
  const std::string fill(70, 'x');
  script.CallerTypes(fill + " @CLS@@HANGUP@").SysopTypes("{Esc}");
  const int code = RunDoor([&] {
    script.Start();
    LineChat(1);
  });
  ASSERT_EQ(code, 0);
  EXPECT_TRUE(platform::testing::CallerDtr(1));
  EXPECT_EQ(platform::testing::CallerHangUps(1), 0);
  yaktest::VtScreen caller;
  caller.Feed(CallerReceived(1));
  const int row = RowWith(caller, "@CLS@@HANGUP@");
  ASSERT_GT(row, 0) << caller.Text();
  EXPECT_EQ(Trimmed(caller.Row(row - 1)), fill);
}

struct TimeCase {
  const char* start;  // the clock when the chat begins
  int64_t length_ms;  // until the sysop ends it
  int32_t total_before, record_before;
  int32_t total_after, record_after;
};

TEST_F(LineChatTest, ChatTimeIsAddedInWholeMinutes) {
  WriteBoard();
  const TimeCase cases[] = {
      {"10:00:00", 90'000, 1000, 30, 1060, 60},             // 90 s over one minute boundary, a new record
      {"10:00:50", 20'000, 1000, 30, 1060, 60},             // 20 s over a boundary counts a minute
      {"10:00:10", 40'000, 1000, 30, 1000, 30},             // within one minute: nothing
      {"10:00:00", 150'000, 500, 600, 620, 600},            // not longer than the record
      {"23:59:30", 60'000, 0, 0, 60, 60},                   // past midnight
      {"10:00:00", 90'000, 2147483600, 0, 2147483647, 60},  // the total stops at its largest value
  };
  ASSERT_EQ(StartDoor(), -1);
  for (const TimeCase& c : cases) {
    const int hour = std::stoi(std::string(c.start, 2));
    const int minute = std::stoi(std::string(c.start + 3, 2));
    const int second = std::stoi(std::string(c.start + 6, 2));
    platform::SetVirtualClock(2026, 12, 22, hour, minute, second, 0);
    DoorRec.TimeOn = c.start;
    DoorRec.ChatTotal = c.total_before;
    DoorRec.ChatRecord = c.record_before;
    script.SysopTypes("{F1}", c.length_ms);
    script.Start();
    LineChat(1);
    EXPECT_TRUE(script.Done()) << c.start;
    EXPECT_EQ(DoorRec.ChatTotal, c.total_after) << c.start;
    EXPECT_EQ(DoorRec.ChatRecord, c.record_after) << c.start;
  }
}

struct CloseCase {
  const char* name;
  std::function<void(chattest::Script&)> ending;
  int32_t time_left;
  const char* reason;
  int exit_code;
};

TEST_F(LineChatTest, TheCallCanEndFromInsideTheChat) {
  const CloseCase cases[] = {
      {"carrier lost", [](chattest::Script& s) { s.CallerTypes("bye").CallerHangsUp(); }, 3600, "Lost carrier", 0},
      {"sysop hang-up", [](chattest::Script& s) { s.SysopTypes("{Alt-H}"); }, 3600, "Sysop hangup.", 0},
      {"sysop exit", [](chattest::Script& s) { s.SysopTypes("{Alt-X}"); }, 3600, "Sysop exit.", 100},
      // The time limit acts when a key arrives after the time ran out.
      {"time used up", [](chattest::Script& s) { s.CallerTypes("x", 130'000); }, 120, "Usertime expired", 0},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    UseRemoteCaller();
    door.TimeLeft = c.time_left;
    WriteBoard();
    WriteChatFiles();
    c.ending(script);
    const int code = RunDoor([&] {
      PushKeys("{F1}");
      script.Start();
      GetKey();
      ADD_FAILURE() << "the chat returned";
    });
    EXPECT_EQ(code, c.exit_code);
    EXPECT_GT(LocalRowWith(c.reason), 0);
    EXPECT_EQ(NodeActivity(), 0);  // the close wrote the node status after the chat's 17
    const std::string log = Log();
    EXPECT_NE(log.find("Sysop started linechat."), std::string::npos) << log;
    EXPECT_EQ(log.find("Sysop ended linechat."), std::string::npos) << log;
    EXPECT_EQ(DoorRec.ChatTotal, 0);
  }
}

// The sysop's ESC and the caller's byte arrive together: the caller's byte is typed before the
// chat ends, so nothing the caller typed is left for the board.
TEST_F(LineChatTest, TheCallersByteThatComesWithTheSysopsEscIsStillTyped) {
  UseRemoteCaller();
  WriteBoard();
  WriteChatFiles();
  script.Then([] {
    PushKeys("{Esc}");
    platform::testing::CallerType(1, "q");
  });
  ASSERT_EQ(StartDoor(), -1);
  CallerReceived(1);
  script.Start();
  LineChat(1);
  ASSERT_TRUE(script.Done());
  EXPECT_FALSE(PortCharReady());
  const std::string received = CallerReceived(1);
  yaktest::VtScreen caller;
  caller.Feed(received);
  const int row = RowWith(caller, "q");
  ASSERT_GT(row, 0) << caller.Text();
  EXPECT_EQ(caller.Row(row).substr(0, 2), "q ");
  EXPECT_EQ(caller.Cell(1, row).PcAttr(), kCallerAttr);
  EXPECT_GT(RowWith(caller, "Chat ends."), row);
}

// The caller's byte that lands in the middle of the key wait that reads the sysop's ESC (here
// while an event beeps, after the wait has looked at the line) is typed in that last pass, not
// left for the board.
TEST_F(LineChatTest, TheCallersByteInTheEndingPassIsStillTyped) {
  UseRemoteCaller();
  door.TimeLeft = 170;  // the warning's delay carries the wait into the next minute
  WriteBoard();
  WriteChatFiles();
  WriteChatStrings({{200, "@DELAY@Only a few minutes left"}});
  WriteFile("EVENTS.1", "10:01 BEEP 1\r\n");
  script.SysopTypes("{Esc}", 59'950).AtHandOver([] { platform::testing::CallerType(1, "q"); }, 60'000);
  ASSERT_EQ(StartDoor(), -1);
  FindNextEvent();
  CallerReceived(1);
  script.Start();
  LineChat(1);
  ASSERT_TRUE(script.Done());
  EXPECT_FALSE(PortCharReady());
  yaktest::VtScreen caller;
  caller.Feed(CallerReceived(1));
  // The warning's line ends with a space; the caller's q follows it in the caller's colour.
  const int row = RowWith(caller, "Only a few minutes left") + 1;
  EXPECT_EQ(caller.Row(row).substr(0, 3), " q ") << caller.Text();
  EXPECT_EQ(caller.Cell(2, row).PcAttr(), kCallerAttr);
}

// Paging stays off for the whole chat and no chat starts inside it: whatever turns paging on
// in the chat's key waits (an event's text, the sysop's local file view), the parties' lines
// never meet a page prompt, and a chat key at a prompt inside the chat starts nothing.
class LineChatPagingTest : public LineChatTest {
 protected:
  void WriteBoardWithPrompts() {
    UseRemoteCaller();
    door.ScreenLines = 24;
    WriteBoard();
    WriteChatFiles();
    WriteChatStrings({{71, "Press a key"}, {72, "More (Y/n/ns)?"}});
  }
  // Thirty lines typed by the caller, each its own step. (The sysop's key wait starts the page
  // count again at every key; the caller's lines count up to the page.)
  static void ThirtyLines(chattest::Script& s) {
    for (int i = 1; i <= 30; ++i) s.CallerTypes("line" + std::to_string(i) + "\r");
  }
  // What the caller received, without its colour sequences.
  static std::string Plain(const std::string& received) {
    return std::regex_replace(received, std::regex("\x1b\\[[0-9;]*m"), "");
  }
  // Starts the chat with the sysop's F1 on a started door and runs the script; returns what
  // the caller received.
  std::string RunChat() {
    std::string received;
    const int code = RunDoor([&] {
      FindNextEvent();
      PushKeys("{F1}");
      script.Start();
      EXPECT_EQ(GetKey(), 13);
      received = CallerReceived(1);
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(script.Done());
    return received;
  }
  void ExpectEveryLineAndNoPrompt(const std::string& with_colours) {
    const std::string received = Plain(with_colours);
    EXPECT_EQ(received.find("More (Y/n/ns)?"), std::string::npos) << received;
    for (int i = 1; i <= 30; ++i)
      EXPECT_NE(received.find("line" + std::to_string(i) + "\n\r"), std::string::npos) << i << "\n" << received;
    EXPECT_NE(received.find("Chat ends."), std::string::npos);
    EXPECT_EQ(State().PauseEnabled, 1);
  }
};

TEST_F(LineChatPagingTest, AnEventsTextDoesNotTurnPagePromptsOnForTheCaller) {
  WriteBoardWithPrompts();
  WriteFile("EVENTS.1", "10:01 TYPE NEWS\r\n");
  WriteLanguageText("NEWS.PCB", "@X07News of the day.\r\n");
  script.CallerTypes("before\r", 65'000);
  ThirtyLines(script);
  script.SysopTypes("{Esc}");
  const std::string received = RunChat();
  ASSERT_NE(received.find("News of the day."), std::string::npos) << received;
  EXPECT_LT(Plain(received).find("News of the day."), Plain(received).find("before"));
  ExpectEveryLineAndNoPrompt(received);
}

TEST_F(LineChatPagingTest, TheSysopsFileViewDoesNotTurnPagePromptsOn) {
  WriteBoardWithPrompts();
  WriteLanguageText("LOCAL.TXT", "a local file\r\n");
  // The file view asks for a name, shows the file and waits at its pause prompt.
  script.SysopTypes("{Alt-V}C:\\LANG1\\LOCAL.TXT{Enter}").SysopTypes(" ");
  ThirtyLines(script);
  script.SysopTypes("{Esc}");
  const std::string received = RunChat();
  ASSERT_NE(received.find("a local file"), std::string::npos) << received;
  ExpectEveryLineAndNoPrompt(received);
}

TEST_F(LineChatPagingTest, AChatKeyAtAPromptInsideTheChatStartsNoSecondChat) {
  WriteBoardWithPrompts();
  WriteFile("EVENTS.1", "10:01 TYPE NEWS\r\n");
  WriteLanguageText("NEWS.PCB", "@X07News of the day.@PAUSE@\r\n");
  // At the event's pause prompt the sysop presses every chat key, then answers it.
  script.SysopTypes("{F1}", 65'000).SysopTypes("{F2}").SysopTypes("{F3}").SysopTypes(" ");
  script.CallerTypes("after\r").SysopTypes("{Esc}");
  const std::string received = RunChat();
  ASSERT_NE(received.find("Press a key"), std::string::npos) << received;
  EXPECT_NE(Plain(received).find("after"), std::string::npos) << received;
  const std::string log = Log();
  size_t starts = 0;
  for (size_t at = log.find("started"); at != std::string::npos; at = log.find("started", at + 1)) ++starts;
  EXPECT_EQ(starts, 1u) << log;
  EXPECT_EQ(log.find("splitchat"), std::string::npos) << log;
  EXPECT_EQ(NodeActivity(), 17);
}

}  // namespace
