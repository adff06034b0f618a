// The conference look-ups on real conference list and conference data files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bbs/conference.h"
#include "bbs/door.h"
#include "support/test_machine.h"

namespace {

// Checks how a conference number leads to its directory in CONFCFG.1, and from there to the
// highest file path number in that directory's CONFDATA.1. ConfLine builds one list line, with the
// number padded to three places. The fixture fills the globals that the look-ups read straight
// from the test's records instead of starting the door, and node 1 gives both files their ".1"
// ending.
std::string ConfLine(int number, const std::string& name, const std::string& dir) {
  char line[160];
  std::snprintf(line, sizeof line, "CONFERENCE   %3d   %-20s %s\r\n", number, name.c_str(), dir.c_str());
  return line;
}

class ConferenceTest : public yaktest::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    Config = config;
    DoorRec = door;
    CommandNode = 1;
  }
};

TEST_F(ConferenceTest, DirectoryIsTheFourthWordOfTheConferencesLine) {
  WriteFile("CONFCFG.1", ConfLine(1, "Main", "C:\\MAIN") + "; the chat conference\r\n" +
                             ConfLine(3, "Chat", "C:\\CHAT") + ConfLine(4, "Files", "C:\\FILES") + "X 7 y C:\\ANY\r\n");
  // ConfLine pads with runs of spaces, so this also shows that a run counts as one separator:
  // "CONFERENCE", "3", "Chat", "C:\CHAT".
  EXPECT_EQ(ConferenceDir(3).Str(), "C:\\CHAT");
  EXPECT_EQ(ConferenceDir(1).Str(), "C:\\MAIN");
  EXPECT_EQ(ConferenceDir(7).Str(), "C:\\ANY");  // the keyword is not checked
  EXPECT_EQ(ConferenceDir(9).Str(), "");
}

TEST_F(ConferenceTest, NumbersCompareAsWrittenAndAnEmptyLineEndsTheList) {
  WriteFile("CONFCFG.1", "CONFERENCE 01 Zero C:\\ZERO\r\n" + ConfLine(2, "Two", "C:\\TWO") + "\r\n" +
                             ConfLine(5, "Five", "C:\\FIVE"));
  EXPECT_EQ(ConferenceDir(1).Str(), "");  // "01" is not "1"
  EXPECT_EQ(ConferenceDir(2).Str(), "C:\\TWO");
  EXPECT_EQ(ConferenceDir(5).Str(), "");
}

TEST_F(ConferenceTest, MissingListGivesAnEmptyDirectoryAndNoLastDirectory) {
  EXPECT_EQ(ConferenceDir(1).Str(), "");
  EXPECT_EQ(ConferenceLastDir(1), 0);
}

TEST_F(ConferenceTest, TextDirWithoutItsBackslashStillFindsTheList) {
  WriteFile("TEXT/CONFCFG.1", ConfLine(2, "Two", "C:\\TWO"));
  // Both settings are built from the fixture's own record, not from Config, so the second does not
  // add to the first.
  Config.TextDir = PString(config.TextDir.Get().Str() + "TEXT");
  EXPECT_EQ(ConferenceDir(2).Str(), "C:\\TWO");
  Config.TextDir = PString(config.TextDir.Get().Str() + "TEXT\\");
  EXPECT_EQ(ConferenceDir(2).Str(), "C:\\TWO");
}

TEST_F(ConferenceTest, LastDirectoryIsTheHighestFilePathNumber) {
  WriteFile("CONFCFG.1",
            ConfLine(3, "Chat", "C:\\CHAT") + ConfLine(4, "Bare", "C:\\BARE") + ConfLine(6, "Odd", "C:\\ODD"));
  WriteFile("CHAT/CONFDATA.1",
            "; file areas\r\n"
            "CONF_FILEPATH 1 C:\\FILES\\ONE\r\n"
            "CONF_FILEPATH 4 C:\\FILES\\FOUR\r\n"
            "\r\n"
            "CONF_NAME Chat\r\n"
            "CONF_FILEPATH 2 C:\\FILES\\TWO\r\n"
            "conf_filepath 7 C:\\FILES\\SEVEN\r\n"
            ";CONF_FILEPATH 9 commented out\r\n");
  WriteFile("BARE/CONFDATA.1", "CONF_NAME Bare\r\n");
  WriteFile("ODD/CONFDATA.1", "CONF_FILEPATH x\r\nCONF_FILEPATH 3\r\nCONF_FILEPATH\r\n");
  // Numbers 1, 4, 2 and 7 count: an empty line does not end this file as it ends the list, and the
  // keyword may be in lower case. The 9 behind the semicolon does not count.
  EXPECT_EQ(ConferenceLastDir(3), 7);
  EXPECT_EQ(ConferenceLastDir(4), 0);
  // "x" and a bare keyword add nothing, while 3 counts although no path follows it.
  EXPECT_EQ(ConferenceLastDir(6), 3);
  EXPECT_EQ(ConferenceLastDir(5), 0);  // not listed: no data file
}

}  // namespace
