#include "bbs/string_base.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "bbs/door.h"
#include "boardtool/board_files.h"
#include "support/test_machine.h"

namespace {

constexpr const char* kOutOfRange = "STRINGBASE ERROR! INDEX OUT OF RANGE!";

// Each text names its own number (index 0 holds "entry 1"), so a read that is off by one record
// shows up as a wrong text.
std::vector<std::string> NumberedEntries(int count) {
  std::vector<std::string> entries;
  for (int k = 1; k <= count; ++k) entries.push_back("entry " + std::to_string(k));
  return entries;
}

using StringBaseTest = yaktest::DoorTest;

// A table of whole records, then `extra_bytes` of a torn one.
struct TableCase {
  const char* name;
  int records;
  int extra_bytes;
  uint8_t expected_result;  // what a second load returns
  // Entries above this number, up to 200, must read as empty.
  int last_loaded;
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class StringBaseTableTest : public StringBaseTest, public ::testing::WithParamInterface<TableCase> {
 protected:
  void WriteTable() {
    const TableCase& c = GetParam();
    WriteBoard();
    WriteFile("STRS1.1", boardfiles::StringsBytes(NumberedEntries(c.records)) + std::string(c.extra_bytes, 'z'));
  }
};

// The table loads what it holds, up to 200 entries, if it has its first 150.
using StringBaseLoadsTest = StringBaseTableTest;

TEST_P(StringBaseLoadsTest, LoadsWhatTheTableHolds) {
  const TableCase& c = GetParam();
  WriteTable();
  ASSERT_EQ(StartDoor(), -1);
  EXPECT_EQ(StringBaseText(1).Str(), "entry 1");
  EXPECT_EQ(StringBaseText(c.last_loaded).Str(), "entry " + std::to_string(c.last_loaded));
  for (int k : {50, 51, 99, 100, 150, 151, 200})
    EXPECT_EQ(StringBaseText(k).Str(), k <= c.last_loaded ? "entry " + std::to_string(k) : "") << k;
  EXPECT_EQ(LoadStringBase(), c.expected_result);
}

INSTANTIATE_TEST_SUITE_P(Tables, StringBaseLoadsTest,
                         ::testing::Values(TableCase{"200 records", 200, 0, 0, 200},
                                           // records after 200 are not part of the table
                                           TableCase{"250 records", 250, 0, 0, 200},
                                           TableCase{"170 records", 170, 0, 1, 170},
                                           TableCase{"150 records", 150, 0, 1, 150},
                                           // a torn record among 151..200 just ends the table
                                           TableCase{"170 records and a torn one", 170, 100, 1, 170}));

// Without its first 150 records the table is refused, at start-up and by a later load.
using StringBaseRefusesTest = StringBaseTableTest;

TEST_P(StringBaseRefusesTest, RefusesATableWithoutItsFirst150) {
  WriteTable();
  EXPECT_EQ(StartDoor(), 100);
  EXPECT_EQ(RunDoor([] { LoadStringBase(); }, {"1", "QUICK"}), 100);
}

INSTANTIATE_TEST_SUITE_P(Tables, StringBaseRefusesTest,
                         ::testing::Values(TableCase{"149 records", 149, 0, 0, 0},
                                           TableCase{"149 records and a torn 150th", 149, 100, 0, 0}));

TEST_F(StringBaseTest, MissingTableGivesItsOpenErrorAndEmptyEntries) {
  WriteBoard();
  ASSERT_EQ(StartDoor(), -1);
  EXPECT_EQ(LoadStringBase(), 2);  // file not found
  for (int k : {1, 72, 200}) EXPECT_EQ(StringBaseText(k).Str(), "") << k;
}

TEST_F(StringBaseTest, NamesTheTableByLanguageAndCommandNode) {
  door.Language = 2;
  door.NodeNumber = 14;
  WriteBoard(14);
  // Padded to 200 records so that this table would load too: choosing the wrong language gives a
  // wrong text, not a failed load.
  WriteFile("STRS1.14", boardfiles::StringsBytes({"language one"}) + std::string(199 * 256, '\0'));
  std::vector<std::string> entries = NumberedEntries(200);
  entries[0] = "language two";
  WriteFile("STRS2.14", boardfiles::StringsBytes(entries));
  ASSERT_EQ(StartDoor({"14"}), -1);
  EXPECT_EQ(StringBaseText(1).Str(), "language two");

  // Without a drop record the language is 0.
  DoorRec.Language = 0;
  // Tables for languages 1 and 2 exist, yet neither stands in for the missing one.
  EXPECT_EQ(LoadStringBase(), 2);
  WriteFile("STRS0.14", boardfiles::StringsBytes(NumberedEntries(200)));
  EXPECT_EQ(LoadStringBase(), 0);
  EXPECT_EQ(StringBaseText(1).Str(), "entry 1");
}

TEST_F(StringBaseTest, QuickStartLeavesTheTableUnread) {
  WriteBoard();
  WriteFile("STRS1.1", boardfiles::StringsBytes(NumberedEntries(200)));
  ASSERT_EQ(StartDoor({"1", "quick"}), -1);
  EXPECT_EQ(StringBaseText(72).Str(), "");
}

TEST_F(StringBaseTest, NumbersOutsideTheTableGiveTheErrorText) {
  WriteBoard();
  std::string bytes = boardfiles::StringsBytes(NumberedEntries(200));
  // A stored text is exactly its length: the bytes after it in the record are not part of it.
  bytes[199 * 256] = 4;
  // The record now holds length 4, "entr", then X where the y was. Reading past the length would
  // give "entrX 200".
  bytes[199 * 256 + 1 + 4] = 'X';
  WriteFile("STRS1.1", bytes);
  ASSERT_EQ(StartDoor(), -1);
  EXPECT_EQ(StringBaseText(200).Str(), "entr");
  for (int n : {0, 201, -1, 1000}) EXPECT_EQ(StringBaseText(n).Str(), kOutOfRange) << n;
}

TEST_F(StringBaseTest, FullLengthEntryIsKept) {
  WriteBoard();
  std::vector<std::string> entries = NumberedEntries(200);
  // 255 is the largest length one byte can state, and it fills the 256-byte record. Index 150 is
  // entry 151, the first one beyond the required 150.
  entries[150] = std::string(255, 'q');
  WriteFile("STRS1.1", boardfiles::StringsBytes(entries));
  ASSERT_EQ(StartDoor(), -1);
  EXPECT_EQ(StringBaseText(151).Str(), std::string(255, 'q'));
}

class StringBaseTornTest : public yaktest::DoorTest, public ::testing::WithParamInterface<int> {};

// A torn record after `GetParam()` whole ones leaves its entry empty.
TEST_P(StringBaseTornTest, ATornRecordLeavesItsEntryEmpty) {
  const int records = GetParam();
  // The torn record's bytes look like a whole entry of their own ("torn" with its length).
  const std::string torn = std::string(1, '\x04') + "torn" + std::string(50, 'z');
  WriteBoard();
  WriteFile("STRS1.1", boardfiles::StringsBytes(NumberedEntries(records)) + torn);
  ASSERT_EQ(StartDoor(), -1);
  EXPECT_EQ(StringBaseText(records).Str(), "entry " + std::to_string(records));
  EXPECT_EQ(StringBaseText(records + 1).Str(), "");
}

INSTANTIATE_TEST_SUITE_P(Records, StringBaseTornTest, ::testing::Values(170, 199));

// A load empties every entry its table does not give, also those a table before it filled.
TEST_F(StringBaseTest, AShorterTableLoadedLaterEmptiesTheRest) {
  WriteBoard();
  std::vector<std::string> first(200, "first");
  WriteFile("STRS1.1", boardfiles::StringsBytes(first));
  ASSERT_EQ(StartDoor(), -1);
  ASSERT_EQ(StringBaseText(200).Str(), "first");

  WriteFile("STRS1.1", boardfiles::StringsBytes(NumberedEntries(160)) + std::string(100, 'z'));
  EXPECT_EQ(LoadStringBase(), 1);
  EXPECT_EQ(StringBaseText(160).Str(), "entry 160");
  for (int k : {161, 170, 199, 200}) EXPECT_EQ(StringBaseText(k).Str(), "") << k;

  WriteFile("STRS1.1", boardfiles::StringsBytes(first));
  ASSERT_EQ(LoadStringBase(), 0);
  ASSERT_TRUE(std::filesystem::remove(HostPathOf("STRS1.1")));
  EXPECT_EQ(LoadStringBase(), 2);
  for (int k : {1, 50, 51, 150, 200}) EXPECT_EQ(StringBaseText(k).Str(), "") << k;
}

}  // namespace
