// The chat league from real users.dat files: places, ties, whole minutes, names of 25 columns,
// the grand total and the run-time error exit on a damaged file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbs/door.h"
#include "platform/process.h"
#include "report/ranking.h"
#include "support/test_machine.h"

namespace {

std::string FitTo25(const std::string& name) { return (name + std::string(25, ' ')).substr(0, 25); }

class RankingTest : public yaktest::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    ResetRanking();
    Config = config;
    DoorRec = door;
  }
  // Runs RankChatters on the machine; the exit code when it ended the program, else -1.
  int Rank() {
    // RunHalting gives 0 for a body that simply returns, so the flag is needed to tell that from a
    // program that halted with 0.
    bool returned = false;
    int code = platform::RunHalting({"1"}, [&] {
      RankChatters();
      returned = true;
    });
    return returned ? -1 : code;
  }
  // Places count from 1, the top of the table.
  static std::string Name(const ChatTable& table, int place) { return table.places[place].name.Str(); }
  static int32_t Minutes(const ChatTable& table, int place) { return table.places[place].minutes; }
};

TEST_F(RankingTest, ElevenUsersFillTenPlacesFromTheTop) {
  std::vector<yaktest::UserSpec> users;
  for (int m = 11; m >= 1; --m) users.push_back({"User" + std::to_string(m), m * 60, m * 60});
  WriteUsers(users);
  ASSERT_EQ(Rank(), -1);
  for (int place = 1; place <= 10; ++place) {
    // Place 1 has 11 minutes and place 10 has 2, so User1 with a single minute drops out.
    EXPECT_EQ(Minutes(RecordTable, place), 12 - place);
    EXPECT_EQ(Minutes(TotalTable, place), 12 - place);
  }
  EXPECT_EQ(Name(RecordTable, 10), "User2" + std::string(20, ' '));
  // 11 + 10 + ... + 1: the user without a place still counts in the total.
  EXPECT_EQ(GrandTotalMinutes, 66);
}

TEST_F(RankingTest, AUserWhoBeatsFullTablesInOneFigureOnlyEntersThatTable) {
  std::vector<yaktest::UserSpec> users;
  for (int n = 1; n <= 10; ++n) users.push_back({"Regular" + std::to_string(n), 100 * 60, 100 * 60});
  users.push_back({"Talker", 200 * 60, 60});    // one short chat, many minutes in all
  users.push_back({"Marathon", 60, 200 * 60});  // one long chat, nothing else
  users.push_back({"Quiet", 60, 60});
  WriteUsers(users);
  ASSERT_EQ(Rank(), -1);
  EXPECT_EQ(Name(TotalTable, 1), FitTo25("Talker"));
  EXPECT_EQ(Minutes(TotalTable, 1), 200);
  EXPECT_EQ(Name(RecordTable, 1), FitTo25("Marathon"));
  EXPECT_EQ(Minutes(RecordTable, 1), 200);
  // The ten Regulars tie at 100 minutes and fill the table. The newcomer at the top pushes
  // everyone down one place, so Regular10 falls off and Regular9 is last.
  EXPECT_EQ(Name(TotalTable, 10), FitTo25("Regular9"));
  EXPECT_EQ(Name(RecordTable, 10), FitTo25("Regular9"));
  EXPECT_EQ(GrandTotalMinutes, 10 * 100 + 200 + 1 + 1);
}

TEST_F(RankingTest, TiesKeepTheOrderOfTheUserFile) {
  WriteUsers({{"First", 120 * 60, 30 * 60}, {"Second", 120 * 60, 30 * 60}, {"Third", 121 * 60, 10 * 60}});
  ASSERT_EQ(Rank(), -1);
  EXPECT_EQ(Name(TotalTable, 1).substr(0, 5), "Third");
  EXPECT_EQ(Name(TotalTable, 2).substr(0, 5), "First");
  EXPECT_EQ(Name(TotalTable, 3).substr(0, 6), "Second");
  EXPECT_EQ(Name(RecordTable, 1).substr(0, 5), "First");
  EXPECT_EQ(Name(RecordTable, 2).substr(0, 6), "Second");
  EXPECT_EQ(Name(RecordTable, 3).substr(0, 5), "Third");
}

TEST_F(RankingTest, EqualFiguresAtTheBottomStayWithTheFirstToReachThem) {
  std::vector<yaktest::UserSpec> users;
  // 300 seconds are 5 minutes for everyone. The eleventh and twelfth users only equal the last
  // place, and that is not enough to take it.
  for (int i = 1; i <= 12; ++i) users.push_back({"Same" + std::to_string(i), 300, 300});
  WriteUsers(users);
  ASSERT_EQ(Rank(), -1);
  for (int place = 1; place <= 10; ++place) EXPECT_EQ(Name(TotalTable, place), FitTo25("Same" + std::to_string(place)));
}

TEST_F(RankingTest, WholeMinutesPerUserAndNamesOfTwentyFiveColumns) {
  const std::string long_name = "Abcdefghijklmnopqrstuvwxyz1234";  // 30 characters
  // The longest chats of 59, 119 and 60 seconds become 0, 1 and 1 minutes. The long name and Ann
  // therefore tie and keep file order, while Sec gets no place.
  WriteUsers({{"Sec", 59, 59}, {long_name, 90, 119}, {"Ann", 90, 60}, {"Neg", -600, -600}});
  ASSERT_EQ(Rank(), -1);
  EXPECT_EQ(Name(RecordTable, 1), long_name.substr(0, 25));
  EXPECT_EQ(Minutes(RecordTable, 1), 1);
  EXPECT_EQ(Name(RecordTable, 2), "Ann" + std::string(22, ' '));
  EXPECT_EQ(Minutes(RecordTable, 2), 1);
  // A short name is padded with spaces, but a place nobody holds has an empty name, not 25 blanks.
  EXPECT_EQ(Name(RecordTable, 3), "");
  EXPECT_EQ(Minutes(RecordTable, 3), 0);
  // 59 seconds count as nothing; two times 90 seconds are 2 minutes, not 3; the negative figure
  // is added to the total but never ranked.
  EXPECT_EQ(GrandTotalMinutes, 1 + 1 - 10);
  EXPECT_EQ(Minutes(TotalTable, 3), 0);
}

TEST_F(RankingTest, EmptyUserFileGivesAnEmptyLeague) {
  // An empty file is a valid league of nobody, unlike a missing one, which ends the program.
  WriteFile("users.dat", "");
  ASSERT_EQ(Rank(), -1);
  for (int place = 1; place <= 10; ++place) {
    EXPECT_EQ(Name(RecordTable, place), "");
    EXPECT_EQ(Minutes(TotalTable, place), 0);
  }
  EXPECT_EQ(GrandTotalMinutes, 0);
}

TEST_F(RankingTest, DamagedOrMissingUserFileEndsThroughTheRunTimeError) {
  EXPECT_EQ(Rank(), 2);  // no users.dat
  WriteUsers({{"Whole", 600, 600}});
  // The first record is whole and 500 stray bytes follow it. The run must end with 100, a disk
  // read error, and not pass over the tail.
  WriteFile("users.dat", ReadFile("users.dat") + std::string(500, '\0'));
  EXPECT_EQ(Rank(), 100);
}

}  // namespace
