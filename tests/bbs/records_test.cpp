// Loading CONFIG.<node> and the drop records from real files, checked against raw byte offsets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bbs/door.h"
#include "boardtool/board_files.h"
#include "platform/process.h"
#include "support/test_machine.h"

namespace {

// Builds configuration and drop files as raw bytes or from whole records, loads them with
// LoadBbsConfig and LoadDoorRecord, and compares the globals Config and DoorRec. PutText and
// PutLong place values at fixed offsets, so a field that shifts in the record types is noticed.
// The configuration is loaded first, because its UseSxDoor decides which drop file LoadDoorRecord
// takes.
void PutText(std::string& record, size_t offset, const std::string& text) {
  record[offset] = static_cast<char>(text.size());
  record.replace(offset + 1, text.size(), text);
}

void PutLong(std::string& record, size_t offset, int32_t value) { std::memcpy(&record[offset], &value, sizeof value); }

class RecordsTest : public yaktest::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    // The loaders build their file names from this number, hence the ".7" on the files written
    // here.
    CommandNode = 7;
  }
  void WriteDrop(const char* base, const std::string& name) {
    // All fields but the name stay zero; the name tells a test which file was loaded.
    DoorRecord d{};
    d.UserName = PString(name);
    WriteFile(std::string(base) + ".7", boardfiles::RecordBytesOf(d));
  }
};

TEST_F(RecordsTest, ConfigFieldsLieAtTheBoardsOffsets) {
  std::string raw(10000, '\0');
  PutText(raw, 0, "Board");
  PutText(raw, 174, "C:\\");
  PutText(raw, 723, "C:\\LOGS");
  PutLong(raw, 858, 38400);
  raw[856] = 2;
  raw[857] = 1;
  raw[1538] = 1;
  raw[5317] = 1;
  // Array entries count from 0 and lie 66 bytes apart, so the fourth macro starts at 2313 + 198 =
  // 2511.
  PutText(raw, 2313 + 66 * 3, "macro four");
  // Entry 2 of the 61-byte language entries: 4643 + 122 = 4765.
  PutText(raw, 4643 + 61 * 2, "C:\\LANG2");
  PutText(raw, 4028 + 31 * 1, "Zmodem");
  PutText(raw, 938, "ATZ");
  PutText(raw, 1082, "ATH1");
  WriteFile("CONFIG.7", raw);

  EXPECT_EQ(LoadBbsConfig(), 0);
  EXPECT_EQ(Config.BoardName.Get(), PString("Board"));
  EXPECT_EQ(Config.NodeDir.Get(), PString("C:\\"));
  EXPECT_EQ(Config.LogDir.Get(), PString("C:\\LOGS"));
  // The plus passes the macro a computed value instead of a reference to the field, which lies at
  // 858, not a multiple of four.
  EXPECT_EQ(+Config.BaudRate, 38400);
  EXPECT_EQ(Config.CommDriver, 2);
  EXPECT_EQ(Config.ComPort, 1);
  EXPECT_EQ(Config.UseSxDoor, 1);
  EXPECT_EQ(Config.Lines25, 1);
  EXPECT_EQ(Config.SysopMacros[3].Get(), PString("macro four"));
  EXPECT_EQ(Config.LanguageDir(2), PString("C:\\LANG2"));
  EXPECT_EQ(Config.ProtocolName(1), PString("Zmodem"));
  EXPECT_EQ(Config.PreHangupString.Get(), PString("ATZ"));
  EXPECT_EQ(Config.EventModemString.Get(), PString("ATH1"));
}

TEST_F(RecordsTest, DropRecordFieldsLieAtTheBoardsOffsets) {
  WriteFile("CONFIG.7", boardfiles::RecordBytesOf(config));
  // 1453 bytes are one whole drop record; a single byte less ends in a read error.
  std::string raw(1453, '\0');
  PutText(raw, 0, "Caller");
  PutLong(raw, 368, 2700);
  PutLong(raw, 392, 600);
  PutLong(raw, 396, 300);
  PutText(raw, 675, "09:30:00");
  PutText(raw, 761, "ANS");
  raw[757] = 1;
  raw[1118] = 7;
  WriteFile("VELDOOR.7", raw);

  ASSERT_EQ(LoadBbsConfig(), 0);
  LoadDoorRecord();
  EXPECT_EQ(DoorRec.UserName.Get(), PString("Caller"));
  EXPECT_EQ(+DoorRec.TimeLeft, 2700);
  EXPECT_EQ(+DoorRec.ChatTotal, 600);
  EXPECT_EQ(+DoorRec.ChatRecord, 300);
  EXPECT_EQ(DoorRec.TimeOn.Get(), PString("09:30:00"));
  EXPECT_EQ(DoorRec.Emulation.Get(), PString("ANS"));
  EXPECT_EQ(DoorRec.CaptureOn, 1);
  EXPECT_EQ(DoorRec.NodeNumber, 7);
}

TEST_F(RecordsTest, AMissingConfigurationLeavesTheRecordAndGivesTheOpenError) {
  Config.BoardName = "kept";
  EXPECT_EQ(LoadBbsConfig(), platform::kErrFileNotFound);
  // A failed open must not clear or half fill what was loaded before.
  EXPECT_EQ(Config.BoardName.Get(), PString("kept"));
}

TEST_F(RecordsTest, TheAlternateDropRecordWinsWhenAskedForAndPresent) {
  struct Case {
    bool use_sx;
    bool veldoor;
    bool sxdoor;
    const char* want;
  } cases[] = {
      {true, true, true, "from sxdoor"},   {true, true, false, "from veldoor"}, {true, false, false, ""},
      {false, true, true, "from veldoor"}, {true, false, true, "from sxdoor"},  {false, false, true, ""},
  };
  for (const Case& c : cases) {
    // Removes what the case before left behind; a file that is not there is no matter, so the
    // result is ignored.
    for (const char* f : {"VELDOOR.7", "SXDOOR.7"}) std::remove(HostPathOf(f).c_str());
    config.UseSxDoor = c.use_sx ? 1 : 0;
    WriteFile("CONFIG.7", boardfiles::RecordBytesOf(config));
    if (c.veldoor) WriteDrop("VELDOOR", "from veldoor");
    if (c.sxdoor) WriteDrop("SXDOOR", "from sxdoor");
    // Where no usable drop file exists the loader leaves the record alone, so without this reset
    // the name from the case before would still be there instead of "".
    DoorRec = DoorRecord{};
    ASSERT_EQ(LoadBbsConfig(), 0);
    LoadDoorRecord();
    EXPECT_EQ(DoorRec.UserName.Get(), PString(c.want)) << c.use_sx << c.veldoor << c.sxdoor;
  }
}

TEST_F(RecordsTest, NamesTheNodeFilesWithoutLeadingZeros) {
  // Its board name is empty, so reading it by mistake would fail the comparison below.
  WriteFile("CONFIG.07", std::string(10000, '\0'));  // a decoy that must not be read
  config.BoardName = "node seven";
  WriteFile("CONFIG.7", boardfiles::RecordBytesOf(config));
  WriteDrop("VELDOOR", "seven");
  ASSERT_EQ(LoadBbsConfig(), 0);
  LoadDoorRecord();
  EXPECT_EQ(Config.BoardName.Get(), PString("node seven"));
  EXPECT_EQ(DoorRec.UserName.Get(), PString("seven"));
}

TEST_F(RecordsTest, ADropRecordShorterThanOneRecordIsARunTimeError) {
  WriteFile("CONFIG.7", boardfiles::RecordBytesOf(config));
  WriteFile("VELDOOR.7", std::string(1000, 'x'));
  // A run-time error ends the program, so the loading runs inside RunHalting, which returns the
  // exit code to the test.
  int code = platform::RunHalting({"7"}, [] {
    LoadBbsConfig();
    LoadDoorRecord();
  });
  EXPECT_EQ(code, platform::kErrReadPastEnd);

  // The alternate record is checked the same way.
  config.UseSxDoor = 1;
  WriteFile("CONFIG.7", boardfiles::RecordBytesOf(config));
  // This record is whole now, so the error can come only from the alternate one.
  WriteDrop("VELDOOR", "fine");
  // 1452 bytes, one short of a record: the smallest shortage must be noticed too.
  WriteFile("SXDOOR.7", std::string(1454 - 2, 'x'));
  code = platform::RunHalting({"7"}, [] {
    LoadBbsConfig();
    LoadDoorRecord();
  });
  EXPECT_EQ(code, platform::kErrReadPastEnd);
}

}  // namespace
