#include "output/text_display.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "bbs/door.h"
#include "boardtool/board_files.h"
#include "output/pipeline.h"
#include "platform/heap.h"
#include "platform/testing.h"
#include "support/test_machine.h"

namespace {

using platform::testing::CallerReceived;
using platform::testing::CallerType;

// A remote caller on COM1, so that what the display sends can be read back byte for byte.
class TextDisplayTest : public yaktest::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    UseRemoteCaller();
  }

  // A failed ASSERT in here leaves Start alone, not the test that called it. StartDoor gives -1
  // when the door is up, where a halt would give an exit code.
  void Start() {
    WriteBoard();
    ASSERT_EQ(StartDoor(), -1);
    // The line end of this line, as PrintLn sends it.
    CallerReceived(1);
    PrintLn(PString());
    line_end_ = CallerReceived(1);
    ASSERT_FALSE(line_end_.empty());
    // The PrintLn above was counted as a line, so the page is put back to its beginning.
    State().LineCount = 1;
  }

  // Nothing follows the last entry, so an empty last entry stands for a text that ends in a line
  // end.
  std::string Lines(const std::vector<std::string>& lines) const {
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) joined += (i ? line_end_ : "") + lines[i];
    return joined;
  }

  std::string line_end_;
};

struct VariantCase {
  const char* label;
  const char* name;
  std::vector<const char*> files;
  const char* emulation;
  bool raw;
  const char* shown;  // the file whose text is shown, or nullptr when nothing opens
};

TEST_F(TextDisplayTest, PicksTheVariantByPcbFirstThenEmulationAndTheConferenceGroup) {
  // With the access group AB, a name ending in ALL turns into NEWSAB. ShowTextFile settles on the
  // group name as soon as some variant of it exists, and only then looks at the emulation: with
  // NEWSAB.ANS and NEWSALL.ASC a plain caller gets nothing. The raw display goes the other way
  // round and takes the group name only when the ALL name has no file.
  const std::vector<VariantCase> cases = {
      {"pcb before ans", "C:\\SCREEN", {"SCREEN.PCB", "SCREEN.ANS"}, "ANS", false, "SCREEN.PCB"},
      {"pcb for a plain caller", "C:\\SCREEN", {"SCREEN.PCB", "SCREEN.ANS"}, "ASC", false, "SCREEN.PCB"},
      {"ansi caller", "C:\\SCREEN", {"SCREEN.ANS", "SCREEN.ASC"}, "ANS", false, "SCREEN.ANS"},
      {"plain caller", "C:\\SCREEN", {"SCREEN.ANS", "SCREEN.ASC"}, "ASC", false, "SCREEN.ASC"},
      {"plain caller, ansi only", "C:\\SCREEN", {"SCREEN.ANS"}, "ASC", false, nullptr},
      {"extension given", "C:\\SCREEN.ASC", {"SCREEN.PCB", "SCREEN.ASC"}, "ANS", false, "SCREEN.ASC"},
      {"group variant wins", "C:\\NEWSALL", {"NEWSAB.ANS", "NEWSALL.ANS"}, "ANS", false, "NEWSAB.ANS"},
      {"group taken, its variant missing", "C:\\NEWSALL", {"NEWSAB.ANS", "NEWSALL.ASC"}, "ASC", false, nullptr},
      {"no group variant keeps ALL", "C:\\NEWSALL", {"NEWSALL.ASC"}, "ASC", false, "NEWSALL.ASC"},
      {"all in lower case", "C:\\newsall", {"NEWSAB.PCB", "NEWSALL.PCB"}, "ANS", false, "NEWSAB.PCB"},
      {"raw keeps ALL with a variant", "C:\\NEWSALL", {"NEWSAB.ANS", "NEWSALL.ANS"}, "ANS", true, "NEWSALL.ANS"},
      {"raw takes the group without one", "C:\\NEWSALL", {"NEWSAB.ANS"}, "ANS", true, "NEWSAB.ANS"},
      {"raw pcb first", "C:\\SCREEN", {"SCREEN.PCB", "SCREEN.ANS"}, "ASC", true, "SCREEN.PCB"},
  };
  Start();
  DoorRec.ConfAccess = "AB";
  for (const VariantCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Each file holds its own name, so what the caller gets tells which one was shown.
    for (const char* file : c.files) WriteFile(file, std::string("<") + file + ">");
    DoorRec.Emulation = c.emulation;
    CallerReceived(1);
    bool opened = c.raw ? ShowRawTextFile(c.name) : ShowTextFile(c.name);
    std::string got = CallerReceived(1);
    EXPECT_EQ(opened, c.shown != nullptr);
    if (c.shown) {
      EXPECT_NE(got.find(std::string("<") + c.shown + ">"), std::string::npos) << got;
    }
    for (const char* file : c.files) {
      if (c.shown && std::string(file) == c.shown) continue;
      EXPECT_EQ(got.find(std::string("<") + file + ">"), std::string::npos) << got;
    }
    // A leftover file would decide the next case: SCREEN.PCB from the first one would win over
    // SCREEN.ANS in the third.
    for (const char* file : c.files) std::remove(HostPathOf(file).c_str());
  }
}

struct LayoutCase {
  const char* label;
  std::string bytes;
  std::vector<std::string> lines;  // what the caller gets, joined by the line's line end
};

TEST_F(TextDisplayTest, SendsLinesWithLineEndsBetweenThemAndNoneAfterTheLast) {
  // The running alphabet makes a lost, repeated or swapped character show up wherever the line
  // might be cut.
  std::string long_line;
  for (int i = 0; i < 600; ++i) long_line += static_cast<char>('a' + i % 26);
  // A CR ends a line with or without an LF after it, while an LF by itself is dropped. Everything
  // from ^Z on is ignored, even the rest of its own line.
  const std::vector<LayoutCase> cases = {
      {"three lines and a blank one", "one\r\ntwo\r\n\r\nthree", {"one", "two", "", "three"}},
      {"a final line end is kept", "one\r\ntwo\r\n", {"one", "two", ""}},
      {"600 characters stay whole", long_line + "\r\nend", {long_line, "end"}},
      {"escape sequence mid-line", "abc\x1b[1;31mdef\x1b[0m\r\nx", {"abc\x1b[1;31mdef\x1b[0m", "x"}},
      {"LF alone ends no line", "a\nb\nc", {"abc"}},
      {"^Z ends the file", "abc\r\ndef\x1aghi\r\njkl", {"abc", "def"}},
      {"lone CR ends a line", "abc\rdef", {"abc", "def"}},
      {"a blank first line is kept", "\r\ntitle\r\n", {"", "title", ""}},
      {"only a line end", "\r\n", {"", ""}},
  };
  Start();
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The emulation is not set here, so the test relies on the fixture's caller having ANSI; a
    // plain caller would not open a lone .ANS file.
    WriteFile("LAYOUT.ANS", c.bytes);
    CallerReceived(1);
    EXPECT_TRUE(ShowTextFile("C:\\LAYOUT"));
    EXPECT_EQ(CallerReceived(1), Lines(c.lines));
  }
}

// The line ends of a display are gathered with its lines only where nothing else happens at
// them: with the capture on, the capture file still gets each line end as CR LF after its line,
// and the caller the same bytes as without the capture.
TEST_F(TextDisplayTest, WithTheCaptureOnEveryLineIsCapturedWithItsLineEnd) {
  Start();
  WriteFile("LINES.ANS", "one\r\n\x1b[1mtwo\r\n\r\nthree");
  CallerReceived(1);
  EXPECT_TRUE(ShowTextFile("C:\\LINES"));
  const std::string without_capture = CallerReceived(1);
  EXPECT_EQ(without_capture, Lines({"one", "\x1b[1mtwo", "", "three"}));
  DoorRec.CaptureOn = 1;
  OpenCaptureFile();
  EXPECT_TRUE(ShowTextFile("C:\\LINES"));
  CloseCaptureFile();
  EXPECT_EQ(CallerReceived(1), without_capture);
  EXPECT_EQ(ReadFile("VELCAP.1"), "one\r\n\x1b[1mtwo\r\n\r\nthree");
}

// The local screen of a display whose line ends are gathered with its lines, against the same
// lines printed one by one with PrintLineEnd after each: lines that scroll the window, colours
// (a background among them) set at a line's end, an escape sequence cut by a line end, a line
// that fills the row.
TEST_F(TextDisplayTest, GatheredLineEndsLeaveTheScreenThatLineByLineLeaves) {
  const std::vector<std::string> lines = {"\x1b[1;33;44mfirst",    "second\x1b[0;45m",  "",
                                          std::string(80, 'w'),    "cut\x1b[1;3",       "\x1b[7mreversed",
                                          "\x1b[0mplain \x1b[32m", std::string(79, 'v')};
  std::string file;
  for (int copy = 0; copy < 6; ++copy)
    for (const std::string& line : lines) file += line + "\r\n";
  file += "last";
  Start();
  WriteFile("SCROLLS.ANS", "@PAUSEOFF@" + file);
  auto screen = [] {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> rows;
    for (int y = 1; y <= 25; ++y) {
      std::vector<uint8_t> attrs;
      for (int x = 1; x <= 80; ++x) attrs.push_back(platform::testing::ScreenAttr(x, y));
      rows.emplace_back(platform::testing::ScreenRow(y), attrs);
    }
    return rows;
  };
  EXPECT_TRUE(ShowTextFile("C:\\SCROLLS"));
  const auto gathered = screen();
  const std::string gathered_bytes = CallerReceived(1);
  State().PauseEnabled = 0;
  size_t at = 0;
  for (size_t end; (end = file.find("\r\n", at)) != std::string::npos; at = end + 2) {
    PrintFromFilePlain(reinterpret_cast<const uint8_t*>(file.data() + at), end - at);
    PrintLineEnd();
  }
  PrintFromFilePlain(reinterpret_cast<const uint8_t*>(file.data() + at), file.size() - at);
  EXPECT_EQ(screen(), gathered);
  EXPECT_EQ(CallerReceived(1), gathered_bytes);
}

// Where a line is cut into pieces shows in the code expansion: a colour code that a piece end
// cuts in two reaches the caller as plain text, one inside a piece becomes a colour.
TEST_F(TextDisplayTest, PiecesEndAfter255CharactersAndBeforeEveryEscape) {
  struct Case {
    const char* label;
    std::string before;  // the characters of the line before the colour code
    bool expanded;
  };
  const std::string esc = "\x1b";
  const Case cases[] = {
      {"code ends at the 255th character", std::string(251, 'a'), true},
      {"code cut after the 255th character", std::string(253, 'a'), false},
      {"code ends at the 510th character", std::string(506, 'a'), true},
      {"code cut after the 510th character", std::string(508, 'a'), false},
      {"code after an escape that begins a new piece", std::string(252, 'a') + esc, true},
      {"code after an escape on a later line", "x\r\n" + std::string(300, 'a') + esc, true},
      {"code ends at the 255th character after an escape far back", std::string(300, 'a') + esc + std::string(250, 'a'),
       true},
      {"code cut after the 255th character after an escape far back",
       std::string(300, 'a') + esc + std::string(252, 'a'), false},
  };
  Start();
  CallerReceived(1);
  Print("@X1F");
  const std::string colour = CallerReceived(1);
  ASSERT_FALSE(colour.empty());
  ASSERT_EQ(colour.find("1F"), std::string::npos) << "the code was not expanded at all";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile("PIECES.ANS", c.before + "@X1Fz");
    CallerReceived(1);
    EXPECT_TRUE(ShowTextFile("C:\\PIECES"));
    std::string got = CallerReceived(1);
    EXPECT_EQ(got.find(colour + "z") != std::string::npos, c.expanded) << got;
    EXPECT_EQ(got.find("1Fz") != std::string::npos, !c.expanded) << got;
  }
}

// What the caller gets for one line is what PrintFromFile sends for each of its pieces in turn
// (LF left out, a new piece at every ESC and after 255 characters), however the display gathers
// them or expands a piece straight from the file's bytes: colour codes whose expansion fills
// more than a part, codes next to information codes, a code piece that runs across the end of
// the file's read block (32 KB) or ends with it, an LF inside a code piece, codes cut by an
// escape, for an ANSI caller and a plain-text one.
std::vector<std::string> PiecesOf(const std::string& line) {
  std::vector<std::string> pieces(1);
  for (const char c : line) {
    if (c == '\n') continue;
    if (c == '\x1b' || pieces.back().size() == 255) pieces.emplace_back();
    pieces.back() += c;
  }
  return pieces;
}

TEST_F(TextDisplayTest, EachLineReachesTheCallerAsItsPiecesThroughPrintFromFile) {
  std::string colours;
  for (int i = 0; i < 70; ++i) colours += "@X" + std::string(1, "0123456789ABCDEF"[i % 16]) + "E";
  const std::string esc = "\x1b";
  // Pieces whose expansion is more than twice their length fill the gathering (64 KB) from one
  // read block (32 KB): for an ANSI caller 270 pieces of 242 bytes, then a plain run that
  // passes its end.
  std::string dense;
  for (int i = 0; i < 270; ++i) {
    dense += esc + "m";
    for (int k = 0; k < 20; ++k) dense += "@XFF";
  }
  dense += esc + "m" + std::string(300, static_cast<char>(0xDB));
  const std::pair<const char*, std::string> cases[] = {
      {"colours filling all three parts", colours + "z"},
      {"colours of a piece that the next escape ends", "a@X1Fb" + esc + "[0m@X2E" + esc + "[1mc"},
      {"an information code among colour codes", "@X1Fnode @NODE@ x@X0E:A3 @ @Xq"},
      {"a full piece, an LF, then a code", std::string(255, 'a') + "\n@X1Fz"},
      {"a code cut by the end of the line", "plain @X1"},
      {"a code piece across the read block", std::string(32760, 'a') + esc + "[0m@X1F" + std::string(20, 'b')},
      {"plain text across the read block and a code after it", std::string(40000, 'c') + "@X1Fz"},
      {"an LF inside a code piece, and inside a colour code", "a@X1F\nb@X2\nEc" + esc + "[0m@\nX3Dd"},
      {"codes cut by the next escape", "a@X1" + esc + "[0m@X" + esc + "[1m@" + esc + "[2mz"},
      {"colour digits of every kind", "@Xzz@x0f@Xf0@X@@@X::@X\x01\x01@X" + esc + "q"},
      {"a code after a full piece of plain characters", std::string(255, 'a') + "@X1Fz"},
      {"colours after plain characters that pass a part", std::string(240, 'a') + "@X1F@X2E@X3D@X4Cz"},
      {"a code piece cut by the end of the read block", std::string(32765, 'a') + "@X1F" + std::string(20, 'b')},
      {"a full code piece that ends with the read block",
       std::string(32513, 'a') + esc + "[0m@X1F" + std::string(247, 'b') + "@X2Ed"},
      {"a code piece one short of the read block's end",
       std::string(32514, 'a') + esc + "[0m@X1F" + std::string(246, 'b') + "@X2Ed"},
      {"colour pieces that fill the gathering", dense + "@X1Fz"},
      {"code pieces on both sides of the read block's end", std::string(32760, 'a') + "@X1Fb@X2E" + esc + "[0mc@X3Dd"},
  };
  Start();
  for (const char* emulation : {"ANS", "TTY"}) {
    DoorRec.Emulation = emulation;
    for (const auto& [label, line] : cases) {
      SCOPED_TRACE(std::string(emulation) + ": " + label);
      CallerReceived(1);
      for (const std::string& piece : PiecesOf(line)) PrintFromFile(PString(piece));
      const std::string expected = CallerReceived(1);
      WriteFile("PIECES.ANS", line);
      EXPECT_TRUE(ShowTextFile("C:\\PIECES.ANS"));
      EXPECT_EQ(CallerReceived(1), expected);
    }
  }
}

TEST_F(TextDisplayTest, EscapeSequenceInTheMiddleOfALineReachesTheLocalScreenWhole) {
  Start();
  WriteFile("COLOUR.ANS", "plain\x1b[1;31mRED\x1b[0m");
  EXPECT_TRUE(ShowTextFile("C:\\COLOUR"));
  int row = 0;
  for (int y = 1; y <= 25 && row == 0; ++y)
    if (platform::testing::ScreenRow(y).find("plainRED") != std::string::npos) row = y;
  ASSERT_NE(row, 0) << "the text is not on the local screen";
  int x = static_cast<int>(platform::testing::ScreenRow(row).find("plainRED")) + 1;
  EXPECT_EQ(platform::testing::ScreenAttr(x, row) & 0x0F, 7);
  // The word plain is five characters long, so x + 5 is the R.
  EXPECT_EQ(platform::testing::ScreenAttr(x + 5, row) & 0x0F, 12);  // bright red
}

TEST_F(TextDisplayTest, EmptyMissingAndSwitchedOffDisplaysSendNothingAndTurnPagingOn) {
  Start();
  WriteFile("EMPTY.ANS", "");
  WriteFile("HIDDEN.ANS", "hidden text\r\nmore");

  struct Case {
    const char* label;
    const char* name;
    uint8_t display_mode;
    bool opened;
  };
  // The result tells whether the file was opened, not whether anything was shown: the hidden file
  // sends nothing and still gives true.
  const Case cases[] = {
      {"empty file", "C:\\EMPTY", 0, true},
      {"missing file", "C:\\NOSUCH", 0, false},
      {"sysop switched display off", "C:\\HIDDEN", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    State().FileDisplayMode = c.display_mode;
    // Paging off and a count of 9 are values the display has to change, so the checks below cannot
    // pass by chance.
    State().PauseEnabled = 0;
    State().LineCount = 9;
    CallerReceived(1);
    EXPECT_EQ(ShowTextFile(c.name), c.opened);
    EXPECT_EQ(CallerReceived(1), "");
    EXPECT_EQ(State().PauseEnabled, 1);
    EXPECT_EQ(State().LineCount, 1);
    EXPECT_EQ(State().FileDisplayMode, c.display_mode);  // the sysop's switch stays as it was
  }
  // With paging already on the page count is left alone.
  State().FileDisplayMode = 0;
  // PauseEnabled is still 1 from the last case.
  State().LineCount = 9;
  EXPECT_TRUE(ShowTextFile("C:\\EMPTY"));
  EXPECT_EQ(State().LineCount, 9);
}

struct PageAnswerCase {
  const char* label;
  std::string typed;  // what the caller answers at the page prompts
  int last_line;      // the last of the 20 lines shown
  int prompts;
};

TEST_F(TextDisplayTest, PageAnswersStopTheDisplayOrSwitchPagingOff) {
  const std::vector<PageAnswerCase> cases = {
      {"N stops after the line", "n\r", 4, 1},
      {"NS shows the rest without prompts", "ns\r", 20, 1},
      {"empty answers go on", "\r\r\r\r", 20, 4},
      {"Y goes on", "y\r\r\r\r", 20, 4},
  };
  std::vector<std::string> entries(200);
  // The page prompt is string 72, index 71 here; a known text lets the prompts be counted in what
  // the caller receives.
  entries[71] = "MORE?";
  WriteFile("STRS1.1", boardfiles::StringsBytes(entries));
  door.ScreenLines = 5;
  Start();
  std::string file;
  // The numbers have two digits because a search for L1 would also find L10.
  for (int i = 1; i <= 20; ++i)
    file += (i > 1 ? "\r\n" : "") + std::string("L") + (i < 10 ? "0" : "") + std::to_string(i);
  WriteFile("PAGED.ANS", file);

  for (const PageAnswerCase& c : cases) {
    SCOPED_TRACE(c.label);
    State().PauseEnabled = 1;
    State().LineCount = 1;
    CallerReceived(1);
    // The answers are queued beforehand, since ShowTextFile returns only when the display is over.
    CallerType(1, c.typed);
    long heap_free = platform::MemAvail();
    EXPECT_TRUE(ShowTextFile("C:\\PAGED"));
    EXPECT_EQ(platform::MemAvail(), heap_free);  // the display gives its working block back
    std::string got = CallerReceived(1);
    for (int i = 1; i <= 20; ++i) {
      std::string tag = std::string("L") + (i < 10 ? "0" : "") + std::to_string(i);
      EXPECT_EQ(got.find(tag) != std::string::npos, i <= c.last_line) << tag;
    }
    int prompts = 0;
    for (size_t at = got.find("MORE?"); at != std::string::npos; at = got.find("MORE?", at + 1)) ++prompts;
    EXPECT_EQ(prompts, c.prompts);
    // The N answer must not leave its stop mark set, or it would carry over into a later display.
    EXPECT_EQ(State().StopDisplay, 0);
    EXPECT_EQ(State().PauseEnabled, 1);  // paging is on again after every display
  }
}

// A call that ends at a page prompt in the middle of a display (here nobody answers it) gives
// the display's working block back with everything else.
TEST_F(TextDisplayTest, CallEndedAtAPagePromptGivesTheDisplayBlockBack) {
  door.ScreenLines = 3;
  std::string file;
  for (int i = 1; i <= 10; ++i) file += "line " + std::to_string(i) + "\r\n";
  WriteFile("LONG.ANS", file);
  WriteBoard();
  long heap_free = platform::MemAvail();
  // The call ends inside ShowTextFile, which does not return to this lambda, so the failure line
  // is reached only if the prompt lets the display go on.
  int code = RunDoor([] {
    State().PauseEnabled = 1;
    State().LineCount = 1;
    ShowTextFile("C:\\LONG");
    ADD_FAILURE() << "the display went on past an unanswered page prompt";
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(platform::MemAvail(), heap_free);
}

TEST_F(TextDisplayTest, RawDisplaySendsLinesUnexpandedAndCutsThemAt255) {
  Start();
  std::string long_line(300, 'x');
  // The digits stand at positions 251 to 260, so a cut at 255 keeps 01234 and loses 56789.
  long_line.replace(250, 10, "0123456789");
  WriteFile("RAW.ASC", long_line + "\r\n@X1Fcode@USER@\r\n");
  DoorRec.Emulation = "ASC";
  State().PauseEnabled = 0;
  State().LineCount = 3;
  EXPECT_TRUE(ShowRawTextFile("C:\\RAW"));
  EXPECT_EQ(CallerReceived(1), Lines({long_line.substr(0, 255), "@X1Fcode@USER@", ""}));
  // The two line ends take the count from 3 to 5. Turning paging on does not set it back to 1
  // here, unlike in ShowTextFile.
  EXPECT_EQ(State().LineCount, 5);  // counted, never reset
  EXPECT_EQ(State().PauseEnabled, 1);

  State().PauseEnabled = 0;
  EXPECT_FALSE(ShowRawTextFile("C:\\NOSUCH"));
  EXPECT_EQ(State().PauseEnabled, 1);
}

TEST_F(TextDisplayTest, FileFoundSeesOrdinaryFilesOnly) {
  Start();
  WriteFile("REAL.TXT", "x");
  ASSERT_EQ(mkdir(HostPathOf("SUBDIR").c_str(), 0755), 0);
  EXPECT_TRUE(FileFound("C:\\REAL.TXT"));
  EXPECT_TRUE(FileFound("c:\\real.txt"));
  EXPECT_TRUE(FileFound("C:\\*.TXT"));
  EXPECT_FALSE(FileFound("C:\\SUBDIR"));
  EXPECT_FALSE(FileFound("C:\\NONE.TXT"));
  EXPECT_FALSE(FileFound(""));
}

}  // namespace

namespace {

// While the display shows a piece it holds its piece and PrintFromFile's six parts of the door's
// heap, pieces gathered or not: the heap figure that a clear screen in the file draws on the
// status line counts them.
TEST_F(TextDisplayTest, TheHeapFigureDrawnInsideTheDisplayCountsItsBlocks) {
  door.StatusLineShown = 1;
  WriteFile("CLEARS.ANS", "plain text\x1b[2Jmore text\r\n@X1Fcoloured\x1b[2Jafter");
  Start();
  const long heap_free = platform::MemAvail();
  const long held = static_cast<long>(sizeof(PString)) + 6 * 256;
  EXPECT_TRUE(ShowTextFile("C:\\CLEARS"));
  EXPECT_EQ(platform::MemAvail(), heap_free);
  const std::string figure = "Heap memory: " + std::to_string((heap_free - held) / 1024) + "k";
  EXPECT_NE(platform::testing::ScreenRow(2).find(figure), std::string::npos) << platform::testing::ScreenRow(2);
}

}  // namespace
