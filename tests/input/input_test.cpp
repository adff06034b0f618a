// The line editor and the prompts, typed by the caller on the loopback line and by the sysop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbs/door.h"
#include "boardtool/board_files.h"
#include "input/line_input.h"
#include "input/prompts.h"
#include "output/pipeline.h"
#include "platform/console.h"
#include "support/test_machine.h"

namespace {

using platform::testing::CallerReceived;
using platform::testing::CallerType;
using platform::testing::PushKeys;
using platform::testing::ScreenRow;

// Types keys into the line editor and the prompts and checks the text they return, the flags they
// set, the bytes the caller gets and what the local screen shows. A started door with a remote
// caller is shared by all the tests, and texts 70 and 71 become the key prompt and the page
// prompt. CallerReceived hands over only what has arrived since its last call, so a test calls it
// once beforehand to drop earlier output. Keys left in the queue stay there for the next read.
class InputTest : public yaktest::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    std::vector<std::string> strings(200);
    strings[70] = "Press any key";
    strings[71] = "More [Y/n/ns]?";
    WriteFile("STRS1.1", boardfiles::StringsBytes(strings));
    UseRemoteCaller();
    WriteBoard();
    ASSERT_EQ(StartDoor(), -1);
    CallerReceived(1);
  }
};

// The echoes show that an edit sends bytes only when it changes the line. In the sixth case two
// backspaces each send "\b \b", the third finds an empty line and sends nothing, then c is echoed.
TEST_F(InputTest, InputLineEditsAndEchoes) {
  struct Case {
    const char* keys;
    int max_len;
    const char* text;
    std::string echo;
  } cases[] = {
      {"abc{Enter}", 2, "ab", "ab"},  // the c is refused
      {"{Bksp}{Enter}", 10, "", ""},
      {"a{Bksp}b{Enter}", 10, "b", "a\b \bb"},
      {"{Enter}", 10, "", ""},
      {"x{PgUp}y{Enter}", 10, "xy", "xy"},  // a sysop key gives nothing to the line
      {"ab{Bksp}{Bksp}{Bksp}c{Enter}", 10, "c", "ab\b \b\b \bc"},
      {"\x01\x7f{Enter}", 10, "\x01\x7f", "\x01\x7f"},  // control bytes are kept as typed
  };
  for (const Case& c : cases) {
    PushKeys(c.keys);
    EXPECT_EQ(InputLine(c.max_len).Str(), c.text) << c.keys;
    EXPECT_EQ(CallerReceived(1), c.echo) << c.keys;
  }
}

// Enter ends the line but is not echoed, so the caller gets back just the two letters.
TEST_F(InputTest, TheCallerTypesALine) {
  CallerType(1, "hi\r");
  EXPECT_EQ(InputLine(20).Str(), "hi");
  EXPECT_EQ(CallerReceived(1), "hi");
}

// An answer beginning with "ns" in either case turns paging off, and a lone "n" stops the display.
// Everything else goes on, even "nn" and "sn".
TEST_F(InputTest, MorePromptAnswers) {
  struct Case {
    const char* keys;
    uint8_t pause_after;
    uint8_t stop_after;
  } cases[] = {
      {"ns{Enter}", 0, 0}, {"nS{Enter}", 0, 0}, {"NS{Enter}", 0, 0}, {"nsx{Enter}", 0, 0},
      {"n{Enter}", 1, 1},  {"N{Enter}", 1, 1},  {"y{Enter}", 1, 0},  {"x{Enter}", 1, 0},
      {"nn{Enter}", 1, 0}, {"{Enter}", 1, 0},   {"sn{Enter}", 1, 0},
  };
  for (const Case& c : cases) {
    // Both flags are set again each round because the "ns" and "n" answers leave them changed.
    State().PauseEnabled = 1;
    State().StopDisplay = 0;
    PushKeys(c.keys);
    MorePrompt();
    EXPECT_EQ(State().PauseEnabled, c.pause_after) << c.keys;
    EXPECT_EQ(State().StopDisplay, c.stop_after) << c.keys;
  }
}

TEST_F(InputTest, MorePromptDisappearsFromBothScreens) {
  PrintLn("first line");
  CallerReceived(1);
  const int row = platform::testing::CursorY();
  PushKeys("ab{Enter}");
  MorePrompt();
  // Prompt and answer take 17 columns, so the first move left stops at column 1. The 78 blanks
  // then end at column 79, short of a wrap, and the last move returns to column 1.
  const std::string erase = "\x1b[78D" + std::string(78, ' ') + "\x1b[78D";
  EXPECT_EQ(CallerReceived(1), "More [Y/n/ns]? ab" + erase);
  EXPECT_EQ(platform::testing::CursorY(), row);
  EXPECT_EQ(platform::testing::CursorX(), 1);
  EXPECT_EQ(ScreenRow(row), std::string(80, ' '));
}

// If Alt-5 ended or cut the answer, a plain "n" would remain and paging would stay on.
TEST_F(InputTest, ASysopKeyAtThePagePromptActsAndTheAnswerGoesOn) {
  PushKeys("n{Alt-5}s{Enter}");
  State().PauseEnabled = 1;
  MorePrompt();
  EXPECT_EQ(State().StatusPage, 5);
  EXPECT_EQ(State().PauseEnabled, 0);
}

TEST_F(InputTest, PausePromptTakesOneKeyAndErasesItself) {
  PrintLn("before");
  CallerReceived(1);
  const int row = platform::testing::CursorY();
  PushKeys("kz");
  PausePrompt();
  EXPECT_TRUE(platform::testing::KeysPending());  // only the k was taken
  const std::string erase = "\x1b[78D" + std::string(78, ' ') + "\x1b[78D";
  EXPECT_EQ(CallerReceived(1), "Press any key " + erase);
  EXPECT_EQ(platform::testing::CursorX(), 1);
  EXPECT_EQ(ScreenRow(row), std::string(80, ' '));
  PushKeys("{Enter}");
  EXPECT_EQ(InputLine(1).Str(), "z") << "the rest of the keys are still there";
}

TEST_F(InputTest, EraseLeftBlanksTheColumnsLeftOfTheCursor) {
  Print("0123456789");
  const int row = platform::testing::CursorY();
  CallerReceived(1);
  // Ten digits leave the cursor at column 11. Four back is column 7, so 6 to 9 are blanked and the
  // cursor returns to 7.
  EraseLeft(4);
  EXPECT_EQ(CallerReceived(1), "\x1b[4D    \x1b[4D");
  EXPECT_EQ(ScreenRow(row).substr(0, 10), "012345    ");
  EXPECT_EQ(platform::testing::CursorX(), 7);
}

}  // namespace
