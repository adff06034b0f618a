// The report screen end to end inside the door: a board fixture of users, the caller's terminal
// rendered by libvterm and the local screen of the console model, both compared cell by cell
// with the picture the layout describes; the colours file; capture and plain-text callers; user
// names shown as they stand.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "bbs/door.h"
#include "platform/testing.h"
#include "report/ranking.h"
#include "report/report.h"
#include "support/test_machine.h"
#include "support/vt_screen.h"

namespace {

using platform::testing::CallerReceived;

constexpr int kRows = 25;
constexpr int kColumns = 80;

// The screen the report should leave: characters and, for each written cell, its PC attribute.
struct Picture {
  std::vector<std::string> text = std::vector<std::string>(kRows, std::string(kColumns, ' '));
  std::vector<std::vector<int>> attr = std::vector<std::vector<int>>(kRows, std::vector<int>(kColumns, -1));
  int x = 1, y = 1, pen = 0x07;

  void Put(const std::string& s) {
    for (char c : s) {
      if (x > kColumns) {  // a full row wraps at the next character
        x = 1;
        ++y;
      }
      text[y - 1][x - 1] = c;
      attr[y - 1][x - 1] = pen;
      ++x;
    }
  }
  void Put(const std::string& s, int colour) {
    pen = colour;
    Put(s);
  }
  void Move(int n) { x += n; }
  void NewLine() {
    x = 1;
    ++y;
  }
};

struct Colours {
  int rule = 0x01, frame = 0x16, title = 0x13, rank = 0x06, name = 0x07, time = 0x05, footer_rule = 0x01,
      banner = 0x13, total = 0x06;
};

const std::string kRule(80, '-');
const std::string kBanner = " yAKRANK  .:[tHE bOARD'S cHAT lEAGUE]:.";
const std::string kTotalLabel = "                 gRAND tOTAL:     ";

void TimeColumn(Picture& p, int32_t minutes) {
  int32_t hours = minutes / 60, rest = minutes % 60;
  if (hours > 0) {
    std::string h = std::to_string(hours);
    p.Move(4 - static_cast<int>(h.size()));
    p.Put(h + "h ");
  } else {
    p.Move(6);
  }
  p.Put((rest < 10 ? "0" : "") + std::to_string(rest) + "min");
}

struct Place {
  std::string name;  // as shown, already 25 columns or empty
  int32_t minutes;
};

Picture ExpectedReport(const std::vector<Place>& record, const std::vector<Place>& total, int32_t grand,
                       const Colours& c) {
  Picture p;
  p.Put(kRule, c.rule);
  p.Put(" # hANDLE   .:[", c.frame);
  p.Put("cHAT rECORD", c.title);
  p.Put("]:.      tIME  #", c.frame);
  p.Put(" hANDLE    .:[");
  p.Put("cHAT tOTAL", c.title);
  p.Put("]:.      tIME ", c.frame);
  p.Put(kRule, c.rule);
  p.pen = 0x00;
  for (int i = 1; i <= 10; ++i) {
    const Place& r = record[i - 1];
    const Place& t = total[i - 1];
    if (i < 10) p.Put(" ");
    p.Put(std::to_string(i) + " ", c.rank);
    p.Put(r.name, c.name);
    p.pen = c.time;
    TimeColumn(p, r.minutes);
    if (i < 10) p.Put(" ");
    p.Put(" ");
    p.Put(std::to_string(i) + " ", c.rank);
    p.Put(t.name, c.name);
    p.pen = c.time;
    TimeColumn(p, t.minutes);
    p.NewLine();
  }
  p.Put(kRule, c.footer_rule);
  p.Put(kBanner, c.banner);
  p.Put(kTotalLabel, c.total);
  p.Move(-5);
  TimeColumn(p, grand);
  p.Put(" ");
  p.Put(kRule, c.footer_rule);
  return p;
}

std::string Fit(const std::string& name) { return (name + std::string(25, ' ')).substr(0, 25); }

// The capture file's bytes for the report, up to the pause prompt: each printed text without its
// colour codes and cut to 79 characters before it is expanded again, so the full-width rules lose
// their last column; the cursor moves and the clear screen stay.
std::string CaptureTimeColumn(int32_t minutes) {
  int32_t hours = minutes / 60, rest = minutes % 60;
  std::string s;
  if (hours > 0) {
    std::string h = std::to_string(hours);
    s = "\x1b[" + std::to_string(4 - static_cast<int>(h.size())) + "C" + h + "h ";
  } else {
    s = "\x1b[6C";
  }
  return s + (rest < 10 ? "0" : "") + std::to_string(rest) + "min";
}

std::string ExpectedCapture(const std::vector<Place>& record, const std::vector<Place>& total, int32_t grand) {
  // Every printed text whole, without its colour codes.
  const std::string rule(80, '-');
  std::string s = "\x1b[2J" + rule;
  s += " # hANDLE   .:[cHAT rECORD]:.      tIME  #";
  s += " hANDLE    .:[cHAT tOTAL]:.      tIME ";
  s += rule;
  for (int i = 1; i <= 10; ++i) {
    if (i < 10) s += " ";
    s += std::to_string(i) + " " + record[i - 1].name + CaptureTimeColumn(record[i - 1].minutes);
    if (i < 10) s += " ";
    s += " " + std::to_string(i) + " " + total[i - 1].name + CaptureTimeColumn(total[i - 1].minutes) + "\r\n";
  }
  s += rule + " yAKRANK  .:[tHE bOARD'S cHAT lEAGUE]:." + "                 gRAND tOTAL:     ";
  s += "\x1b[5D" + CaptureTimeColumn(grand) + " " + rule + "\r\n";
  return s;
}

// Compares a screen (cell reader) with the picture: every character, the attribute of every
// written character, and the background of every space.
template <typename CellAt>
void ExpectScreen(const Picture& p, int first_row, int rows, CellAt cell_at, const char* which) {
  for (int y = 1; y <= rows; ++y) {
    for (int x = 1; x <= kColumns; ++x) {
      auto [ch, attr] = cell_at(x, y + first_row - 1);
      const char want = p.text[y - 1][x - 1];
      const int want_attr = p.attr[y - 1][x - 1] < 0 ? 0x07 : p.attr[y - 1][x - 1];
      ASSERT_EQ(static_cast<char>(ch), want) << which << " row " << y << " column " << x << "\n  got:  "
                                             << [&] {
                                                  std::string row;
                                                  for (int i = 1; i <= kColumns; ++i)
                                                    row += static_cast<char>(cell_at(i, y + first_row - 1).first);
                                                  return row;
                                                }()
                                             << "\n  want: " << p.text[y - 1];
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
  // The league of Board(), as the tables should show it.
  static std::vector<Place> RecordPlaces() {
    std::vector<Place> p = {{Fit("Alice"), 125},       {Fit("Bob"), 60},      {Fit(kLongName), 59},
                            {Fit("Dee"), 59},          {Fit(kCodeShown), 2}, {Fit("@HANGUP@"), 1}};
    p.resize(10, Place{"", 0});
    return p;
  }
  static std::vector<Place> TotalPlaces() {
    std::vector<Place> p = {{Fit("Alice"), 6000}, {Fit("Bob"), 125},       {Fit(kLongName), 60},
                            {Fit("Dee"), 59},     {Fit(kCodeShown), 30}, {Fit("@HANGUP@"), 1}};
    p.resize(10, Place{"", 0});
    return p;
  }
  static constexpr int32_t kGrandTotal = 6000 + 125 + 60 + 59 + 0 + 30 + 1;

  void ExpectBothScreens(const Picture& picture) {
    yaktest::VtScreen vt;
    vt.Feed(received_);
    ExpectScreen(picture, 1, 16, [&](int x, int y) {
      yaktest::VtCell cell = vt.Cell(x, y);
      return std::pair<uint8_t, int>(cell.ch, cell.PcAttr());
    }, "caller");
    // The local screen shows the same rows in the door's window below the status line.
    ExpectScreen(picture, 3, 16, [](int x, int y) {
      return std::pair<uint8_t, int>(platform::testing::ScreenChar(x, y), platform::testing::ScreenAttr(x, y) & 0x7F);
    }, "local");
  }

  static inline const std::string kLongName = "Christopher Montgomery Wallace";  // 30 characters
  static inline const std::string kCodeName = "@CLS@Mal\x1b[5m@X4F";
  static inline const std::string kCodeShown = "@CLS@Mal?[5m@X4F";
  std::string received_;
  char old_cwd_[4096];
};

TEST_F(ReportTest, CallerAndLocalScreenShowTheLeagueInTheDefaultColours) {
  ASSERT_EQ(kLongName.size(), 30u);
  Board();
  EXPECT_EQ(RunReport(), 0);
  ExpectBothScreens(ExpectedReport(RecordPlaces(), TotalPlaces(), kGrandTotal, Colours{}));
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
  RankUser(earlier);
  ASSERT_EQ(GrandTotalMinutes, 9000);
  EXPECT_EQ(RunReport(), 0);
  ExpectBothScreens(ExpectedReport(RecordPlaces(), TotalPlaces(), kGrandTotal, Colours{}));
}

TEST_F(ReportTest, ColoursComeFromTheIniFile) {
  Board();
  WriteFile("YAKRANK.INI",
            "; rules, frame, title\r\n@X0E\r\n@X1F\r\n@X4E\r\n"
            "; rank, name, time\r\n@X02\r\n@X0B\r\n@X03\r\n"
            "; footer rule, banner, total\r\n@X0C\r\n@X5F\r\n@X0A\r\n@X07\r\n");
  EXPECT_EQ(RunReport(), 0);
  Colours c{0x0E, 0x1F, 0x4E, 0x02, 0x0B, 0x03, 0x0C, 0x5F, 0x0A};
  ExpectBothScreens(ExpectedReport(RecordPlaces(), TotalPlaces(), kGrandTotal, c));
}

TEST_F(ReportTest, GrandTotalTimeColumnSitsUnderTheRightTable) {
  struct Case {
    int32_t minutes;
    std::string ending_at_79;  // the time column, ending at column 79
  };
  // From 1000 hours on the hours fill their four columns or take the columns before them: the
  // minutes stay under the right table's and the row keeps its 80 columns.
  const std::vector<Case> cases = {{59, "      59min"},    {60, "   1h 00min"},       {125, "   2h 05min"},
                                   {6000, " 100h 00min"},  {0, "      00min"},       {60000, "1000h 00min"},
                                   {599999, "9999h 59min"}, {600000, "10000h 00min"}, {35791394, "596523h 14min"}};
  for (const Case& c : cases) {
    received_.clear();
    UseRemoteCaller();
    const int32_t seconds = c.minutes * 60;
    WriteUsers(c.minutes > 0 ? std::vector<yaktest::UserSpec>{{"Solo", seconds, 60}}
                             : std::vector<yaktest::UserSpec>{});
    platform::testing::BootTestMachine(machine);
    ResetDoor();
    EXPECT_EQ(RunReport(), 0);
    yaktest::VtScreen vt;
    vt.Feed(received_);
    const size_t from = 79 - c.ending_at_79.size();
    EXPECT_EQ(vt.Row(15).substr(from, c.ending_at_79.size() + 1), c.ending_at_79 + " ") << c.minutes;
    EXPECT_EQ(vt.Row(15).substr(0, from), (kBanner + kTotalLabel).substr(0, from)) << c.minutes;
    EXPECT_EQ(vt.Row(16), kRule) << c.minutes;
    if (c.minutes > 0) {
      EXPECT_EQ(vt.Row(4).substr(from, c.ending_at_79.size()), c.ending_at_79) << c.minutes;
    }
    // The sysop sees the same rows, below the status line.
    for (int row : {4, 15, 16}) EXPECT_EQ(platform::testing::ScreenRow(row + 2), vt.Row(row)) << c.minutes << " row " << row;
  }
}

TEST_F(ReportTest, EmptyLeagueShowsEmptyPlaces) {
  UseRemoteCaller();
  WriteFile("users.dat", "");
  EXPECT_EQ(RunReport(), 0);
  std::vector<Place> empty(10, Place{"", 0});
  ExpectBothScreens(ExpectedReport(empty, empty, 0, Colours{}));
}

TEST_F(ReportTest, CaptureGetsTheTextWithoutColourSequences) {
  Board();
  door.CaptureOn = 1;
  EXPECT_EQ(RunReport(), 0);
  std::string capture = ReadFile("VELCAP.1");
  EXPECT_FALSE(std::regex_search(capture, std::regex("\x1b\\[[0-9;]*m"))) << capture;
  EXPECT_NE(capture.find("cHAT rECORD"), std::string::npos);
  EXPECT_NE(capture.find(Fit(kCodeShown)), std::string::npos);
  EXPECT_NE(capture.find("gRAND tOTAL:"), std::string::npos);
  EXPECT_NE(capture.find("100h 00min\r\n"), std::string::npos);  // Alice's total ends her row
  // The exact bytes: the report, then what the pause prompt printed, then the pause code as
  // written, since the capture pass does not wait.
  const std::string want = ExpectedCapture(RecordPlaces(), TotalPlaces(), kGrandTotal);
  EXPECT_EQ(capture.substr(0, want.size()), want);
  ASSERT_GE(capture.size(), want.size() + 7);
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
  EXPECT_NE(received_.find(Fit(kCodeShown)), std::string::npos);
  EXPECT_EQ(received_.find('\x0c'), 0u);  // the clear screen for a plain-text terminal
  // The same layout in the terminal's own colours. A terminal takes the form feed as a line
  // feed, so its picture starts one row down; the local screen clears on it.
  const Picture picture = ExpectedReport(RecordPlaces(), TotalPlaces(), kGrandTotal, Colours{});
  yaktest::VtScreen vt;
  vt.Feed(received_);
  for (int row = 1; row <= 16; ++row) {
    EXPECT_EQ(vt.Row(row + 1), picture.text[row - 1]) << "caller row " << row;
    EXPECT_EQ(platform::testing::ScreenRow(row + 2), picture.text[row - 1]) << "local row " << row;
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
