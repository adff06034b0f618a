// The report screen end to end inside the door: a board fixture of users, the caller's terminal
// rendered by libvterm and the local screen of the console model, both compared cell by cell
// with one fixed expected screen; the colours file; capture and plain-text callers; user names
// shown as they stand.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "bbs/records.h"
#include "platform/testing.h"
#include "report/ranking.h"
#include "report/report.h"
#include "support/test_machine.h"
#include "support/vt_screen.h"

namespace {

using platform::testing::CallerReceived;

constexpr int kColumns = 80;

// The report of ReportTest::Board() as both screens should show it, rows 1 to 16, and beside it
// what gave each cell its colour: R the rules, F the frame, T the titles, N the ranks, U the user
// names, M the minutes, L the footer's rules, B the banner, G the grand total; 0 the black pen
// before the first rank; '.' a cell the report does not write. An empty place prints no name, so
// its time follows its rank.
struct ExpectedScreen {
  std::vector<std::string> text;
  std::vector<std::string> colour;
};

const ExpectedScreen kLeagueScreen = {
    {
        "--------------------------------------------------------------------------------",
        " # hANDLE   .:[cHAT rECORD]:.      tIME  # hANDLE    .:[cHAT tOTAL]:.      tIME ",
        "--------------------------------------------------------------------------------",
        " 1 Alice                       2h 05min  1 Alice                     100h 00min ",
        " 2 Bob                         1h 00min  2 Bob                         2h 05min ",
        " 3 Christopher Montgomery Wa      59min  3 Christopher Montgomery Wa   1h 00min ",
        " 4 Dee                            59min  4 Dee                            59min ",
        " 5 @CLS@Mal?[5m@X4F               02min  5 @CLS@Mal?[5m@X4F               30min ",
        " 6 @HANGUP@                       01min  6 @HANGUP@                       01min ",
        " 7       00min  7       00min                                                   ",
        " 8       00min  8       00min                                                   ",
        " 9       00min  9       00min                                                   ",
        "10       00min 10       00min                                                   ",
        "--------------------------------------------------------------------------------",
        " yAKRANK  .:[tHE bOARD'S cHAT lEAGUE]:.                 gRAND tOTAL: 104h 35min ",
        "--------------------------------------------------------------------------------",
    },
    {
        "RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR",
        "FFFFFFFFFFFFFFFTTTTTTTTTTTFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFTTTTTTTTTTFFFFFFFFFFFFFF",
        "RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR",
        "0NNUUUUUUUUUUUUUUUUUUUUUUUUU...MMMMMMMMMMNNUUUUUUUUUUUUUUUUUUUUUUUUU.MMMMMMMMMM.",
        "MNNUUUUUUUUUUUUUUUUUUUUUUUUU...MMMMMMMMMMNNUUUUUUUUUUUUUUUUUUUUUUUUU...MMMMMMMM.",
        "MNNUUUUUUUUUUUUUUUUUUUUUUUUU......MMMMMMMNNUUUUUUUUUUUUUUUUUUUUUUUUU...MMMMMMMM.",
        "MNNUUUUUUUUUUUUUUUUUUUUUUUUU......MMMMMMMNNUUUUUUUUUUUUUUUUUUUUUUUUU......MMMMM.",
        "MNNUUUUUUUUUUUUUUUUUUUUUUUUU......MMMMMMMNNUUUUUUUUUUUUUUUUUUUUUUUUU......MMMMM.",
        "MNNUUUUUUUUUUUUUUUUUUUUUUUUU......MMMMMMMNNUUUUUUUUUUUUUUUUUUUUUUUUU......MMMMM.",
        "MNN......MMMMMMMNN......MMMMM...................................................",
        "MNN......MMMMMMMNN......MMMMM...................................................",
        "MNN......MMMMMMMNN......MMMMM...................................................",
        "NNN......MMMMMMNNN......MMMMM...................................................",
        "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL",
        "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG",
        "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL",
    },
};

// The report of a user file without users.
const ExpectedScreen kEmptyLeagueScreen = {
    {
        "--------------------------------------------------------------------------------",
        " # hANDLE   .:[cHAT rECORD]:.      tIME  # hANDLE    .:[cHAT tOTAL]:.      tIME ",
        "--------------------------------------------------------------------------------",
        " 1       00min  1       00min                                                   ",
        " 2       00min  2       00min                                                   ",
        " 3       00min  3       00min                                                   ",
        " 4       00min  4       00min                                                   ",
        " 5       00min  5       00min                                                   ",
        " 6       00min  6       00min                                                   ",
        " 7       00min  7       00min                                                   ",
        " 8       00min  8       00min                                                   ",
        " 9       00min  9       00min                                                   ",
        "10       00min 10       00min                                                   ",
        "--------------------------------------------------------------------------------",
        " yAKRANK  .:[tHE bOARD'S cHAT lEAGUE]:.                 gRAND tOTAL:      00min ",
        "--------------------------------------------------------------------------------",
    },
    {
        "RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR",
        "FFFFFFFFFFFFFFFTTTTTTTTTTTFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFTTTTTTTTTTFFFFFFFFFFFFFF",
        "RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR",
        "0NN......MMMMMMMNN......MMMMM...................................................",
        "MNN......MMMMMMMNN......MMMMM...................................................",
        "MNN......MMMMMMMNN......MMMMM...................................................",
        "MNN......MMMMMMMNN......MMMMM...................................................",
        "MNN......MMMMMMMNN......MMMMM...................................................",
        "MNN......MMMMMMMNN......MMMMM...................................................",
        "MNN......MMMMMMMNN......MMMMM...................................................",
        "MNN......MMMMMMMNN......MMMMM...................................................",
        "MNN......MMMMMMMNN......MMMMM...................................................",
        "NNN......MMMMMMNNN......MMMMM...................................................",
        "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL",
        "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG.GGGGGG",
        "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL",
    },
};

// The colours of YAKRANK.INI's nine slots, in the file's order; the defaults without the file.
struct Colours {
  int rule = 0x01, frame = 0x16, title = 0x13, rank = 0x06, name = 0x07, time = 0x05, footer_rule = 0x01, banner = 0x13,
      total = 0x06;

  // The attribute of a cell marked with slot in an ExpectedScreen.
  int Of(char slot) const {
    switch (slot) {
      case 'R':
        return rule;
      case 'F':
        return frame;
      case 'T':
        return title;
      case 'N':
        return rank;
      case 'U':
        return name;
      case 'M':
        return time;
      case 'L':
        return footer_rule;
      case 'B':
        return banner;
      case 'G':
        return total;
      case '0':
        return 0x00;
      default:
        return 0x07;  // not written: the cleared screen's grey on black
    }
  }
};

const std::string kRule(80, '-');

// The capture file's bytes for the report of ReportTest::Board(), up to the pause prompt: every
// printed text whole, without its colour codes; the cursor moves and the clear screen stay.
const std::string kLeagueCapture =
    "\x1b[2J"
    "--------------------------------------------------------------------------------"
    " # hANDLE   .:[cHAT rECORD]:.      tIME  # hANDLE    .:[cHAT tOTAL]:.      tIME "
    "--------------------------------------------------------------------------------"
    " 1 Alice                    \x1b[3C2h 05min  1 Alice                    \x1b[1C100h 00min\r\n"
    " 2 Bob                      \x1b[3C1h 00min  2 Bob                      \x1b[3C2h 05min\r\n"
    " 3 Christopher Montgomery Wa\x1b[6C59min  3 Christopher Montgomery Wa\x1b[3C1h 00min\r\n"
    " 4 Dee                      \x1b[6C59min  4 Dee                      \x1b[6C59min\r\n"
    " 5 @CLS@Mal?[5m@X4F         \x1b[6C02min  5 @CLS@Mal?[5m@X4F         \x1b[6C30min\r\n"
    " 6 @HANGUP@                 \x1b[6C01min  6 @HANGUP@                 \x1b[6C01min\r\n"
    " 7 \x1b[6C00min  7 \x1b[6C00min\r\n"
    " 8 \x1b[6C00min  8 \x1b[6C00min\r\n"
    " 9 \x1b[6C00min  9 \x1b[6C00min\r\n"
    "10 \x1b[6C00min 10 \x1b[6C00min\r\n"
    "--------------------------------------------------------------------------------"
    " yAKRANK  .:[tHE bOARD'S cHAT lEAGUE]:.                 gRAND tOTAL:     \x1b[5D\x1b[1C104h 35min "
    "--------------------------------------------------------------------------------"
    "\r\n";

// Compares a screen (cell reader) with the expected one: every character, the attribute of every
// written character, and the background of every space.
template <typename CellAt>
void ExpectScreen(const ExpectedScreen& want_screen, const Colours& colours, int first_row, int rows, CellAt cell_at,
                  const char* which) {
  for (int y = 1; y <= rows; ++y) {
    const std::string& want_row = want_screen.text[static_cast<size_t>(y - 1)];
    const std::string& slots = want_screen.colour[static_cast<size_t>(y - 1)];
    for (int x = 1; x <= kColumns; ++x) {
      auto [ch, attr] = cell_at(x, y + first_row - 1);
      const char want = want_row[static_cast<size_t>(x - 1)];
      const int want_attr = colours.Of(slots[static_cast<size_t>(x - 1)]);
      ASSERT_EQ(static_cast<char>(ch), want) << which << " row " << y << " column " << x << "\n  got:  " << [&] {
        std::string row;
        for (int i = 1; i <= kColumns; ++i) row += static_cast<char>(cell_at(i, y + first_row - 1).first);
        return row;
      }() << "\n  want: " << want_row;
      if (want != ' ') {
        EXPECT_EQ(attr, want_attr) << which << " attribute, row " << y << " column " << x;
      } else {
        EXPECT_EQ(attr & 0x70, want_attr & 0x70) << which << " background, row " << y << " column " << x;
      }
    }
  }
}

class ReportTest : public yaktest::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
    ASSERT_EQ(chdir(board_dir.c_str()), 0);  // YAKRANK.INI is read from the current directory
  }
  void TearDown() override {
    if (chdir(old_cwd_) != 0) ADD_FAILURE() << "cannot go back to " << old_cwd_;
    DoorTest::TearDown();
  }

  // Runs the whole program after start-up with a key waiting for the pause; returns the exit
  // code and keeps what the caller received.
  int RunReport() {
    WriteBoard();
    platform::testing::PushKeys("x");
    int code = RunDoor([&] {
      received_ += CallerReceived(1);
      YakrankMain();
    });
    received_ += CallerReceived(1);
    return code;
  }

  void Board() {
    UseRemoteCaller();
    WriteUsers({{"Alice", 6000 * 60, 125 * 60},
                {"Bob", 125 * 60, 60 * 60},
                {kLongName, 60 * 60 + 59, 59 * 60 + 59},
                {"Dee", 59 * 60 + 30, 59 * 60},
                {"Ed", 59, 59},
                {kCodeName, 30 * 60, 2 * 60},
                {"@HANGUP@", 60, 60}});
  }
  void ExpectBothScreens(const ExpectedScreen& screen, const Colours& colours) {
    yaktest::VtScreen vt;
    vt.Feed(received_);
    ExpectScreen(
        screen, colours, 1, 16,
        [&](int x, int y) {
          yaktest::VtCell cell = vt.Cell(x, y);
          return std::pair<uint8_t, int>(cell.ch, cell.PcAttr());
        },
        "caller");
    // The local screen shows the same rows in the door's window below the status line.
    ExpectScreen(
        screen, colours, 3, 16,
        [](int x, int y) {
          return std::pair<uint8_t, int>(platform::testing::ScreenChar(x, y),
                                         platform::testing::ScreenAttr(x, y) & 0x7F);
        },
        "local");
  }

  static inline const std::string kLongName = "Christopher Montgomery Wallace";  // 30 characters
  static inline const std::string kCodeName = "@CLS@Mal\x1b[5m@X4F";
  static inline const std::string kCodeShown = "@CLS@Mal?[5m@X4F         ";  // in its 25 columns
  std::string received_;
  char old_cwd_[4096];
};

TEST_F(ReportTest, CallerAndLocalScreenShowTheLeagueInTheDefaultColours) {
  ASSERT_EQ(kLongName.size(), 30u);
  Board();
  EXPECT_EQ(RunReport(), 0);
  ExpectBothScreens(kLeagueScreen, Colours{});
  // A name that reads as a code is only text: no hang-up, no clear, no colour.
  EXPECT_EQ(platform::testing::CallerHangUps(1), 0);
}

// The door's reset leaves the league alone: the report empties the tables itself before it
// ranks, so figures that an earlier ranking in the same process left never reach the screen.
TEST_F(ReportTest, TheReportRanksOnlyTheUserFileWhateverWasRankedBefore) {
  Board();
  UserRecord earlier{};
  earlier.UserName = "Ghost";
  earlier.ChatRecord = 9000 * 60;
  earlier.ChatTotal = 9000 * 60;
  ResetRanking();  // what earlier tests in this process ranked is not this test's
  RankUser(earlier);
  ASSERT_EQ(GrandTotalMinutes, 9000);
  EXPECT_EQ(RunReport(), 0);
  ExpectBothScreens(kLeagueScreen, Colours{});
}

TEST_F(ReportTest, ColoursComeFromTheIniFile) {
  Board();
  WriteFile("YAKRANK.INI",
            "; rules, frame, title\r\n@X0E\r\n@X1F\r\n@X4E\r\n"
            "; rank, name, time\r\n@X02\r\n@X0B\r\n@X03\r\n"
            "; footer rule, banner, total\r\n@X0C\r\n@X5F\r\n@X0A\r\n@X07\r\n");
  EXPECT_EQ(RunReport(), 0);
  Colours c{0x0E, 0x1F, 0x4E, 0x02, 0x0B, 0x03, 0x0C, 0x5F, 0x0A};
  ExpectBothScreens(kLeagueScreen, c);
}

struct GrandTotalCase {
  int32_t minutes;
  std::string row4;   // the first place, with the one user's chat time in the right table
  std::string row15;  // the banner and the grand total
};

void PrintTo(const GrandTotalCase& c, std::ostream* os) { *os << c.minutes << " minutes"; }

class GrandTotalTest : public ReportTest, public ::testing::WithParamInterface<GrandTotalCase> {};

TEST_P(GrandTotalTest, TimeColumnSitsUnderTheRightTable) {
  const GrandTotalCase& c = GetParam();
  UseRemoteCaller();
  const int32_t seconds = c.minutes * 60;
  WriteUsers(c.minutes > 0 ? std::vector<yaktest::UserSpec>{{"Solo", seconds, 60}} : std::vector<yaktest::UserSpec>{});
  EXPECT_EQ(RunReport(), 0);
  yaktest::VtScreen vt;
  vt.Feed(received_);
  EXPECT_EQ(vt.Row(15), c.row15) << c.minutes;
  EXPECT_EQ(vt.Row(16), kRule) << c.minutes;
  EXPECT_EQ(vt.Row(4), c.row4) << c.minutes;
  // The sysop sees the same rows, below the status line.
  for (int row : {4, 15, 16})
    EXPECT_EQ(platform::testing::ScreenRow(row + 2), vt.Row(row)) << c.minutes << " row " << row;
}

// From 1000 hours on the hours fill their four columns or take the columns before them: the
// minutes stay under the right table's and the row keeps its 80 columns.
INSTANTIATE_TEST_SUITE_P(
    Minutes, GrandTotalTest,
    ::testing::Values(
        GrandTotalCase{59, " 1 Solo                           01min  1 Solo                           59min ",
                       " yAKRANK  .:[tHE bOARD'S cHAT lEAGUE]:.                 gRAND tOTAL:      59min "},
        GrandTotalCase{60, " 1 Solo                           01min  1 Solo                        1h 00min ",
                       " yAKRANK  .:[tHE bOARD'S cHAT lEAGUE]:.                 gRAND tOTAL:   1h 00min "},
        GrandTotalCase{125, " 1 Solo                           01min  1 Solo                        2h 05min ",
                       " yAKRANK  .:[tHE bOARD'S cHAT lEAGUE]:.                 gRAND tOTAL:   2h 05min "},
        GrandTotalCase{6000, " 1 Solo                           01min  1 Solo                      100h 00min ",
                       " yAKRANK  .:[tHE bOARD'S cHAT lEAGUE]:.                 gRAND tOTAL: 100h 00min "},
        GrandTotalCase{0, " 1       00min  1       00min                                                   ",
                       " yAKRANK  .:[tHE bOARD'S cHAT lEAGUE]:.                 gRAND tOTAL:      00min "},
        GrandTotalCase{60000, " 1 Solo                           01min  1 Solo                     1000h 00min ",
                       " yAKRANK  .:[tHE bOARD'S cHAT lEAGUE]:.                 gRAND tOTAL:1000h 00min "},
        GrandTotalCase{599999, " 1 Solo                           01min  1 Solo                     9999h 59min ",
                       " yAKRANK  .:[tHE bOARD'S cHAT lEAGUE]:.                 gRAND tOTAL:9999h 59min "},
        GrandTotalCase{600000, " 1 Solo                           01min  1 Solo                    10000h 00min ",
                       " yAKRANK  .:[tHE bOARD'S cHAT lEAGUE]:.                 gRAND tOTAL10000h 00min "},
        GrandTotalCase{35791394, " 1 Solo                           01min  1 Solo                   596523h 14min ",
                       " yAKRANK  .:[tHE bOARD'S cHAT lEAGUE]:.                 gRAND tOTA596523h 14min "}));

TEST_F(ReportTest, EmptyLeagueShowsEmptyPlaces) {
  UseRemoteCaller();
  WriteFile("users.dat", "");
  EXPECT_EQ(RunReport(), 0);
  ExpectBothScreens(kEmptyLeagueScreen, Colours{});
}

TEST_F(ReportTest, CaptureGetsTheTextWithoutColourSequences) {
  Board();
  door.CaptureOn = 1;
  EXPECT_EQ(RunReport(), 0);
  std::string capture = ReadFile("VELCAP.1");
  EXPECT_FALSE(std::regex_search(capture, std::regex("\x1b\\[[0-9;]*m"))) << capture;
  EXPECT_NE(capture.find("cHAT rECORD"), std::string::npos);
  EXPECT_NE(capture.find(kCodeShown), std::string::npos);
  EXPECT_NE(capture.find("gRAND tOTAL:"), std::string::npos);
  EXPECT_NE(capture.find("100h 00min\r\n"), std::string::npos);  // Alice's total ends her row
  // The exact bytes: the report, then what the pause prompt printed, then the pause code as
  // written, since the capture pass does not wait.
  EXPECT_EQ(capture.substr(0, kLeagueCapture.size()), kLeagueCapture);
  ASSERT_GE(capture.size(), kLeagueCapture.size() + 7);
  EXPECT_EQ(capture.substr(capture.size() - 7), "@PAUSE@");
  // The caller still got the colours.
  EXPECT_TRUE(std::regex_search(received_, std::regex("\x1b\\[0;37;40m")));
}

TEST_F(ReportTest, PlainTextCallerGetsNoColourSequences) {
  Board();
  door.Emulation = "TTY";
  EXPECT_EQ(RunReport(), 0);
  EXPECT_FALSE(std::regex_search(received_, std::regex("\x1b\\[[0-9;]*m")));
  EXPECT_NE(received_.find("Alice"), std::string::npos);
  EXPECT_NE(received_.find(kCodeShown), std::string::npos);
  EXPECT_EQ(received_.find('\x0c'), 0u);  // the clear screen for a plain-text terminal
  // The same layout in the terminal's own colours. A terminal takes the form feed as a line
  // feed, so its picture starts one row down; the local screen clears on it.
  const std::vector<std::string>& want = kLeagueScreen.text;
  yaktest::VtScreen vt;
  vt.Feed(received_);
  for (int row = 1; row <= 16; ++row) {
    EXPECT_EQ(vt.Row(row + 1), want[static_cast<size_t>(row - 1)]) << "caller row " << row;
    EXPECT_EQ(platform::testing::ScreenRow(row + 2), want[static_cast<size_t>(row - 1)]) << "local row " << row;
    for (int x = 1; x <= kColumns; ++x) {
      ASSERT_EQ(vt.Cell(x, row + 1).PcAttr(), 0x07) << "caller row " << row << " column " << x;
      ASSERT_EQ(platform::testing::ScreenAttr(x, row + 2) & 0x7F, 0x07) << "local row " << row << " column " << x;
    }
  }
}

TEST_F(ReportTest, DamagedUserFileEndsWithItsRunTimeErrorCode) {
  UseRemoteCaller();
  WriteFile("users.dat", std::string(1500, '\0'));
  EXPECT_EQ(RunReport(), 100);
}

class ColourFileTest : public ReportTest {
 protected:
  std::vector<std::string> Slots() {
    LoadColours();
    std::vector<std::string> slots;
    for (int i = 1; i <= 9; ++i) slots.push_back(ColourSlots[i].Str());
    return slots;
  }
};

const std::vector<std::string> kDefaults = {"@X01", "@X16", "@X13", "@X06", "@X07", "@X05", "@X01", "@X13", "@X06"};

TEST_F(ColourFileTest, MissingAndEmptyFilesGiveTheDefaults) {
  EXPECT_EQ(Slots(), kDefaults);
  WriteFile("YAKRANK.INI", "");
  EXPECT_EQ(Slots(), kDefaults);
}

// A directory of that name is no colour file: the defaults, and no run-time error.
TEST_F(ColourFileTest, ADirectoryOfTheNameGivesTheDefaults) {
  ASSERT_EQ(mkdir(HostPathOf("YAKRANK.INI").c_str(), 0755), 0);
  EXPECT_EQ(Slots(), kDefaults);
}

TEST_F(ColourFileTest, LinesFillTheSlotsInOrderSkippingComments) {
  WriteFile("YAKRANK.INI", ";header\r\n@X0E\r\n;x\r\n@X0F\r\n");
  std::vector<std::string> want = kDefaults;
  want[0] = "@X0E";
  want[1] = "@X0F";
  EXPECT_EQ(Slots(), want);

  std::string twelve;
  for (int i = 0; i < 12; ++i) twelve += "@X" + std::string(1, static_cast<char>('A' + i)) + "0\r\n";
  WriteFile("YAKRANK.INI", twelve);
  std::vector<std::string> first_nine;
  for (int i = 0; i < 9; ++i) first_nine.push_back("@X" + std::string(1, static_cast<char>('A' + i)) + "0");
  EXPECT_EQ(Slots(), first_nine);

  WriteFile("YAKRANK.INI", "@X0E and some text\r\n\r\n  @X1F\r\n" + std::string(300, 'z') + "\r\n");
  want = kDefaults;
  want[0] = "@X0E and s";
  want[1] = "";
  want[2] = "  @X1F";
  want[3] = std::string(10, 'z');
  EXPECT_EQ(Slots(), want);
}

}  // namespace
