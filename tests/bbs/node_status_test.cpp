#include "bbs/node_status.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "bbs/door.h"
#include "support/test_machine.h"
#include "text/text.h"

namespace {

int32_t Long(const std::string& bytes, size_t at) {
  int32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// A text field: the length byte, the text, and zeros for the rest of its room.
void ExpectText(const std::string& bytes, size_t at, size_t room, const std::string& text) {
  ASSERT_LE(at + 1 + room, bytes.size());
  EXPECT_EQ(static_cast<uint8_t>(bytes[at]), text.size()) << "at " << at;
  EXPECT_EQ(bytes.substr(at + 1, text.size()), text) << "at " << at;
  EXPECT_EQ(bytes.substr(at + 1 + text.size(), room - text.size()), std::string(room - text.size(), '\0'))
      << "at " << at;
}

class NodeStatusTest : public yaktest::DoorTest {
 protected:
  void Start() {
    WriteBoard();
    ASSERT_EQ(StartDoor(), -1);
  }
};

TEST_F(NodeStatusTest, WritesTheWholeRecordFieldByField) {
  Start();
  // A longer, older file must not leave anything behind the new record.
  WriteFile("NODE.1", std::string(300, '\xAA'));
  DoorRec.UserName = "Ada Lovelace";
  DoorRec.Location = "London";
  DoorRec.NodeStatusLong1 = 0x11223344;
  Config.BaudRate = 57600;
  DoorRec.ShowInWho = 1;
  DoorRec.TimeLeft = 1234;
  DoorRec.NodeStatusLong2 = -7;
  DoorRec.Conference = 65539;
  DoorRec.NodeStatusByte = 0x5A;

  WriteNodeStatus(17, "abcdefghijklmnopqrstuvwxy");  // 25 characters

  std::string bytes = ReadFile("NODE.1");
  ASSERT_EQ(bytes.size(), 106u);
  ExpectText(bytes, 0, 30, "Ada Lovelace");
  ExpectText(bytes, 31, 30, "London");
  EXPECT_EQ(Long(bytes, 62), 0x11223344);
  EXPECT_EQ(Long(bytes, 66), 57600);
  EXPECT_EQ(static_cast<uint8_t>(bytes[70]), 1);
  EXPECT_EQ(static_cast<uint8_t>(bytes[71]), 17);
  ExpectText(bytes, 72, 20, "abcdefghijklmnopqrst");
  EXPECT_EQ(Long(bytes, 93), 1234);
  EXPECT_EQ(Long(bytes, 97), -7);
  EXPECT_EQ(Long(bytes, 101), 65539);
  EXPECT_EQ(static_cast<uint8_t>(bytes[105]), 0x5A);

  // Closing: activity 0, empty text, on a local node the rate is 0.
  Config.BaudRate = 0;
  WriteNodeStatus(0, "");
  bytes = ReadFile("NODE.1");
  ASSERT_EQ(bytes.size(), 106u);
  EXPECT_EQ(static_cast<uint8_t>(bytes[71]), 0);
  ExpectText(bytes, 72, 20, "");
  EXPECT_EQ(Long(bytes, 66), 0);
}

TEST_F(NodeStatusTest, NamesTheStatusFileByTheCommandLineNode) {
  door.NodeNumber = 9;  // a drop record from another node's set-up
  WriteBoard(3);
  ASSERT_EQ(StartDoor({"3"}), -1);
  WriteNodeStatus(17, "");
  EXPECT_EQ(ReadFile("NODE.3").size(), 106u);
  EXPECT_FALSE(Exists("NODE.9"));
}

TEST_F(NodeStatusTest, FailuresAreSilent) {
  Start();
  Config.NodeDir = "C:\\NOWHERE";
  Config.LogDir = "C:\\NOWHERE";
  DoorRec.LocalMode = 0;
  WriteNodeStatus(17, "chat");
  WriteLog("Sysop started linechat.");
  EXPECT_FALSE(Exists("NOWHERE"));
  // The door goes on: a checked file operation afterwards is not hit by an old error.
  Config.LogDir = "C:\\";
  WriteLog("after");
  EXPECT_NE(ReadFile("LOG1.TXT").find("after"), std::string::npos);
}

TEST_F(NodeStatusTest, LogLinesOfBothFormsAreAppended) {
  Start();
  DoorRec.LocalMode = 0;
  PString time = TimeNow();
  PString date = DateNow();
  ASSERT_EQ(date.Str(), "12-22-26");

  WriteLog("Sysop started linechat.");
  std::string first = time.Str() + "  Sysop started linechat.\r\n";
  EXPECT_EQ(ReadFile("LOG1.TXT"), first);

  WriteLog("");
  std::string rule(29, '-');
  std::string second = rule + date.Str() + " " + time.Str() + rule + "\r\n";
  EXPECT_EQ(ReadFile("LOG1.TXT"), first + second);
  EXPECT_EQ(second.size(), 77u);
}

TEST_F(NodeStatusTest, LogKeepsWhatIsThereAndUsesTheDropRecordNode) {
  WriteFile("LOG5.TXT", "10:00:00  earlier line\r\n");
  door.NodeNumber = 5;
  WriteBoard();
  ASSERT_EQ(StartDoor(), -1);
  DoorRec.LocalMode = 0;
  WriteLog("BBS Closed (Sysop hangup.)");
  std::string log = ReadFile("LOG5.TXT");
  EXPECT_EQ(log.rfind("10:00:00  earlier line\r\n", 0), 0u) << log;
  EXPECT_NE(log.find("  BBS Closed (Sysop hangup.)\r\n"), std::string::npos) << log;
  EXPECT_FALSE(Exists("LOG1.TXT"));
}

TEST_F(NodeStatusTest, LocalCallsAreNotLoggedButTheirStatusIsWritten) {
  Start();
  DoorRec.LocalMode = 1;
  WriteLog("Sysop started linechat.");
  WriteNodeStatus(17, "");
  EXPECT_FALSE(Exists("LOG1.TXT"));
  EXPECT_EQ(ReadFile("NODE.1").size(), 106u);
}

TEST_F(NodeStatusTest, CloseDoorWritesTheStatusAndItsLogLine) {
  UseRemoteCaller();
  WriteBoard();
  int code = RunDoor([] {
    State().LockoutAndLogEnabled = 1;
    CloseDoor(0, "Sysop hangup.", true);
  });
  EXPECT_EQ(code, 0);
  std::string node = ReadFile("NODE.1");
  ASSERT_EQ(node.size(), 106u);
  EXPECT_EQ(static_cast<uint8_t>(node[71]), 0);
  ExpectText(node, 0, 30, "Test Caller");
  EXPECT_NE(ReadFile("LOG1.TXT").find("  BBS Closed (Sysop hangup.)\r\n"), std::string::npos);
}

}  // namespace
