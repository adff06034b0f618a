// The output pipeline on a started door: the caller on the loopback line, the local screen of
// the console model and a real capture file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bbs/door.h"
#include "output/pipeline.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "support/test_machine.h"

namespace {

using platform::testing::CallerReceived;
using platform::testing::ScreenAttr;
using platform::testing::ScreenRow;

const std::string kEsc = "\x1b";

// Tests change the fixture's door and config before Run and work on the running door's own State()
// and DoorRec inside the body. What the capture file holds is checked only after Run has returned.
class PipelineTest : public yaktest::DoorTest {
 protected:
  // Starts the door and runs body in it; the door's end closes the capture file.
  void Run(const std::function<void()>& body) {
    WriteBoard();
    int code = RunDoor([&] {
      // Reading takes the bytes away, so the next CallerReceived in a body returns only what that
      // body sent.
      CallerReceived(1);  // what start-up sent
      body();
    });
    EXPECT_EQ(code, 0);
  }
  // The screen row (1-based) that holds text, or 0.
  static int RowWith(const std::string& text) {
    for (int row = 1; row <= 25; ++row)
      if (ScreenRow(row).find(text) != std::string::npos) return row;
    return 0;
  }
  std::string Capture() { return ReadFile("VELCAP.1"); }
  // Either order of the two bytes counts. The size check comes first because size() - 2 would wrap
  // round on a shorter string and make substr throw.
  static bool EndsWithLineEnd(const std::string& s) {
    return s.size() >= 2 && (s.substr(s.size() - 2) == "\n\r" || s.substr(s.size() - 2) == "\r\n");
  }
};

TEST_F(PipelineTest, PrintReachesScreenCaptureAndCallerEachInItsForm) {
  UseRemoteCaller();
  door.CaptureOn = 1;
  Run([&] {
    Print("@X1FHello @USERNAME@");
    PrintLn(" there@X07");
    std::string received = CallerReceived(1);
    // A failed ASSERT inside the lambda leaves only the lambda: the door still ends normally and
    // the checks after Run still run.
    ASSERT_TRUE(EndsWithLineEnd(received)) << received;
    EXPECT_EQ(received.substr(0, received.size() - 2), kEsc + "[1;37;44mHello Test Caller there" + kEsc + "[0;37;40m");

    int row = RowWith("Hello Test Caller there");
    ASSERT_NE(row, 0);
    // find counts from 0 and screen columns from 1, hence the + 1.
    int x = static_cast<int>(ScreenRow(row).find("Hello")) + 1;
    // The attribute holds the code's own two digits, background 1 and foreground F, where the
    // caller got the same colour as 1;37;44.
    EXPECT_EQ(ScreenAttr(x, row), 0x1F);
    EXPECT_EQ(ScreenRow(row).find('\x1b'), std::string::npos);
  });
  EXPECT_EQ(Capture(), "Hello Test Caller there\r\n");
}

TEST_F(PipelineTest, PlainTextCallerGetsNoColourSequences) {
  UseRemoteCaller();
  door.Emulation = "TTY";
  Run([&] {
    PrintLn("@X1Fplain @X07text");
    std::string received = CallerReceived(1);
    EXPECT_EQ(received.find('\x1b'), std::string::npos) << received;
    EXPECT_EQ(received.substr(0, 10), "plain text");
  });
}

TEST_F(PipelineTest, LocalCallSendsNothingToThePort) {
  UseRemoteCaller();
  door.LocalMode = 1;
  Run([&] {
    PrintLn("only here");
    PrintRawLn("and here");
    Print("plain text too");  // the short way of a text without codes
    EXPECT_EQ(CallerReceived(1), "");
    EXPECT_NE(RowWith("only here"), 0);
    EXPECT_NE(RowWith("and here"), 0);
    EXPECT_NE(RowWith("plain text too"), 0);
  });
}

TEST_F(PipelineTest, LongExpansionIsSentInPartsWithOneLineEnd) {
  UseRemoteCaller();
  door.CaptureOn = 1;
  door.UserName = std::string(30, 'u');
  Run([&] {
    std::string text;
    // Names are not split between parts, so with 254 characters to a part eight names (240) go in
    // the first, eight in the second and four (120) in the third. The line end may follow only the
    // last.
    for (int i = 0; i < 20; ++i) text += "@USERNAME@";  // 600 characters once expanded
    PrintLn(text);
    std::string received = CallerReceived(1);
    ASSERT_TRUE(EndsWithLineEnd(received));
    EXPECT_EQ(received.substr(0, received.size() - 2), std::string(600, 'u'));
    // The capture pass expands the whole text too.
    // A text screen's line of 255 characters reaches the capture whole, without its colours.
    const std::string line = "@X1F" + std::string(200, 'a') + "@X07" + std::string(47, 'b');
    // 4 + 200 + 4 + 47 is 255. With each four-character colour code grown to a ten-character
    // sequence the line would be 267, more than one part holds.
    ASSERT_EQ(line.size(), 255u);
    PrintFromFile(PString(line));
    // PrintFromFile adds no line end, so this empty line supplies the one the capture is expected
    // to close with.
    PrintLn("");
  });
  EXPECT_EQ(Capture(), std::string(600, 'u') + "\r\n" + std::string(200, 'a') + std::string(47, 'b') + "\r\n");
}

TEST_F(PipelineTest, StripColourCodesRemovesOnlyColourCodes) {
  struct Case {
    std::string text, expected;
  };
  // A code cut short by the end of the text goes as well, while other codes and a lone "@" stay.
  // The last case is a full 255 characters in and 247 out.
  const std::vector<Case> cases = {
      {"@X07a@x1Fb", "ab"},
      {"@X07@X1F@X8Ec", "c"},
      {"a@X0", "a"},
      {"a@X", "a"},
      {"@CLS@@USERNAME@ @ x", "@CLS@@USERNAME@ @ x"},
      {std::string(100, 'z'), std::string(100, 'z')},
      {"@X07" + std::string(90, 'y') + "@X1F" + std::string(157, 'w'), std::string(90, 'y') + std::string(157, 'w')},
  };
  for (const Case& c : cases) EXPECT_EQ(StripColourCodes(PString(c.text)).Str(), c.expected) << c.text;
}

TEST_F(PipelineTest, CursorMovesAreSequencesThroughPrint) {
  UseRemoteCaller();
  Run([&] {
    CursorLeft(5);
    CursorRight(12);
    // The call takes column then row, but the sequence carries the row first: (10, 5) becomes
    // 5;10.
    CursorTo(10, 5);
    // A negative count is not clamped; it goes into the sequence as it is.
    CursorRight(-1);
    EXPECT_EQ(CallerReceived(1), kEsc + "[5D" + kEsc + "[12C" + kEsc + "[5;10H" + kEsc + "[-1C");
  });
}

TEST_F(PipelineTest, RawOutputIsNotExpandedNorInterpretedLocally) {
  UseRemoteCaller();
  door.CaptureOn = 1;
  Run([&] {
    uint8_t lines = State().LineCount;
    PrintRaw("@X07raw" + kEsc + "[2J");
    PrintRawLn("!");
    // The cast keeps the sum in a byte, as the counter is, so a count of 255 would compare with 0.
    EXPECT_EQ(State().LineCount, static_cast<uint8_t>(lines + 1));
    std::string received = CallerReceived(1);
    EXPECT_EQ(received.substr(0, 12), "@X07raw" + kEsc + "[2J!");
    EXPECT_NE(RowWith("@X07raw" + kEsc + "[2J!"), 0);
  });
  EXPECT_EQ(Capture(), "@X07raw" + kEsc + "[2J!\r\n");
}

TEST_F(PipelineTest, PageCountPromptsAtTheScreenLengthOnlyWhilePagingIsOn) {
  UseRemoteCaller();
  door.ScreenLines = 3;
  Run([&] {
    State().PauseEnabled = 0;
    // The byte counter wraps from 255 to 0, and with paging off no prompt appears.
    State().LineCount = 255;
    PrintLn("wraps");
    EXPECT_EQ(State().LineCount, 0);

    State().PauseEnabled = 1;
    State().LineCount = 1;
    // The answer is queued before the lines are printed, so the prompt finds it waiting. The count
    // goes from 1 to 2 with "one" and reaches the limit of 3 with "two".
    platform::testing::CallerType(1, "ns\r");
    PrintLn("one");
    EXPECT_EQ(State().PauseEnabled, 1);
    PrintLn("two");  // the third line: the page prompt, answered "ns"
    EXPECT_EQ(State().PauseEnabled, 0);
    EXPECT_EQ(State().LineCount, 1);

    // A screen length of 0: every line reaches the limit.
    DoorRec.ScreenLines = 0;
    State().PauseEnabled = 1;
    for (int line = 0; line < 2; ++line) {
      // The count starts above the limit of 0, and a plain Enter must set it back to 1 and leave
      // paging on, so the second round prompts again.
      State().LineCount = 5;
      platform::testing::CallerType(1, "\r");
      PrintLn("again");
      EXPECT_EQ(State().LineCount, 1) << line;
      EXPECT_EQ(State().PauseEnabled, 1) << line;
    }
  });
}

TEST_F(PipelineTest, HangupCodeDropsTheLineInTheLivePassOnly) {
  UseRemoteCaller();
  door.CaptureOn = 1;
  Run([&] {
    Print("bye@HANGUP@!");
    // Exactly one hang-up: the capture pass keeps the code as text and does not act on it.
    EXPECT_EQ(platform::testing::CallerHangUps(1), 1);
  });
  EXPECT_EQ(Capture(), "bye@HANGUP@!");
}

TEST_F(PipelineTest, SohAndPauseCodeWaitForAKeyInTheLivePass) {
  Run([&] {
    // Two keys for two waits: the \x01 takes the first and must leave the second for the pause
    // code.
    platform::testing::PushKeys("ab");
    Print("x\x01y");
    EXPECT_TRUE(platform::testing::KeysPending());
    Print("@PAUSE@");
    EXPECT_FALSE(platform::testing::KeysPending());
  });
}

TEST_F(PipelineTest, CaptureFileIsAppendedToAndAMissingDirectoryIsARunTimeError) {
  WriteFile("VELCAP.1", "old line\r\n");
  door.CaptureOn = 1;
  Run([&] { PrintLn("new line"); });
  EXPECT_EQ(Capture(), "old line\r\nnew line\r\n");

  config.LogDir = "C:\\NO\\SUCH\\DIR";
  // No door is started here, so the changed config has to be copied to the global by hand before
  // the file is opened.
  Config = config;
  int code = platform::RunHalting({"1"}, [] { OpenCaptureFile(); });
  EXPECT_EQ(code, 3);
}

}  // namespace
