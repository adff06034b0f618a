// The key readers against their sysop keys: which keys end a wait, which wait on, what each one
// does, the caller's escape sequences, and the screen copy and line-mode switch.
#include "console/keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bbs/door.h"
#include "console/status_line.h"
#include "door/reset.h"
#include "output/pipeline.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "support/test_machine.h"

namespace {

using platform::testing::CallerReceived;
using platform::testing::CallerType;
using platform::testing::PushKeys;
using platform::testing::ScreenRow;

// Presses sysop keys on a simulated keyboard, sends caller keys over a simulated line, and checks
// what GetKey and GetChatKey return and what they leave in the door's state, in files and on the
// screen. A test first fills in config and the board's files, then calls Start; from there on it
// looks at the global Config, DoorRec and State(). A key that ends the call does not return to the
// test, so such tests run inside RunDoor or RunHalting and check the exit code. The search here
// looks at one row at a time, so a text that wraps onto a second row is not found.
bool ScreenShows(const std::string& text) {
  for (int row = 1; row <= platform::ScreenRows(); ++row)
    if (ScreenRow(row).find(text) != std::string::npos) return true;
  return false;
}

class KeysTest : public yaktest::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    // The first and last entries of the macro table belong to Shift-F1 and Ctrl-F10, so the key
    // tables check both ends of it.
    config.SysopMacros[0] = "Hello from the sysop";
    config.SysopMacros[19] = "Macro twenty";
    config.Lines25 = 1;
    config.Lines50 = 0;
  }
  // Changes to config must be made before this call, because WriteBoard writes them out for the
  // door to read. StartDoor gives -1 when the door is up and has no exit code to report. A failed
  // ASSERT leaves only this helper, not the test that called it.
  void Start() {
    WriteBoard();
    ASSERT_EQ(StartDoor(), -1);
  }
};

// One row of a key table. The check runs after the reader has returned, so it sees the state the
// key left behind.
struct KeyCase {
  const char* keys;  // what the sysop presses; "x" after a key shows whether the wait went on
  uint8_t result;
  std::function<void()> check;
};

TEST_F(KeysTest, GetKeySysopKeyTable) {
  Start();
  State().LineCount = 9;  // the page count starts again at every key wait
  // The rows share one running door and depend on their order: the second F10 undoes the first, F7
  // clears the FlagC that Alt-C set, and PgDn takes back the 300 seconds that PgUp added to 3600.
  // A row without "x" holds a key that ends the wait by itself.
  const KeyCase cases[] = {
      {"a", 'a', [] { EXPECT_EQ(State().LineCount, 1); }},
      {"{Esc}", 0, [] {}},
      {"\x07", 0, [] {}},
      // Hiding the status line gives the page count the two rows back; showing it takes them.
      {"{F10}x", 'x',
       [] {
         EXPECT_EQ(DoorRec.StatusLineShown, 0);
         EXPECT_EQ(State().LineCount, 0);
       }},
      {"{F10}x", 'x',
       [] {
         EXPECT_EQ(DoorRec.StatusLineShown, 1);
         EXPECT_EQ(State().LineCount, 2);
       }},
      {"{Alt-A}x", 'x', [] { EXPECT_EQ(DoorRec.Emulation.Get(), PString("ASC")); }},
      {"{Alt-A}x", 'x', [] { EXPECT_EQ(DoorRec.Emulation.Get(), PString("ANS")); }},
      {"{Alt-C}x", 'x', [] { EXPECT_EQ(DoorRec.FlagC, 1); }},
      {"{F7}x", 'x', [] { EXPECT_EQ(DoorRec.FlagC, 0); }},
      {"{Alt-F}x", 'x', [] { EXPECT_EQ(DoorRec.FlagF, 1); }},
      {"{Alt-S}", 0, [] { EXPECT_EQ(DoorRec.FlagS, 0); }},  // not a key of this reader
      {"{Alt-G}x", 'x', [] { EXPECT_EQ(State().FileDisplayMode, 1); }},
      {"{Alt-G}x", 'x', [] { EXPECT_EQ(State().FileDisplayMode, 0); }},
      {"{Alt-5}x", 'x', [] { EXPECT_EQ(State().StatusPage, 5); }},
      {"{Alt-0}x", 'x', [] { EXPECT_EQ(State().StatusPage, 10); }},
      {"{Alt-1}x", 'x', [] { EXPECT_EQ(State().StatusPage, 1); }},
      {"{PgUp}", 0, [] { EXPECT_EQ(State().TimeAllowed, 3600 + 300); }},
      {"{PgDn}", 0, [] { EXPECT_EQ(State().TimeAllowed, 3600); }},
      {"{Shift-F1}", 0, [] { EXPECT_TRUE(ScreenShows("Hello from the sysop")); }},
      {"{Ctrl-F10}", 0, [] { EXPECT_TRUE(ScreenShows("Macro twenty")); }},
      {"{Up}", 0,
       [] {
         EXPECT_TRUE(ArrowUp());
         EXPECT_FALSE(ArrowDown() || ArrowLeft() || ArrowRight());
       }},
      {"{Down}", 0,
       [] {
         EXPECT_TRUE(ArrowDown());
         EXPECT_FALSE(ArrowUp());
       }},
      {"{Left}", 0, [] { EXPECT_TRUE(ArrowLeft()); }},
      {"{Right}", 0, [] { EXPECT_TRUE(ArrowRight()); }},
      {"{F5}", 0, [] {}},     // no effect, ends the wait
      {"{Alt-R}", 0, [] {}},  // the split chat's redraw key: none here
      // The chat keys start a chat, which the sysop ends with Esc.
      {"{F1}{Esc}", 13, [] {}},
      {"{F2}{Esc}", 13, [] {}},
      {"{F3}{Esc}", 13, [] {}},
  };
  for (const KeyCase& c : cases) {
    PushKeys(c.keys);
    EXPECT_EQ(GetKey(), c.result) << c.keys;
    c.check();
    // An "x" still waiting would mean that the key before it ended the wait, and the next row
    // would read it as its own.
    EXPECT_FALSE(platform::testing::KeysPending()) << c.keys;
  }
}

TEST_F(KeysTest, GetChatKeySysopKeyTable) {
  Start();
  // No row needs an "x", since this reader returns after each of these keys, with 0 for most sysop
  // keys and 27 for both Esc and F1. Some rows show keys without effect here: FlagC stays 1 after
  // F7, the page is 1 after Alt-I where GetKey would go to 17, and Alt-M leaves 25 rows.
  const KeyCase cases[] = {
      {"a", 'a', [] {}},
      {"{Esc}", 27, [] {}},
      {"\x07", 7, [] {}},
      {"{F1}", 27, [] {}},
      {"{F2}", 0, [] {}},
      {"{F3}", 0, [] {}},
      {"{F10}", 0, [] { EXPECT_EQ(DoorRec.StatusLineShown, 0); }},
      {"{F10}", 0, [] { EXPECT_EQ(DoorRec.StatusLineShown, 1); }},
      {"{Alt-S}", 0, [] { EXPECT_EQ(DoorRec.FlagS, 1); }},
      {"{Alt-C}", 0, [] { EXPECT_EQ(DoorRec.FlagC, 1); }},
      {"{Alt-A}", 0, [] { EXPECT_EQ(DoorRec.Emulation.Get(), PString("ASC")); }},
      {"{Alt-F}", 0, [] { EXPECT_EQ(DoorRec.FlagF, 1); }},
      {"{Alt-Q}", 0, [] { EXPECT_EQ(DoorRec.CaptureOn, 1); }},
      {"{Alt-Q}", 0,
       [] {
         EXPECT_EQ(DoorRec.CaptureOn, 0);
         EXPECT_FALSE(CaptureFile.IsOpen());
       }},
      {"{F7}", 0, [] { EXPECT_EQ(DoorRec.FlagC, 1); }},  // not a chat key
      {"{Alt-G}", 0, [] { EXPECT_EQ(State().FileDisplayMode, 0); }},
      {"{Alt-I}", 0, [] { EXPECT_EQ(State().StatusPage, 1); }},
      {"{Alt-7}", 0, [] { EXPECT_EQ(State().StatusPage, 7); }},
      {"{Alt-M}", 0, [] { EXPECT_EQ(State().ScreenRows, 25); }},
      {"{Up}", 0, [] { EXPECT_FALSE(ArrowUp()); }},
      {"{PgUp}", 0, [] { EXPECT_EQ(State().TimeAllowed, 3900); }},
      {"{PgDn}", 0, [] { EXPECT_EQ(State().TimeAllowed, 3600); }},
      {"{Shift-F1}", 0, [] { EXPECT_TRUE(ScreenShows("Hello from the sysop")); }},
      {"{Alt-R}", 0, [] {}},
  };
  for (const KeyCase& c : cases) {
    PushKeys(c.keys);
    EXPECT_EQ(GetChatKey(), c.result) << c.keys;
    c.check();
    EXPECT_FALSE(platform::testing::KeysPending()) << c.keys;
  }
}

TEST_F(KeysTest, ExtraStatusPagesCycle) {
  Start();
  std::vector<int> pages;
  // Thirteen presses cover two rounds of different length. The first has seven pages, 17 to 22 and
  // then 1; the second goes from 1 straight to 18 and has six.
  for (int i = 0; i < 13; ++i) {
    PushKeys("{Alt-I}x");
    ASSERT_EQ(GetKey(), 'x');
    pages.push_back(State().StatusPage);
  }
  EXPECT_EQ(pages, (std::vector<int>{17, 18, 19, 20, 21, 22, 1, 18, 19, 20, 21, 22, 1}));
}

TEST_F(KeysTest, TimeKeysAreCapped) {
  Start();
  // This is 147 below the largest 32-bit value, so adding the 300 seconds of PgUp would overflow;
  // the time stops at the limit instead.
  State().TimeAllowed = 2147483500;
  PushKeys("{PgUp}");
  GetKey();
  EXPECT_EQ(State().TimeAllowed, 2147483647);
  PushKeys("{PgUp}");
  GetChatKey();
  EXPECT_EQ(State().TimeAllowed, 2147483647);  // the chat's reader does not wrap round either
}

TEST_F(KeysTest, PgDnEndsTheCallWhenTheTimeIsUsedUp) {
  // PgDn takes off 300 seconds, more than the 200 left, so GetKey ends the call and the failure
  // after it is not reached.
  door.TimeLeft = 200;
  WriteBoard();
  int code = RunDoor([] {
    PushKeys("{PgDn}");
    GetKey();
    ADD_FAILURE() << "the call went on";
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(ScreenShows("Usertime expired"));
}

TEST_F(KeysTest, StatusLineToggleKeepsTheCursorsScreenPlace) {
  Start();
  UpdateStatusLine();
  platform::GotoXY(10, 4);  // screen row 6
  PushKeys("{F10}x");
  ASSERT_EQ(GetKey(), 'x');
  EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
  // The window's top moves from row 3 to row 1 as the status line goes. The cursor was on window
  // row 4, which is screen row 3 + 4 - 1 = 6, so its window row has to become 6 for it to stay in
  // place.
  EXPECT_EQ(platform::WindMinY(), 1);
  EXPECT_EQ(platform::testing::CursorX(), 10);
  EXPECT_EQ(platform::testing::CursorY(), 6);
  PushKeys("{F10}x");
  ASSERT_EQ(GetKey(), 'x');
  EXPECT_NE(ScreenRow(1).find(" User:"), std::string::npos);
  EXPECT_EQ(platform::WindMinY(), 3);
  EXPECT_EQ(platform::testing::CursorY(), 6);
}

// The sysop's two ways to end a call: the exit leaves the caller on line for the board, the
// hang-up drops the line; either way the board learns that the node is free again.
TEST_F(KeysTest, SysopExitAndHangupEndTheCall) {
  struct Case {
    const char* key;
    int exit_code;
    const char* reason;
    bool hangs_up;
  } cases[] = {
      {"{Alt-X}", 100, "Sysop exit.", false},  // the caller goes back to the board
      {"{Alt-H}", 0, "Sysop hangup.", true},
  };
  for (const Case& c : cases) {
    // The case before has ended its call, so the machine and the door both start afresh.
    platform::testing::BootTestMachine(machine);
    ResetDoor();
    // With the old file gone, finding NODE.1 at the end proves that this case's exit wrote it.
    std::remove(HostPathOf("NODE.1").c_str());
    UseRemoteCaller();
    WriteBoard();
    int code = RunDoor([&] {
      PushKeys(c.key);
      GetKey();
    });
    EXPECT_EQ(code, c.exit_code) << c.key;
    EXPECT_TRUE(ScreenShows(c.reason)) << c.key;
    if (c.hangs_up)
      EXPECT_GE(platform::testing::CallerHangUps(1), 1) << c.key;
    else
      EXPECT_EQ(platform::testing::CallerHangUps(1), 0) << c.key;
    EXPECT_TRUE(Exists("NODE.1")) << c.key;
  }
}

TEST_F(KeysTest, LockOutOnlyWhenEnabled) {
  WriteFile("BLACKLIS.TXT", "Old Name\r\n");
  Start();
  // Without the setting the key ends the wait with 0, but the call goes on and the file stays as
  // it was.
  PushKeys("{Alt-L}");
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(ReadFile("BLACKLIS.TXT"), "Old Name\r\n");

  // Set directly in the running door, so the same key now adds the caller after the names already
  // there and ends the call. RunHalting catches that end and returns the exit code.
  State().LockoutAndLogEnabled = 1;
  int code = platform::RunHalting({"1"}, [] {
    PushKeys("{Alt-L}");
    GetKey();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFile("BLACKLIS.TXT"), "Old Name\r\nTest Caller\r\n");
  EXPECT_TRUE(ScreenShows("User lockout."));
}

TEST_F(KeysTest, WriteBlacklistCreatesTheFileAndStripsAccess) {
  Start();
  ASSERT_FALSE(Exists("BLACKLIS.TXT"));
  // A level other than 0 is needed here to show that access is really taken away. The call changes
  // the record it is handed as well as the file.
  DoorRec.SecurityLevel = 50;
  WriteBlacklist(Config, DoorRec);
  EXPECT_EQ(ReadFile("BLACKLIS.TXT"), "Test Caller\r\n");
  EXPECT_EQ(DoorRec.SecurityLevel, 0);
  EXPECT_EQ(DoorRec.Banned, 1);
}

TEST_F(KeysTest, CaptureKeyOpensAndClosesTheCaptureFile) {
  WriteFile("VELCAP.1", "earlier call\r\n");
  Start();
  PushKeys("{Alt-Q}x");
  ASSERT_EQ(GetKey(), 'x');
  EXPECT_EQ(DoorRec.CaptureOn, 1);
  // Index 75 is column 76 of the status line, where a capital Q means that capture is on and a
  // small q that it is off.
  EXPECT_EQ(ScreenRow(1)[75], 'Q');
  PrintLn("captured line");
  PushKeys("{Alt-Q}x");
  ASSERT_EQ(GetKey(), 'x');
  EXPECT_EQ(DoorRec.CaptureOn, 0);
  EXPECT_FALSE(CaptureFile.IsOpen());
  PrintLn("not captured");
  const std::string text = ReadFile("VELCAP.1");
  // Searching backwards from position 0 can match only at the start, so this proves that the
  // capture was added after the earlier text and did not replace it.
  EXPECT_EQ(text.rfind("earlier call\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("captured line\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("not captured"), std::string::npos) << text;
}

// Both key readers show the capture flag on the status line after the file opened: a capture
// file that cannot be opened ends the door with the flag still shown as off.
struct ReaderCase {
  // This becomes the last part of the test's name, where gtest accepts only letters, digits and
  // underscores.
  const char* name;
  const char* keys;
  uint8_t (*reader)();
};

class CaptureFailureTest : public KeysTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(CaptureFailureTest, ACaptureFileThatCannotBeOpenedEndsTheDoor) {
  // The capture file belongs in this directory, which does not exist, so opening it raises runtime
  // error 3, and that number becomes the exit code.
  config.LogDir = "C:\\MISSING";
  WriteBoard();
  const int code = RunDoor([] {
    PushKeys(GetParam().keys);
    GetParam().reader();
    ADD_FAILURE() << "the wait returned";
  });
  EXPECT_EQ(code, 3);
  EXPECT_TRUE(ScreenShows("Runtime error 3: Path not found"));
  EXPECT_EQ(ScreenRow(1)[75], 'q') << ScreenRow(1);
}

// Only GetKey's row has an "x", because GetKey waits on after Alt-Q while GetChatKey returns at
// once. Neither gets that far when the file cannot be opened.
INSTANTIATE_TEST_SUITE_P(BothReaders, CaptureFailureTest,
                         ::testing::Values(ReaderCase{"GetKey", "{Alt-Q}x", GetKey},
                                           ReaderCase{"GetChatKey", "{Alt-Q}", GetChatKey}),
                         [](const ::testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

TEST_F(KeysTest, CallerEscapeSequencesAreConsumed) {
  UseRemoteCaller();
  Start();
  CallerType(1, "\x1b[A");
  EXPECT_EQ(GetKey(), 0);
  EXPECT_TRUE(ArrowUp());
  CallerType(1, "\x1b[D");
  EXPECT_EQ(GetKey(), 0);
  EXPECT_TRUE(ArrowLeft());
  // A sequence with an unknown last letter is taken whole and clears the arrow flag set by the one
  // before; the 'q' after it stays for the next read.
  CallerType(1, "\x1b[Xq");
  EXPECT_EQ(GetKey(), 0);
  EXPECT_FALSE(ArrowUp() || ArrowDown() || ArrowLeft() || ArrowRight());
  EXPECT_EQ(GetKey(), 'q');
  CallerType(1, "\x1bzq\x07w");
  EXPECT_EQ(GetKey(), 0);  // ESC and the byte after it
  EXPECT_EQ(GetKey(), 'q');
  EXPECT_EQ(GetKey(), 0);  // BEL
  EXPECT_EQ(GetKey(), 'w');
}

TEST_F(KeysTest, NothingTheCallerSendsIsASysopKey) {
  UseRemoteCaller();
  Start();
  // What an extended Alt-H and Alt-X would look like from the keyboard, sent by the caller.
  CallerType(1, std::string("\0#\0-", 4));
  // Each byte comes back as a key of its own, in the order 0, '#', 0, '-'. A zero byte from the
  // line does not start an extended key as it would from the keyboard. The length 4 is given
  // because the string would otherwise end at its first zero.
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(GetKey(), '#');
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(GetKey(), '-');
  EXPECT_EQ(DoorRec.StatusLineShown, 1);
}

TEST_F(KeysTest, CallersKeysComeFirstAndASysopKeyInsideAnEscapeSequenceIsKept) {
  UseRemoteCaller();
  Start();
  // Both sides have a key waiting, so the order of the two reads shows who goes first, and
  // KeySource tells where each key came from.
  CallerType(1, "c");
  PushKeys("l");
  EXPECT_EQ(GetKey(), 'c');
  EXPECT_EQ(State().KeySource, KeyFrom::kCaller);
  EXPECT_EQ(GetKey(), 'l');
  EXPECT_EQ(State().KeySource, KeyFrom::kLocalKeyboard);

  // The ESC has no byte after it. The sysop's Alt-5 still takes effect while the reader is busy
  // with the sequence, and the result is the 'x', not a 0 for the lone ESC.
  CallerType(1, "\x1b");
  PushKeys("{Alt-5}x");
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_EQ(State().StatusPage, 5);
}

TEST_F(KeysTest, SaveAndRestoreScreen) {
  Start();
  platform::Window(1, 3, 80, 25);
  platform::GotoXY(5, 6);
  platform::WriteText("saved text");
  uint8_t* block = nullptr;
  // SaveScreen sets the pointer to a new copy of the screen, and RestoreScreen hands it back as
  // null, so the same block cannot be restored twice by way of this pointer.
  SaveScreen(block);
  ASSERT_NE(block, nullptr);
  platform::ClrScr();
  platform::GotoXY(1, 1);
  ASSERT_FALSE(ScreenShows("saved text"));
  RestoreScreen(block);
  EXPECT_EQ(block, nullptr);
  // Window row 6 under a top of 3 is screen row 8, and column 5 is index 4. The cursor comes back
  // too: ten characters written from column 5 leave it at column 15.
  EXPECT_EQ(ScreenRow(8).substr(4, 10), "saved text");
  EXPECT_EQ(platform::WhereX(), 15);
  EXPECT_EQ(platform::WhereY(), 6);
}

TEST_F(KeysTest, FiftyLinesAndBack) {
  Start();
  platform::GotoXY(1, 20);  // screen row 22
  platform::WriteText("row twenty-two");
  PushKeys("{Alt-M}x");
  ASSERT_EQ(GetKey(), 'x');
  EXPECT_EQ(State().ScreenRows, 50);
  EXPECT_EQ(platform::ScreenRows(), 50);
  EXPECT_EQ(Config.Lines50, 1);
  EXPECT_EQ(Config.Lines25, 0);
  EXPECT_EQ(platform::WindMaxY(), 50);
  EXPECT_EQ(ScreenRow(22).substr(0, 14), "row twenty-two");
  EXPECT_NE(ScreenRow(1).find(" User:"), std::string::npos);
  EXPECT_EQ(platform::testing::CursorY(), 22);
  // The rows gained below the old 25 must come up blank.
  EXPECT_EQ(ScreenRow(40), std::string(80, ' '));

  platform::GotoXY(1, 40);  // screen row 42: beyond a 25-line screen
  platform::WriteText("low");
  PushKeys("{Alt-M}x");
  ASSERT_EQ(GetKey(), 'x');
  EXPECT_EQ(State().ScreenRows, 25);
  EXPECT_EQ(platform::ScreenRows(), 25);
  EXPECT_EQ(ScreenRow(22).substr(0, 14), "row twenty-two");
  // The cursor was on screen row 42, which a 25-line screen does not have, so it moves up by 25
  // rows. Text on rows that still exist stays where it was, as row 22 shows.
  EXPECT_EQ(platform::WhereY(), 40 - 25);
  EXPECT_TRUE(platform::testing::CursorVisible());
}

class SmallTerminalKeysTest : public KeysTest {
 protected:
  void SetUp() override {
    // Room for 30 rows fits the 25-line mode but not the 50-line one. It is set before the base
    // SetUp, which goes on to prepare the machine.
    machine.screen_rows_available = 30;
    KeysTest::SetUp();
  }
};

TEST_F(SmallTerminalKeysTest, FiftyLinesFallBackOnASmallTerminal) {
  Start();
  PushKeys("{Alt-M}x");
  ASSERT_EQ(GetKey(), 'x');
  // The failed switch must leave Config on 25 lines as well, so that the settings and the real
  // screen still agree.
  EXPECT_EQ(State().ScreenRows, 25);
  EXPECT_EQ(Config.Lines25, 1);
  EXPECT_EQ(Config.Lines50, 0);
  EXPECT_EQ(platform::WindMaxY(), 25);
}

TEST_F(KeysTest, ViewLocalFileShowsTheFileToTheCaller) {
  UseRemoteCaller();
  WriteFile("VIEW.TXT", "Hello from a local file\r\n");
  Start();
  // Takes away what the start of the door sent, so that the search below looks only at what the
  // key caused.
  platform::testing::CallerReceived(1);
  PushKeys("{Alt-V}C:\\VIEW.TXT{Enter}");
  PushKeys("k");  // for the pause prompt after the file
  EXPECT_EQ(GetKey(), 0);
  EXPECT_FALSE(platform::testing::KeysPending());
  EXPECT_NE(platform::testing::CallerReceived(1).find("Hello from a local file"), std::string::npos);
  EXPECT_FALSE(ScreenShows("Enter local filename to view:"));  // the screen came back
  // Viewing a file keeps a copy of the sysop's screen in this global; null shows that it was
  // restored and given up.
  EXPECT_EQ(ScreenCopy, nullptr);
}

TEST_F(KeysTest, EachMacroKeyPrintsItsOwnMacro) {
  UseRemoteCaller();
  for (int k = 0; k < 20; ++k) config.SysopMacros[k] = "<macro " + std::to_string(k + 1) + ">";
  Start();
  CallerReceived(1);
  for (int k = 0; k < 20; ++k) {
    // Macros 1 to 10 are on Shift-F1 to Shift-F10 and 11 to 20 on Ctrl-F1 to Ctrl-F10. For k = 10
    // this gives Ctrl-F1 and expects "<macro 11>".
    const std::string key = (k < 10 ? "{Shift-F" : "{Ctrl-F") + std::to_string(k % 10 + 1) + "}";
    PushKeys(key);
    EXPECT_EQ(GetKey(), 0) << key;
    // The comparison is exact, so it also shows that no line end follows the macro. Reading takes
    // the text away, and the next key starts from nothing.
    EXPECT_EQ(CallerReceived(1), "<macro " + std::to_string(k + 1) + ">") << key;
  }
}

TEST_F(KeysTest, EachCallerArrowSetsOnlyItsOwnFlag) {
  UseRemoteCaller();
  Start();
  struct ArrowCase {
    const char* sequence;
    bool up, down, right, left;
  };
  const ArrowCase cases[] = {
      {"\x1b[A", true, false, false, false},
      {"\x1b[B", false, true, false, false},
      {"\x1b[C", false, false, true, false},
      {"\x1b[D", false, false, false, true},
  };
  // The sequences run in one door, so each must also clear the flag that the one before it set.
  for (const ArrowCase& c : cases) {
    CallerType(1, c.sequence);
    EXPECT_EQ(GetKey(), 0);
    // Adding 1 skips the ESC byte, so a failure prints readable text such as "[A".
    EXPECT_EQ(ArrowUp(), c.up) << c.sequence + 1;
    EXPECT_EQ(ArrowDown(), c.down) << c.sequence + 1;
    EXPECT_EQ(ArrowRight(), c.right) << c.sequence + 1;
    EXPECT_EQ(ArrowLeft(), c.left) << c.sequence + 1;
  }
}

}  // namespace
