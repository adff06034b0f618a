// The split-screen chat: the sysop's half above, the caller's below, each with its own cursor,
// wrap and scrolling, the names in the frame, the keys of the sysop, and the end of the chat.
#include <gtest/gtest.h>

#include <string>

#include "bbs/door.h"
#include "chat/chat.h"
#include "chat_fixture.h"
#include "comm/port.h"
#include "console/keys.h"
#include "platform/testing.h"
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

// The status line takes the local screen's first two rows; the door's window starts below.
constexpr int kWindowTop = 2;

std::string Trimmed(std::string row) {
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

// The text of a half's row, columns 2 to 78.
std::string HalfRow(const yaktest::VtScreen& screen, int row) { return Trimmed(screen.Row(row).substr(1, 77)); }

// Fixture for a remote caller in the split chat. Tests queue keys and bytes in the script, which
// has to end the chat itself, and then compare the screen rebuilt from the caller's bytes with the
// rows expected.
class SplitChatTest : public chattest::ChatTest {
 protected:
  void SetUp() override {
    ChatTest::SetUp();
    UseRemoteCaller();
    WriteChatFiles();
    // Builds a frame whose line breaks put everything on fixed rows. The title is row 1, nine
    // breaks lead from row 2 to the first rule on row 11, and ten more lead from row 12 to the
    // second rule on row 22. This leaves rows 2 to 10 for the sysop and 12 to 21 for the caller.
    // Each rule stops at column 58, so the names after it stay readable from column 60.
    std::string frame = "\x1b[2J\x1b[H@X07" + std::string(30, '\xCD') + " SPLIT CHAT\r\n";
    for (int row = 2; row <= 10; ++row) frame += "\r\n";
    frame += std::string(58, '\xC4') + "\r\n";
    for (int row = 12; row <= 21; ++row) frame += "\r\n";
    // No line end follows the last rule, so the cursor stays on row 22.
    frame += std::string(58, '\xC4');
    WriteLanguageText("SPLIT.ANS", frame);
  }
  // Starts the chat with the sysop's F3 on a started door and runs the script to its end.
  void RunChat() {
    // F3 is queued before the script starts, so GetKey opens the chat first and the script feeds
    // it from inside. GetKey yields 13 only after the chat has closed. A failed ASSERT leaves just
    // this helper, so the calling test still runs its own checks.
    const int code = RunDoor([&] {
      PushKeys("{F3}");
      script.Start();
      EXPECT_EQ(GetKey(), 13);
    });
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(script.Done());
  }
};

TEST_F(SplitChatTest, EachPartyTypesInItsOwnHalf) {
  door.ChatRequested = 1;
  WriteBoard();
  std::string seen;
  std::string local_sysop_row, local_caller_row;
  int parked_x = 0, parked_y = 0;
  uint8_t local_sysop_attr = 0, local_caller_attr = 0;
  script.CallerTypes("Hi there\r")
      .SysopTypes("Hello{Enter}")
      .Then([&] {
        // CallerReceived hands over only what came since the last call, so the bytes are appended.
        // The later snapshot adds the rest, and the frame from the start stays in the same
        // picture.
        seen += CallerReceived(1);
        parked_x = platform::testing::CursorX();
        parked_y = platform::testing::CursorY();
        local_sysop_row = ScreenRow(kWindowTop + 2);
        local_caller_row = ScreenRow(kWindowTop + 12);
        local_sysop_attr = ScreenAttr(2, kWindowTop + 2);
        local_caller_attr = ScreenAttr(2, kWindowTop + 12);
      })
      .SysopTypes("ab{Bksp}")
      .Snapshot(seen)
      .SysopTypes("{F1}");

  uint8_t key = 0;
  const int code = RunDoor([&] {
    PushKeys("{F3}");
    script.Start();
    key = GetKey();
  });
  ASSERT_EQ(code, 0);
  EXPECT_EQ(key, 13);
  ASSERT_TRUE(script.Done());

  yaktest::VtScreen caller;
  caller.Feed(seen);
  EXPECT_EQ(RowWith(caller, "SPLIT CHAT"), 1) << caller.Text();
  EXPECT_EQ(HalfRow(caller, 2), "Hello") << caller.Text();
  // Typing "ab" and one backspace after Enter leaves "a" on the sysop's second row.
  EXPECT_EQ(HalfRow(caller, 3), "a");
  EXPECT_EQ(HalfRow(caller, 12), "Hi there");
  EXPECT_EQ(caller.Cell(2, 2).PcAttr(), kSysopAttr);
  EXPECT_EQ(caller.Cell(2, 12).PcAttr(), kCallerAttr);
  EXPECT_EQ(caller.Row(11).substr(59, 14), "Test Sysop    ");
  EXPECT_EQ(caller.Row(22).substr(59, 14), "Test Caller   ");

  // The sysop's screen shows the same picture in the door's window; after the sysop's CR the
  // cursor waits where the caller types next (row 13).
  EXPECT_EQ(local_sysop_row.substr(0, 7), " Hello ");
  EXPECT_EQ(local_caller_row.substr(0, 10), " Hi there ");
  EXPECT_EQ(local_sysop_attr, kSysopAttr);
  EXPECT_EQ(local_caller_attr, kCallerAttr);
  EXPECT_EQ(parked_x, 2);
  EXPECT_EQ(parked_y, kWindowTop + 13);

  // The end clears both screens.
  caller.Feed(CallerReceived(1));
  EXPECT_EQ(RowWith(caller, "Hello"), 0) << caller.Text();
  EXPECT_EQ(LocalRowWith("Hello"), 0);
  EXPECT_EQ(DoorRec.ChatRequested, 0);
  EXPECT_EQ(DoorRec.ChattedFlag, 0);
  EXPECT_EQ(State().PauseEnabled, 1);
  EXPECT_EQ(NodeActivity(), 17);
  const std::string log = Log();
  EXPECT_NE(log.find("10:00:00  Sysop started splitchat.\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  Sysop ended splitchat.\r\n"), std::string::npos) << log;
}

// One typing run in one half. The choice of typist also chooses the half, so first_row is 2 for
// the sysop and 12 for the caller. An empty string in rows demands a blank row, while rows past
// the list go unchecked.
struct HalfCase {
  const char* name;
  bool by_caller;
  std::string typed;  // key names for the sysop, bytes for the caller
  int first_row;      // the rows checked: first_row ... first_row + rows.size() - 1
  std::vector<std::string> rows;
};

// Gives numbered lines each ended by CR, so Lines("l", 1, 3) is "l1\rl2\rl3\r". Nothing is
// produced when from is above to.
std::string Lines(const char* prefix, int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += prefix + std::to_string(i) + "\r";
  return s;
}

TEST_F(SplitChatTest, WrapScrollAndBackspaceInEitherHalf) {
  WriteBoard();
  // A half is 77 columns wide, so this word fills a row exactly and one more letter must wrap.
  const std::string w77(77, 'w');
  // With a space and six letters this also makes 77. The next letter then pulls the whole last
  // word down, leaving 70 x's behind.
  const std::string x70(70, 'x');
  // Scrolling keeps the last two lines at the top of the half instead of moving up by one. After
  // nine sysop lines the CR on row 10 leaves l8 and l9 on rows 2 and 3, and typing goes on at row
  // 4. The caller's ten lines leave c9 and c10 on rows 12 and 13. Backspace at the start of the
  // half does nothing, so two letters and three backspaces leave an empty row for "c". The
  // caller's ESC is dropped without ending the chat.
  const HalfCase cases[] = {
      {"one long word", false, w77 + "z", 2, {w77, "z", ""}},
      {"the last word moves down", false, x70 + " abcdef" + "g", 2, {x70, "abcdefg", ""}},
      {"a space at the end is not carried", false, x70 + " abcde " + "g", 2, {x70 + " abcde", "g"}},
      {"a line that only begins with a space holds one word",
       false,
       " " + std::string(76, 'w') + "z",
       2,
       {" " + std::string(76, 'w'), "z", ""}},
      {"backspace", false, "{Bksp}ab{Bksp}{Bksp}{Bksp}c", 2, {"c", ""}},
      {"the ninth line scrolls", false, Lines("l", 1, 9) + "x", 2, {"l8", "l9", "x", "", "", "", "", "", ""}},
      {"a wrap on the last row scrolls",
       false,
       Lines("l", 1, 8) + w77 + "z",
       2,
       {"l8", w77, "z", "", "", "", "", "", ""}},
      {"the caller's half scrolls after row 21",
       true,
       Lines("c", 1, 10) + "y",
       12,
       {"c9", "c10", "y", "", "", "", "", "", "", ""}},
      {"the caller's ESC and BS",
       true,
       "a\x1b"
       "bc\x08",
       12,
       {"ab", ""}},
      {"the caller's word wrap", true, w77 + "z", 12, {w77, "z"}},
  };
  // The door is started once and SplitChat is called directly for each case, without F3 or GetKey.
  ASSERT_EQ(StartDoor(), -1);
  for (const HalfCase& c : cases) {
    std::string seen;
    if (c.by_caller)
      script.CallerTypes(c.typed);
    else
      script.SysopTypes(c.typed);
    // The snapshot must come before Esc, because closing the chat clears the rows under test.
    script.Snapshot(seen).SysopTypes("{Esc}");
    // Drops the output left from the previous case, so the snapshot holds this chat alone.
    CallerReceived(1);
    script.Start();
    SplitChat();
    ASSERT_TRUE(script.Done()) << c.name;
    yaktest::VtScreen caller;
    caller.Feed(seen);
    for (size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(HalfRow(caller, c.first_row + static_cast<int>(i)), c.rows[i])
          << c.name << ", row " << c.first_row + i << "\n"
          << caller.Text();
  }
}

TEST_F(SplitChatTest, TheCallersByteInTheEndingPassIsStillTyped) {
  WriteBoard();
  // Byte and Esc arrive in a single step, so the chat finds both waiting in the same pass. The
  // byte must be taken from the port and echoed before the chat closes.
  script.Then([] {
    platform::testing::CallerType(1, "q");
    PushKeys("{Esc}");
  });
  ASSERT_EQ(StartDoor(), -1);
  CallerReceived(1);
  script.Start();
  SplitChat();
  ASSERT_TRUE(script.Done());
  EXPECT_FALSE(PortCharReady());
  const std::string received = CallerReceived(1);
  yaktest::VtScreen caller;
  // Cuts at the last clear, the one made on closing. The frame begins with the same sequence, so a
  // search from the front would cut away the whole chat.
  caller.Feed(received.substr(0, received.rfind("\x1b[2J")));
  EXPECT_EQ(HalfRow(caller, 12), "q") << caller.Text();
}

TEST_F(SplitChatTest, CaptureKeyRecordsTheChat) {
  WriteBoard();
  // The first Alt-Q opens the capture and the second closes it, so the file is complete when it is
  // read below.
  script.SysopTypes("{Alt-Q}hi{Alt-Q}").SysopTypes("{Alt-S}{Esc}");
  const int code = RunDoor([&] {
    script.Start();
    SplitChat();
  });
  ASSERT_EQ(code, 0);
  EXPECT_EQ(DoorRec.CaptureOn, 0);
  EXPECT_FALSE(CaptureFile.IsOpen());
  EXPECT_EQ(DoorRec.FlagS, 0);  // not a key of this chat
  const std::string captured = ReadFile("VELCAP.1");
  // The letters are looked for one at a time, so whatever the capture holds between them does not
  // matter.
  EXPECT_NE(captured.find("h"), std::string::npos) << captured;
  EXPECT_NE(captured.find("i"), std::string::npos) << captured;
}

// The capture key shows its new flag on the status line at once, before the file opens.
TEST_F(SplitChatTest, TheCaptureKeyShowsItsFlagAtOnce) {
  WriteBoard();
  char shown = 0;
  script.SysopTypes("{Alt-Q}").Then([&] { shown = ScreenRow(1)[75]; }).SysopTypes("{Alt-Q}{Esc}");
  RunChat();
  EXPECT_EQ(shown, 'Q');
}

// A capture file that cannot be opened ends the door, with the flag shown as on.
TEST_F(SplitChatTest, ACaptureFileThatCannotBeOpenedEndsTheDoor) {
  config.LogDir = "C:\\MISSING";
  WriteBoard();
  const int code = RunDoor([&] {
    PushKeys("{F3}{Alt-Q}");
    GetKey();
    ADD_FAILURE() << "the chat returned";
  });
  EXPECT_EQ(code, 3);
  EXPECT_GT(LocalRowWith("Runtime error 3"), 0);
  EXPECT_EQ(ScreenRow(1)[75], 'Q') << ScreenRow(1);
}

// The split chat reads the sysop's keys itself: of the extended keys only F1, Alt-Q, Alt-R and
// Alt-V act; every other one does nothing, and the chat goes on with the next key.
TEST_F(SplitChatTest, TheOtherSysopKeysDoNothingInTheChat) {
  config.SysopMacros[0] = "macro one";
  WriteBoard();
  const char* keys[] = {"{F2}",       "{F3}",       "{F5}",    "{F7}",    "{F10}",   "{Alt-A}", "{Alt-C}", "{Alt-F}",
                        "{Alt-G}",    "{Alt-H}",    "{Alt-X}", "{Alt-L}", "{Alt-I}", "{Alt-M}", "{Alt-S}", "{Alt-5}",
                        "{Shift-F1}", "{Ctrl-F10}", "{PgUp}",  "{PgDn}",  "{Up}",    "{Left}"};
  ASSERT_EQ(StartDoor(), -1);
  State().LockoutAndLogEnabled = 1;
  const std::string status = ScreenRow(1) + ScreenRow(2);
  for (const char* key : keys) {
    std::string seen;
    script.SysopTypes(std::string(key) + "k").Snapshot(seen).SysopTypes("{Esc}");
    CallerReceived(1);
    script.Start();
    SplitChat();
    ASSERT_TRUE(script.Done()) << key;
    yaktest::VtScreen caller;
    caller.Feed(seen);
    EXPECT_EQ(HalfRow(caller, 2), "k") << key << "\n" << caller.Text();
    EXPECT_EQ(seen.find("macro one"), std::string::npos) << key;
    EXPECT_EQ(DoorRec.StatusLineShown, 1) << key;
    EXPECT_EQ(DoorRec.Emulation.Get(), PString("ANS")) << key;
    EXPECT_EQ(DoorRec.FlagC + DoorRec.FlagF + DoorRec.FlagS + DoorRec.LockedOut, 0) << key;
    EXPECT_EQ(State().FileDisplayMode, 0) << key;
    EXPECT_EQ(State().StatusPage, 1) << key;
    EXPECT_EQ(State().TimeAllowed, 3600) << key;
    EXPECT_EQ(State().ScreenRows, 25) << key;
    EXPECT_FALSE(ArrowUp() || ArrowLeft()) << key;
    EXPECT_EQ(ScreenRow(1) + ScreenRow(2), status) << key;
  }
  EXPECT_FALSE(Exists("BLACKLIS.TXT"));
}

TEST_F(SplitChatTest, ARedrawnFrameAndTheTimeWarningBringNoPagePromptIntoTheChat) {
  // The redrawn frame's lines and the warning's two lines fill the caller's page; a page
  // prompt would take the caller's typing as its answer.
  door.TimeLeft = 200;
  WriteBoard();
  std::string seen;
  // The delay is in milliseconds: 61 seconds pass before the caller types, which brings the time
  // warning up during the chat.
  script.SysopTypes("{Alt-R}").CallerTypes("hello", 61'000).Snapshot(seen).SysopTypes("{Esc}");
  RunChat();
  // Proves the warning was really given; without it the typed text would show nothing about page
  // prompts.
  EXPECT_EQ(State().TimeWarned, 1);
  yaktest::VtScreen caller;
  caller.Feed(seen);
  EXPECT_EQ(HalfRow(caller, 12), "hello") << caller.Text();
}

TEST_F(SplitChatTest, LostCarrierEndsTheCallFromInsideTheChat) {
  door.ChatTotal = 600;
  WriteBoard();
  script.CallerTypes("bye\r").CallerHangsUp();
  const int code = RunDoor([&] {
    PushKeys("{F3}");
    script.Start();
    GetKey();
    // Reached only if GetKey came back. Lost carrier has to end the door from within the chat.
    ADD_FAILURE() << "the chat returned";
  });
  EXPECT_EQ(code, 0);
  EXPECT_GT(LocalRowWith("Lost carrier"), 0);
  EXPECT_EQ(DoorRec.CarrierDropFlag, 1);
  // On this path the chat time is not added, and the log gets no line for the end of the chat.
  EXPECT_EQ(DoorRec.ChatTotal, 600);
  const std::string log = Log();
  EXPECT_NE(log.find("Sysop started splitchat."), std::string::npos) << log;
  EXPECT_EQ(log.find("Sysop ended splitchat."), std::string::npos) << log;
}

TEST_F(SplitChatTest, ChatTimeIsAddedToTheCallersRecord) {
  door.ChatTotal = 1000;
  door.ChatRecord = 30;
  WriteBoard();
  script.SysopTypes("{Esc}", 90'000);  // from 10:00:00 to 10:01:30: one minute boundary
  RunChat();
  // Time counts by minute boundaries, so 90 seconds add 60 to the 1000 already there.
  EXPECT_EQ(DoorRec.ChatTotal, 1060);
  // The record is replaced by the longer chat, 60 against 30, and is not a sum.
  EXPECT_EQ(DoorRec.ChatRecord, 60);
}

TEST_F(SplitChatTest, TheNamesAreShownAsTheyStandNotExpanded) {
  config.SysopName = "@X4FBig@CLS@";
  door.UserName = "@HANGUP@Mal";
  WriteBoard();
  std::string seen;
  script.Snapshot(seen).SysopTypes("{Esc}");
  RunChat();
  // An expanded @HANGUP@ in the caller's name would have dropped the line.
  EXPECT_EQ(platform::testing::CallerHangUps(1), 0);
  yaktest::VtScreen caller;
  caller.Feed(seen);
  EXPECT_EQ(caller.Row(11).substr(59, 13), "@X4FBig@CLS@ ") << caller.Text();
  EXPECT_EQ(caller.Row(22).substr(59, 13), "@HANGUP@Mal  ") << caller.Text();
  EXPECT_EQ(RowWith(caller, "SPLIT CHAT"), 1) << "the frame was not cleared";
}

// Alt-R draws the frame again over what the chat had shown (a caller's screen that line noise
// garbled).
TEST_F(SplitChatTest, TheRedrawKeyDrawsTheFrameAgain) {
  WriteBoard();
  script.SysopTypes("qz").SysopTypes("{Alt-R}").SysopTypes("{Esc}");
  RunChat();
  const std::string received = CallerReceived(1);
  // The names are put into the first frame; the sysop's letters follow them.
  const size_t names = received.find("Test Caller");
  ASSERT_NE(names, std::string::npos) << received;
  EXPECT_NE(received.find("SPLIT CHAT", names), std::string::npos) << "the caller's frame was not drawn again";
  // The caller's screen before the chat's end clears it: the frame starts on a clear screen, so
  // what was typed is gone (and is not drawn again).
  yaktest::VtScreen caller;
  caller.Feed(received.substr(0, received.rfind("\x1b[2J")));
  EXPECT_NE(caller.Text().find("SPLIT CHAT"), std::string::npos) << caller.Text();
  EXPECT_EQ(caller.Text().find("qz"), std::string::npos) << caller.Text();
}

TEST_F(SplitChatTest, TheFileViewKeyShowsTheFileAndDrawsTheFrameAgain) {
  WriteBoard();
  WriteLanguageText("LOCAL.TXT", "a local file\r\n");
  // The file view asks for a name, shows the file and waits at its pause prompt; then F1.
  script.SysopTypes("{Alt-V}C:\\LANG1\\LOCAL.TXT{Enter}").SysopTypes(" ").SysopTypes("{F1}");
  RunChat();
  const std::string received = CallerReceived(1);
  const size_t file = received.find("a local file");
  ASSERT_NE(file, std::string::npos) << received;
  // The search starts at the file's text, because the frame drawn when the chat opened would match
  // otherwise.
  EXPECT_NE(received.find("SPLIT CHAT", file), std::string::npos) << "the frame was not drawn again";
}

}  // namespace
