// The local ANSI emulator on the console model: cursor commands, colours, what it shows
// literally, the control bytes, the clears and LocalPrint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbs/door.h"
#include "output/ansi_local.h"
#include "output/ansi_streams.h"
#include "platform/console.h"
#include "platform/testing.h"
#include "support/test_machine.h"

namespace {

using platform::testing::CursorX;
using platform::testing::CursorY;
using platform::testing::ScreenAttr;
using platform::testing::ScreenChar;
using platform::testing::ScreenRow;

// Feeds byte streams to the local emulator and reads the result back from the console model as
// rows, attributes and cursor position. The first tests each check one group of commands against
// values written out by hand. The last two replay a list of awkward streams and compare a hash of
// the whole screen, since the emulator keeps its colours and any half-read sequence between calls.
// Each test begins with a reset emulator and a cleared screen without the status line.
const std::string kEsc = "\x1b";

class AnsiLocalTest : public yaktest::DoorTest {
 protected:
  // The door and configuration are copied into the globals here, so a test that changes a setting
  // later must change DoorRec or Config itself.
  void SetUp() override {
    DoorTest::SetUp();
    door.StatusLineShown = 0;
    Config = config;
    DoorRec = door;
    ResetAnsiLocal();
    LocalClearScreen();
  }
  void Feed(const std::string& bytes) {
    // Taking each byte as unsigned keeps 0x80 to 0xFF from turning negative on the way.
    for (unsigned char c : bytes) AnsiLocalChar(c);
  }
  static std::string Trimmed(int row) {
    std::string text = ScreenRow(row);
    // On a blank row the search returns npos, and npos + 1 wraps to 0, so the whole row is erased
    // and the result is empty.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
};

// Relative moves stop at the screen edge, but a position out of range is ignored as a whole: row
// 25 is refused here although "[99B" reaches it. A missing number counts as 1, while a written 0
// moves nothing.
TEST_F(AnsiLocalTest, CursorCommandsMoveAndClamp) {
  struct Move {
    std::string sequence;
    int x, y;
  };
  // Each starts from column 40, row 10.
  const std::vector<Move> moves = {
      {"[5;10H", 10, 5},  {"[;10H", 10, 1}, {"[H", 1, 1},    {"[30;90H", 40, 10}, {"[24;80f", 80, 24},
      {"[25;1H", 40, 10}, {"[3A", 40, 7},   {"[A", 40, 9},   {"[0A", 40, 10},     {"[20A", 40, 1},
      {"[99B", 40, 25},   {"[2B", 40, 12},  {"[5C", 45, 10}, {"[50C", 80, 10},    {"[D", 39, 10},
      {"[60D", 1, 10},    {"[;;H", 1, 1},   {"[7;H", 1, 7},
  };
  for (const Move& m : moves) {
    platform::GotoXY(40, 10);
    Feed(kEsc + m.sequence);
    EXPECT_EQ(CursorX(), m.x) << m.sequence;
    EXPECT_EQ(CursorY(), m.y) << m.sequence;
  }
  EXPECT_EQ(Trimmed(1) + Trimmed(10) + Trimmed(25), "");  // nothing was written
}

// A restore uses up the saved position, so the second one leaves the cursor at column 70, row 20.
TEST_F(AnsiLocalTest, SaveAndRestoreOnce) {
  platform::GotoXY(12, 6);
  Feed(kEsc + "[s" + kEsc + "[20;70H" + kEsc + "[u");
  EXPECT_EQ(CursorX(), 12);
  EXPECT_EQ(CursorY(), 6);
  Feed(kEsc + "[20;70H" + kEsc + "[u");
  EXPECT_EQ(CursorX(), 70);
  EXPECT_EQ(CursorY(), 20);
}

// Nothing is saved at the start (of the emulator, or of a new door run after one that saved): a
// restore then leaves the cursor where it is instead of sending it to a place never saved.
TEST_F(AnsiLocalTest, ARestoreBeforeAnySaveDoesNothing) {
  platform::GotoXY(12, 6);
  Feed(kEsc + "[u");
  EXPECT_EQ(CursorX(), 12);
  EXPECT_EQ(CursorY(), 6);
  Feed(kEsc + "[s");
  ResetAnsiLocal();
  platform::GotoXY(30, 8);
  Feed(kEsc + "[u");
  EXPECT_EQ(CursorX(), 30);
  EXPECT_EQ(CursorY(), 8);
  EXPECT_EQ(Trimmed(6) + Trimmed(8), "");  // and nothing was written
}

TEST_F(AnsiLocalTest, UninterpretedSequencesAreShownLiterally) {
  struct Literal {
    std::string input;
    std::string row;
    int cursor_x;
  };
  // The ESC shown literally fills a cell too. The last case writes 2 + 49 + 1 = 52 cells and
  // leaves the cursor at column 53.
  const std::vector<Literal> cases = {
      {kEsc + "[100C", kEsc + "[100C", 8},  // shown, then the default move of one column
      {kEsc + "[?25h", kEsc + "[?25h", 7},
      {kEsc + kEsc + "a", kEsc + kEsc + "a", 4},
      {kEsc + "x", kEsc + "x", 3},
      {kEsc + "[1[", kEsc + "[1[", 5},
      {kEsc + "[" + std::string(49, '1') + "X", kEsc + "[" + std::string(49, '1') + "X", 53},
  };
  for (const Literal& c : cases) {
    LocalClearScreen();
    Feed(c.input);
    EXPECT_EQ(Trimmed(1), c.row) << c.input.substr(1);
    EXPECT_EQ(CursorX(), c.cursor_x) << c.input.substr(1);
  }
  // A three-digit column: what is left of the sequence is shown, the row already taken is kept
  // and the column defaults to 1.
  LocalClearScreen();
  Feed(kEsc + "[5;100H");
  EXPECT_EQ(Trimmed(1), kEsc + "[100H");
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(CursorY(), 5);
}

TEST_F(AnsiLocalTest, GraphicRenditionSetsTheColoursOfWhatFollows) {
  Feed(kEsc + "[1;31mA" + kEsc + "[0mB" + kEsc + "[44mC" + kEsc + "[mD" + kEsc + "[7mE" + kEsc + "[0;5;33mF" + kEsc +
       "[1;33;40;5mG" + kEsc + "[0;37;40mH" + kEsc + "[1;37;44mI" + kEsc + "[38;99mJ");
  EXPECT_EQ(Trimmed(1), "ABCDEFGHIJ");
  const uint8_t expected[] = {0x0C, 0x07, 0x17, 0x07, 0x70, 0x86, 0x8E, 0x07, 0x1F, 0x1F};
  for (int x = 1; x <= 10; ++x) EXPECT_EQ(ScreenAttr(x, 1), expected[x - 1]) << "column " << x;
}

TEST_F(AnsiLocalTest, ControlBytesTabsAndBackspaces) {
  platform::GotoXY(75, 3);
  Feed("\t");
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(CursorY(), 4);
  // The tab goes from column 1 to column 8, so the x stands at index 7 and the cursor at 9.
  Feed("\tx");
  EXPECT_EQ(CursorX(), 9);
  EXPECT_EQ(ScreenRow(4)[7], 'x');

  // The z in the last column is there to be erased: a backspace at column 1 goes to the end of the
  // row above and blanks that cell.
  platform::GotoXY(80, 4);
  Feed("z");
  platform::GotoXY(1, 5);
  Feed("\b");
  EXPECT_EQ(CursorX(), 80);
  EXPECT_EQ(CursorY(), 4);
  EXPECT_EQ(ScreenRow(4)[79], ' ');

  platform::GotoXY(1, 6);
  Feed("abc\b");
  EXPECT_EQ(Trimmed(6), "ab");
  EXPECT_EQ(CursorX(), 3);

  // At the top left a backspace has nowhere to go, and the bell does not move the cursor.
  platform::GotoXY(1, 1);
  Feed("\b\a");
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(CursorY(), 1);

  platform::GotoXY(30, 12);
  Feed("\x0b");
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(CursorY(), 1);
  // Row 4 is checked as well because the x was written there, which shows that the form feed
  // clears more than the cursor's row.
  Feed("q\x0c");
  EXPECT_EQ(Trimmed(1), "");
  EXPECT_EQ(Trimmed(4), "");
}

TEST_F(AnsiLocalTest, ClearsOfScreenAndLine) {
  for (int row = 1; row <= 5; ++row) {
    platform::GotoXY(1, row);
    // Row 1 is filled with b, row 2 with c and so on up to f, so a wrong clear shows which row it
    // hit.
    Feed(std::string(20, static_cast<char>('a' + row)));
  }
  platform::GotoXY(5, 2);
  Feed(kEsc + "[J");  // no parameter: nothing
  EXPECT_EQ(Trimmed(2), std::string(20, 'c'));
  Feed(kEsc + "[K");
  EXPECT_EQ(Trimmed(2), "cccc");
  platform::GotoXY(3, 4);
  Feed(kEsc + "[0J");
  EXPECT_EQ(Trimmed(4), "ee");
  EXPECT_EQ(Trimmed(5), "");
  EXPECT_EQ(Trimmed(3), std::string(20, 'd'));
  EXPECT_EQ(CursorX(), 3);
  EXPECT_EQ(CursorY(), 4);
  platform::GotoXY(10, 3);
  // This clear includes the cursor's own cell: columns 1 to 10 go blank and the d's from 11 to 20
  // stay.
  Feed(kEsc + "[1J");
  EXPECT_EQ(Trimmed(1), "");
  EXPECT_EQ(Trimmed(3), std::string(10, ' ') + std::string(10, 'd'));
  EXPECT_EQ(CursorX(), 10);
  Feed(kEsc + "[2J");
  EXPECT_EQ(Trimmed(3), "");
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(CursorY(), 1);
}

// Positions count from the top of the window, so "[1;1H" lands on screen row 3, below the status
// line.
TEST_F(AnsiLocalTest, ClearWithTheStatusLineKeepsTheDoorWindowBelowIt) {
  DoorRec.StatusLineShown = 1;
  Feed(kEsc + "[2J");
  EXPECT_EQ(platform::WindMinY(), 3);
  EXPECT_EQ(platform::WindMaxY(), 25);
  EXPECT_EQ(CursorY(), 3);
  EXPECT_EQ(CursorX(), 1);
  Feed(kEsc + "[99B");
  EXPECT_EQ(CursorY(), 25);
  Feed(kEsc + "[1;1Hok");
  EXPECT_EQ(ScreenRow(3).substr(0, 2), "ok");
}

// ZZ is not hexadecimal, yet it is taken as a colour and not shown, and the lone "@" before f
// disappears.
TEST_F(AnsiLocalTest, LocalPrintUsesItsOwnColours) {
  Feed(kEsc + "[1;32m");
  LocalPrint("@X1Eabc@XZZd@X07e@f");
  EXPECT_EQ(Trimmed(1), "abcdef");
  EXPECT_EQ(ScreenAttr(1, 1), 0x1E);
  EXPECT_EQ(ScreenAttr(3, 1), 0x1E);
  EXPECT_EQ(ScreenAttr(4, 1), 0x73);
  EXPECT_EQ(ScreenAttr(5, 1), 0x07);
  Feed("g");  // the emulator's own colours are untouched
  // The g is bright green from the "1;32" fed at the start; with shared colours it would have the
  // 0x07 of the last code.
  EXPECT_EQ(ScreenAttr(7, 1), 0x0A);
  LocalPrint("x@CLS@y");
  EXPECT_EQ(Trimmed(1), "y");
}

TEST_F(AnsiLocalTest, ScreenModeFollowsTheConfiguration) {
  Config.Lines50 = 1;
  SetScreenMode();
  EXPECT_EQ(platform::ScreenRows(), 50);
  EXPECT_EQ(platform::LastMode(), platform::kModeColour + platform::kModeFont8x8);
  Config = config;
  Config.MonoScreen = 1;
  SetScreenMode();
  EXPECT_EQ(platform::ScreenRows(), 25);
  EXPECT_EQ(platform::LastMode(), platform::kModeMono);
  // Without any line flag the rows stay, and the screen is still cleared.
  Config = config;
  Config.Lines25 = 0;
  // The first call leaves the mono mode of the case before. The second then asks for the same mode
  // again and must still clear the text.
  SetScreenMode();
  Feed("left over");
  SetScreenMode();
  EXPECT_EQ(platform::LastMode(), platform::kModeColour);
  EXPECT_EQ(Trimmed(1), "");
}

}  // namespace

namespace {

// Tricky streams for the emulator, each with the screen it left before the parser became
// table-driven (an FNV-1a hash of every cell's character and attribute of the 25 rows, the
// cursor and the console attribute). Each stream must leave the same screen whether it arrives
// whole, byte by byte, or split at any point across two writes.
struct Stream {
  const char* name;
  std::string bytes;
  uint64_t screen;
};

// Keeping the escape in a literal of its own matters: in "\x1bA" the A would be read as a further
// hex digit.
std::string E(const std::string& rest) { return "\x1b" + rest; }

// 20000 bytes drawn from what the parser tells apart, with a fixed generator.
std::string RandomStream() {
  // Repeated characters are drawn more often, so that real sequences form. Any change to this
  // text, the seed or the count changes the stream and so its stored hash.
  const std::string alphabet = "\x1b\x1b\x1b[[[[0123456789;;;;ABCDHJKfmsu?zx\t\b\r\n\x0b\x07 ab\xb0";
  uint32_t state = 12345;
  std::string out;
  for (int i = 0; i < 20000; ++i) {
    state = state * 1103515245u + 12345u;
    // The upper bits are used because the low bits of such a generator repeat after a short
    // period.
    out += alphabet[(state >> 16) % alphabet.size()];
  }
  return out;
}

// n parameter bytes: "1;1;1;...".
std::string Params(size_t n) {
  std::string p;
  while (p.size() < n) p += p.size() % 2 == 0 ? '1' : ';';
  return p;
}

std::vector<Stream> TrickyStreams() {
  std::string long_params = "[";
  for (int i = 0; i < 30; ++i) long_params += "1;";
  std::string wrapped;
  for (int line = 0; line < 30; ++line) {
    wrapped += E("[" + std::to_string(30 + line % 8) + ";" + std::to_string(40 + line % 5) + "m");
    for (int i = 0; i < 85; ++i) wrapped += static_cast<char>('!' + (line + i) % 90);
  }
  std::string high;
  for (int c = 0x80; c <= 0xFF; ++c) high += static_cast<char>(c);
  return {
      {"colours", E("[1;31mHello ") + E("[0m world ") + E("[44;33mX") + E("[5mY") + E("[m z"), 0xb4f8ea2ed226ba7aull},
      {"three digits", "ab" + E("[100C") + "cd" + E("[1;100mx") + E("[7;250Hy"), 0xfdcfc20939c3125ull},
      {"private and unknown", E("[?25h") + E("[12z") + E("[3[") + E("(B") + "q", 0x4966287daeaafd8aull},
      {"escape escape", E("") + E("x") + E("") + E("") + "y" + E("[3") + E("[2Cz"), 0xa0c972fb1d603d7full},
      {"positions", E("[5;10HAB") + E("[;10HC") + E("[H") + "D" + E("[30;90HE") + E("[24;80fF"), 0x56255a86157e1237ull},
      {"reverse twice", E("[7mR") + E("[1;5;7mS") + E("[mT") + E("[7;7mU") + E("[38;39;40mZ"), 0x4e6060cfc83572efull},
      {"over fifty", E(long_params + "m") + "w" + E("[" + std::string(60, '9')) + "v", 0x858d9ac5f184428aull},
      {"many parameters", E("[2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24H") + "p",
       0x2cfe390ef33edadbull},
      {"empty parameters", E("[;m") + "a" + E("[;;31m") + "b" + E("[31;m") + "c" + E("[;;") + "d",
       0x270cf843c06640fcull},
      {"controls",
       "ab\tc\bd\re\nf\x0bg\x07h\x0cij" + std::string(70, 'k') + "\t\b\b" + E("[s") + E("[3;3H") + E("[u") + E("[u") +
           "l",
       0x2fddd2b9fc592aa0ull},
      {"clears",
       E("[33;41m") + std::string(200, 'c') + E("[12;40H") + E("[0J") + "m" + E("[5;5H") + E("[1J") + "n" + E("[J") +
           E("[K") + E("[3J") + "o",
       0x11e6acd34e4e88baull},
      {"wrap and scroll", wrapped, 0xcef5d96131128623ull},
      {"high glyphs", high + E("[2J") + high, 0xd76557b731a07a1ull},
      {"random", RandomStream(), 0xb55f82ac9dd9ede8ull},
      // Parameters up to the length a sequence may collect and one past it, whole in one write.
      {"at the limit",
       E("[" + Params(47) + "m") + "a" + E("[" + Params(48) + "m") + "b" + E("[" + Params(49) + "m") + "c" +
           E("[" + Params(48) + "H") + "d" + E("[" + Params(46) + "31m") + "e",
       0xeebfef8095ae7520ull},
  };
}

// The result depends on the order in which cells are mixed, so two swapped cells change it.
// Altering the constants, the order or the values mixed makes the hashes in TrickyStreams useless.
uint64_t ScreenHash() {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      mix(ScreenChar(x, y));
      mix(ScreenAttr(x, y));
    }
  mix(static_cast<uint64_t>(CursorX()));
  mix(static_cast<uint64_t>(CursorY()));
  mix(platform::TextAttr());
  return h;
}

}  // namespace

TEST_F(AnsiLocalTest, TrickyStreamsLeaveTheScreenTheyAlwaysLeft) {
  for (const Stream& s : TrickyStreams()) {
    // Without the reset, colours left by one stream, such as those "clears" sets, would show in
    // the next.
    ResetAnsiLocal();
    LocalClearScreen();
    Feed(s.bytes);
    EXPECT_EQ(ScreenHash(), s.screen) << s.name << ", byte by byte";

    ResetAnsiLocal();
    LocalClearScreen();
    AnsiLocalWrite(reinterpret_cast<const uint8_t*>(s.bytes.data()), s.bytes.size());
    EXPECT_EQ(ScreenHash(), s.screen) << s.name << ", whole";
  }
}

TEST_F(AnsiLocalTest, ASequenceSplitAcrossWritesActsAsIfWhole) {
  for (const Stream& s : TrickyStreams()) {
    // Every cut replays the whole stream, so the cost grows with the square of its length. The
    // limit leaves out "wrap and scroll" and "random".
    if (s.bytes.size() > 400) continue;  // the short streams, split at every position
    const auto* p = reinterpret_cast<const uint8_t*>(s.bytes.data());
    for (size_t cut = 1; cut < s.bytes.size(); ++cut) {
      ResetAnsiLocal();
      LocalClearScreen();
      AnsiLocalWrite(p, cut);
      AnsiLocalWrite(p + cut, s.bytes.size() - cut);
      // An assertion that ends the test at the first bad cut avoids hundreds of reports of the
      // same failure.
      ASSERT_EQ(ScreenHash(), s.screen) << s.name << ", cut at " << cut;
    }
  }
}

// 64 seeded streams, each on a screen set up its own way (25 or 50 rows, mono, the status line,
// odd windows) and fed in writes of its own sizes, from single bytes to 8 KB: the machine after
// every write, chained into one hash per stream, as the emulator left it before its fast paths
// (whole sequences parsed in one pass, rows written directly, held scrolls).
TEST_F(AnsiLocalTest, SeededStreamsLeaveTheScreensRecordedBeforeTheFastPaths) {
  static constexpr uint64_t kRecorded[] = {
      0x0e76132c0b32d2ccull, 0xf2ff7ade69952e4bull, 0x6b39bc677a24cae5ull, 0xe2873f7f26b0286cull, 0x831e8b5f1cbb22b8ull,
      0xc12cc4828f0ef121ull, 0x8e7039efe7d8c160ull, 0xc100441025fbcf8bull, 0x3ad4dc06ee880ba2ull, 0x759c28fae629a927ull,
      0xde136e67f90475c2ull, 0x63b56a0c41f2bb3cull, 0x6c2f7f45f9a5d963ull, 0x0d4e55371a5de1b6ull, 0x6532b961325386a7ull,
      0x70f816b0ac239346ull, 0x7560bb47ccb493d4ull, 0xf1e666ec0ed72699ull, 0xa687a0bba292b30cull, 0xc211755b82cde4d9ull,
      0xf2a5d2f6f448cab5ull, 0xc0d47a49440087a5ull, 0xda5e83d612906e9bull, 0x465bd7cbc7fd8075ull, 0x3d783d37cd6456e7ull,
      0x14026008b60135b4ull, 0xd2822ccf510836ffull, 0xb2db7a11106a638cull, 0x271cecfa9c5f6c38ull, 0x519089df52ddab97ull,
      0xd4d112169f16c990ull, 0x82af89c082c3e09bull, 0xba1cf3ea15f9dbd2ull, 0x4c1588e3672a436aull, 0xe95fd0a1c36505e5ull,
      0x6f789295a9a6b6efull, 0xa0a5bd65d781f45dull, 0x83fd9a5c921ca787ull, 0x8d38b3cb8e744a96ull, 0xf3c389499b29a51bull,
      0x37220b11bbe0f507ull, 0x65e0dff143485ebaull, 0xcaba76fcb35dde92ull, 0xb5d6089d624a7a34ull, 0xea443c53f8a4525dull,
      0xdcf77f20cab209bcull, 0x885e3538e4cc32b0ull, 0x97a56b43ba0890d7ull, 0x4e50d91fdd75730eull, 0x15e0207b849466aaull,
      0x79f12336227f6ff8ull, 0xf5cdd8975c1b18afull, 0xc882d5277b5f3e64ull, 0x3d073e9139624b23ull, 0xc3e6d97cb2b723e3ull,
      0x2604ac096fb7e74aull, 0x55deba0caeec17fcull, 0x48071e50b25d3c90ull, 0x6e1ad332df9564a9ull, 0xda7c3d8e5a44b4bdull,
      0xd281f244a655715eull, 0x225eb1441479155aull, 0xf9522a49323c706eull, 0xb9c24816b6f01438ull,
  };
  for (uint64_t seed = 0; seed < std::size(kRecorded); ++seed)
    EXPECT_EQ(ansistreams::ReplayStream(seed), kRecorded[seed]) << "stream " << seed;
}

// Far more distinct colour sequences than the emulator keeps at hand, of every length up to and
// past the 16 bytes of parameters it looks at at once, between glyph runs that wrap and scroll:
// written in big pieces they leave the machine they leave byte by byte (where every sequence is
// collected and none is looked up), after every piece.
TEST_F(AnsiLocalTest, ManyDistinctColourSequencesActAsCollected) {
  static const char* const kFields[] = {"",   "0",  "1",  "5",  "7",  "2",  "05", "9",  "30", "31", "32", "33", "34",
                                        "35", "36", "37", "38", "39", "40", "41", "42", "43", "44", "45", "46", "47"};
  uint32_t state = 99;
  auto next = [&state](uint32_t below) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % below;
  };
  std::string s;
  int column = 0;
  while (s.size() < 400000) {
    std::string p;
    const uint32_t fields = 1 + next(7);
    for (uint32_t f = 0; f < fields; ++f) p += (f > 0 ? ";" : "") + std::string(kFields[next(std::size(kFields))]);
    s += E("[" + p + "m");
    const uint32_t glyphs = next(12);
    for (uint32_t g = 0; g < glyphs; ++g) s += static_cast<char>("\xb0\xb1\xdb.x "[next(6)]);
    column += static_cast<int>(glyphs);
    if (column > 70 && next(3) == 0) {
      s += next(2) == 0 ? "\r\n" : "\n\r";
      column = 0;
    }
  }
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  for (size_t piece : {size_t{4096}, size_t{65536}}) {
    uint64_t whole = 1469598103934665603ull;
    uint64_t collected = whole;
    ResetAnsiLocal();
    LocalClearScreen();
    for (int pass = 0; pass < 2; ++pass)
      for (size_t at = 0; at < s.size(); at += piece) {
        AnsiLocalWrite(p + at, std::min(piece, s.size() - at));
        ansistreams::HashMachine(whole);
      }
    ResetAnsiLocal();
    LocalClearScreen();
    for (int pass = 0; pass < 2; ++pass)
      for (size_t at = 0; at < s.size(); at += piece) {
        Feed(s.substr(at, piece));
        ansistreams::HashMachine(collected);
      }
    EXPECT_EQ(whole, collected) << "pieces of " << piece;
  }
}

// The cursor put outside the door's window through the video BIOS (as the status line's own
// writes may leave it): plain text then goes where the console puts it, at the cursor, and
// colours, CR and LF still act, whether the text comes in one write or byte by byte.
TEST_F(AnsiLocalTest, TextWithTheCursorOutsideTheWindowGoesWhereTheConsolePutsIt) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string row20;  // trimmed
    int other;          // another row, and its text
    std::string other_text;
    int x, y;      // the cursor afterwards, screen coordinates
    uint8_t attr;  // of the first glyph
  };
  const std::vector<Case> cases = {
      {"plain", "abc", "         abc", 21, "", 13, 20, 0x07},
      {"coloured", E("[1;33;44m") + "xy" + E("[0m") + "z", "         xyz", 21, "", 13, 20, 0x1E},
      // CR to the window's left edge, LF onto its bottom row: the text after them is inside it.
      {"line end", "ab\r\ncd", "         ab", 15, "cd", 3, 15, 0x07},
  };
  for (const Case& c : cases) {
    for (bool whole : {true, false}) {
      ResetAnsiLocal();
      LocalClearScreen();
      platform::Window(1, 5, 80, 15);
      platform::Registers r{};
      r.set_ah(0x02);
      r.dx = static_cast<uint16_t>((19 << 8) | 9);  // row 20, column 10
      platform::Intr(platform::kIntVideoBios, r);
      ASSERT_EQ(CursorY(), 20);
      if (whole) {
        AnsiLocalWrite(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
      } else {
        Feed(c.bytes);
      }
      const std::string how = std::string(c.name) + (whole ? ", whole" : ", byte by byte");
      EXPECT_EQ(Trimmed(20), c.row20) << how;
      EXPECT_EQ(Trimmed(c.other), c.other_text) << how;
      EXPECT_EQ(ScreenAttr(10, 20), c.attr) << how;
      EXPECT_EQ(CursorX(), c.x) << how;
      EXPECT_EQ(CursorY(), c.y) << how;
    }
  }
}
