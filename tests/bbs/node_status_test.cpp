/*
 * Checks what WriteNodeStatus and WriteLog leave on disk by reading the files back as raw bytes. A
 * typical test writes a board, starts the door in this process, changes DoorRec or Config and then
 * calls the writer. Status records are compared at fixed offsets in a 106-byte layout, log files
 * as text with CR LF line ends. The last two tests fork, so that real processes compete for the
 * same file.
 */
#include "bbs/node_status.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <cstdint>
#include <cstring>
#include <string>

#include "bbs/door.h"
#include "door/startup.h"
#include "support/test_machine.h"
#include "text/text.h"

namespace {

// Copies the bytes because the record's 32-bit fields sit at unaligned offsets such as 93. The
// caller must have checked the size first, as nothing here stops a read past the end.
int32_t Long(const std::string& bytes, size_t at) {
  int32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// A text field: the length byte, the text, and zeros for the rest of its room.
void ExpectText(const std::string& bytes, size_t at, size_t room, const std::string& text) {
  // The room leaves out the length byte, so a field at 0 with room 30 takes bytes 0 to 30 and the
  // next one starts at 31. A failed ASSERT returns from this helper only; the calling test goes
  // on.
  ASSERT_LE(at + 1 + room, bytes.size());
  EXPECT_EQ(static_cast<uint8_t>(bytes[at]), text.size()) << "at " << at;
  EXPECT_EQ(bytes.substr(at + 1, text.size()), text) << "at " << at;
  // The expected text must not be longer than the room, since this subtraction is unsigned.
  EXPECT_EQ(bytes.substr(at + 1 + text.size(), room - text.size()), std::string(room - text.size(), '\0'))
      << "at " << at;
}

class NodeStatusTest : public yaktest::DoorTest {
 protected:
  void Start() {
    WriteBoard();
    // StartDoor gives -1 when the door is up and an exit code otherwise. Values for the drop
    // record must be set before this, changes to DoorRec after it.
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
  // 65539 is 65536 + 3, so a field cut to 16 bits would read back as 3.
  DoorRec.Conference = 65539;
  DoorRec.NodeStatusByte = 0x5A;

  WriteNodeStatus(17, "abcdefghijklmnopqrstuvwxy");  // 25 characters

  std::string bytes = ReadFile("NODE.1");
  // 31 + 31 for the two names, 4 + 4 + 1 + 1 up to byte 72, 21 for the activity text, three 4-byte
  // values and a last byte make 106.
  ASSERT_EQ(bytes.size(), 106u);
  ExpectText(bytes, 0, 30, "Ada Lovelace");
  ExpectText(bytes, 31, 30, "London");
  EXPECT_EQ(Long(bytes, 62), 0x11223344);
  EXPECT_EQ(Long(bytes, 66), 57600);
  EXPECT_EQ(static_cast<uint8_t>(bytes[70]), 1);
  EXPECT_EQ(static_cast<uint8_t>(bytes[71]), 17);
  // Only the first 20 of the 25 characters fit, a to t; the next field must still start at 72 + 1
  // + 20 = 93.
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
  // The empty text must also clear the 20 letters of the record before it, since the whole room is
  // compared with zeros.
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
  // Local calls are not logged, so without this WriteLog would have no failure to meet.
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
  // Taken before the writes and compared with their stamps, so the clock must not reach another
  // second in between.
  PString time = TimeNow();
  PString date = DateNow();
  ASSERT_EQ(date.Str(), "12-22-26");

  WriteLog("Sysop started linechat.");
  std::string first = time.Str() + "  Sysop started linechat.\r\n";
  EXPECT_EQ(ReadFile("LOG1.TXT"), first);

  // An empty text asks for the dated rule: 29 dashes, 8 for the date, a space, 8 for the time, 29
  // dashes and CR LF, 77 bytes in all.
  WriteLog("");
  std::string rule(29, '-');
  std::string second = rule + date.Str() + " " + time.Str() + rule + "\r\n";
  EXPECT_EQ(ReadFile("LOG1.TXT"), first + second);
  EXPECT_EQ(second.size(), 77u);
}

TEST_F(NodeStatusTest, LogKeepsWhatIsThereAndUsesTheDropRecordNode) {
  WriteFile("LOG5.TXT", "10:00:00  earlier line\r\n");
  // Unlike the status file, the log takes its number from the drop record.
  door.NodeNumber = 5;
  WriteBoard();
  ASSERT_EQ(StartDoor(), -1);
  DoorRec.LocalMode = 0;
  WriteLog("BBS Closed (Sysop hangup.)");
  std::string log = ReadFile("LOG5.TXT");
  // rfind with position 0 tests only the start of the text, so the older line must still come
  // first.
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
  // CloseDoor ends the run, so it is called under RunDoor, which hands back the exit code.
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

// Several writers append to one log at once (here four processes): every line arrives whole
// and none is lost.
TEST_F(NodeStatusTest, LinesOfWritersAtTheSameTimeStayWhole) {
  // The door starts before the forks, so each child inherits it ready to log.
  Start();
  DoorRec.LocalMode = 0;
  WriteFile("LOG1.TXT", "09:59:00  the board's own line\r\n");
  constexpr int kWriters = 4;
  constexpr int kLines = 200;
  pid_t children[kWriters];
  for (int w = 0; w < kWriters; ++w) {
    children[w] = fork();
    ASSERT_GE(children[w], 0);
    if (children[w] == 0) {
      for (int i = 0; i < kLines; ++i)
        WriteLog(PString(("writer " + std::to_string(w) + " line " + std::to_string(i) + " ") +
                         std::string(150, static_cast<char>('a' + w))));
      // _exit keeps the child from returning into the test runner and from running the parent's
      // clean-up.
      _exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream log(ReadFile("LOG1.TXT"));
  std::string line;
  ASSERT_TRUE(std::getline(log, line));
  EXPECT_EQ(line, "09:59:00  the board's own line\r");
  int counts[kWriters] = {};
  while (std::getline(log, line)) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r');
    line.pop_back();
    // hh:mm:ss, two spaces, "writer w line i ", then 150 letters of that writer.
    ASSERT_GE(line.size(), 10u + 150u);
    // 8 characters of time, 2 spaces and the 7 of "writer " put the number at index 17. It is read
    // as one digit, so kWriters must stay at 10 or below.
    int w = line[17] - '0';
    ASSERT_TRUE(w >= 0 && w < kWriters) << line;
    EXPECT_EQ(line.substr(line.size() - 150), std::string(150, static_cast<char>('a' + w))) << line;
    ++counts[w];
  }
  for (int count : counts) EXPECT_EQ(count, kLines);
}

// While the door rewrites its status, a reader (the board) never finds a short record.
TEST_F(NodeStatusTest, AReaderNeverSeesAShortStatusRecord) {
  Start();
  // The file must exist before the reader starts, because a missing file reads as 0 bytes and
  // would count as a short record.
  WriteNodeStatus(17, "");
  std::string path = HostPathOf("NODE.1");
  constexpr int kReads = 3000;
  pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    for (int i = 0; i < kReads; ++i) {
      std::ifstream in(path, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (bytes.size() != 106) _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  // WNOHANG gives 0 while the reader still runs, so rewriting lasts exactly as long as the
  // reading. The text changes between full and empty to vary the content at the same size.
  for (int i = 0; waitpid(reader, &status, WNOHANG) == 0; ++i)
    WriteNodeStatus(static_cast<uint8_t>(i % 2 ? 17 : 0), i % 2 ? "in chat" : "");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a reader saw a record that was not 106 bytes";
}

}  // namespace
