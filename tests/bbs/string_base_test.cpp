/*
 * Loads string tables through the door and reads them back by entry number. Each test writes a
 * table file of 256-byte records, starts the door, and compares what StringBaseText returns.
 * LoadStringBase is also called directly for its code: 0 for a full table of 200, 1 for one that
 * ends early, 2 for a missing file. The file has to exist before StartDoor, because start-up does
 * the first load.
 */
#include "bbs/string_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbs/door.h"
#include "boardtool/board_files.h"
#include "platform/heap.h"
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

struct TableCase {
  int records;
  int extra_bytes;    // a torn record after the whole ones
  int expected_exit;  // -1: start-up finishes
  uint8_t expected_result;
  // Entries above this number, up to 200, must read as empty.
  int last_loaded;
};

TEST_F(StringBaseTest, LoadsWhatTheTableHoldsAndRefusesATableWithoutItsFirst150) {
  const TableCase cases[] = {
      {200, 0, -1, 0, 200},   {250, 0, -1, 0, 200},  // records after 200 are not part of the table
      {170, 0, -1, 1, 170},   {150, 0, -1, 1, 150},
      {170, 100, -1, 1, 170},                         // a torn record among 151..200 just ends the table
      {149, 0, 100, 0, 0},    {149, 100, 100, 0, 0},  // 149 records and a torn 150th
  };
  WriteBoard();
  for (const TableCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.records) + " records + " + std::to_string(c.extra_bytes));
    // All cases share one fixture. Without these resets a 170-record case could find entries 171
    // to 200 left by the case before it.
    ResetDoor();
    platform::ResetHeap();
    WriteFile("STRS1.1", boardfiles::StringsBytes(NumberedEntries(c.records)) + std::string(c.extra_bytes, 'z'));
    if (c.expected_exit != -1) {
      EXPECT_EQ(StartDoor(), c.expected_exit);
      // A quick start skips the table, so here the refusal comes from the direct call and not from
      // start-up.
      EXPECT_EQ(RunDoor([] { LoadStringBase(); }, {"1", "QUICK"}), c.expected_exit);
      continue;
    }
    ASSERT_EQ(StartDoor(), -1);
    EXPECT_EQ(StringBaseText(1).Str(), "entry 1");
    EXPECT_EQ(StringBaseText(c.last_loaded).Str(), "entry " + std::to_string(c.last_loaded));
    // With 170 records, 151 still has its text while 200 is empty and not an error.
    for (int k : {50, 51, 99, 100, 150, 151, 200})
      EXPECT_EQ(StringBaseText(k).Str(), k <= c.last_loaded ? "entry " + std::to_string(k) : "") << k;
    EXPECT_EQ(LoadStringBase(), c.expected_result);
  }
}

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

}  // namespace

TEST_F(StringBaseTest, ATornRecordLeavesItsEntryEmpty) {
  // The torn record's bytes look like a whole entry of their own ("torn" with its length).
  const std::string torn = std::string(1, '\x04') + "torn" + std::string(50, 'z');
  WriteBoard();
  // The tail is 55 bytes, short of a record. It falls on entry 171 in one case and on the last
  // entry, 200, in the other.
  for (int records : {170, 199}) {
    SCOPED_TRACE(std::to_string(records) + " records and a torn one");
    ResetDoor();
    platform::ResetHeap();
    WriteFile("STRS1.1", boardfiles::StringsBytes(NumberedEntries(records)) + torn);
    ASSERT_EQ(StartDoor(), -1);
    EXPECT_EQ(StringBaseText(records).Str(), "entry " + std::to_string(records));
    EXPECT_EQ(StringBaseText(records + 1).Str(), "");
  }
}
