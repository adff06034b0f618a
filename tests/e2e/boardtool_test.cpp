// boardtool: the board's binary files from readable text and back, through the library and the
// built program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>

#include "boardtool/board_files.h"
#include "support/test_machine.h"

namespace {

using boardfiles::FileKind;

// The text without its comment lines (the field descriptions print adds).
std::string WithoutComments(const std::string& text) {
  std::string out, line;
  // Each pass takes one line together with its newline, so the kept lines join up again without
  // any separator being added.
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    // A last line without a newline is still taken whole. For "ab", end becomes 1, the length
    // below is 1 - 0 + 1 = 2, and at moves to 2, which ends the loop.
    if (end == std::string::npos) end = text.size() - 1;
    line = text.substr(at, end - at + 1);
    // The line has at least one character here because at is below the text's size, so line[0]
    // exists even for a blank line, which is kept as its newline.
    if (line[0] != '#') out += line;
    at = end + 1;
  }
  // A file of several records separates its description from the first record by a blank line.
  if (out.rfind("\n", 0) == 0) out.erase(0, 1);
  return out;
}

// Fixture for the tests that run the built program on files in the test's own directory. The plain
// TEST cases call the library in-process and need no files.
class BoardToolTest : public yaktest::DoorTest {
 protected:
  // Hands back the exit code and both output streams without checking them, so a test can expect a
  // failure as easily as a success.
  yaktest::ChildResult Tool(const std::vector<std::string>& args) {
    return yaktest::RunBinary(BOARDTOOL_BINARY, args, {}, 30);
  }
};

// The kind comes from the last part of the path, after either sort of slash and in any case. A dot
// must be followed by a number and nothing else: CONFIG.12 is known, CONFIG. and CONFIG.1X are
// not, yet a bare config is. STRS needs a number before the dot too.
TEST(BoardFiles, KindsFollowTheBoardsFileNames) {
  struct Case {
    const char* name;
    bool known;
    FileKind kind;
  } cases[] = {
      {"CONFIG.1", true, FileKind::kConfig},
      {"/srv/bbs/config.12", true, FileKind::kConfig},
      {"VELDOOR.3", true, FileKind::kDoor},
      {"SXDOOR.225", true, FileKind::kDoor},
      {"users.dat", true, FileKind::kUsers},
      {"USERS.DAT", true, FileKind::kUsers},
      {"NODE.4", true, FileKind::kNode},
      {"STRS1.3", true, FileKind::kStrings},
      {"C:\\BBS\\STRS12.3", true, FileKind::kStrings},
      {"CONFIG.", false, FileKind::kConfig},
      {"CONFIG.1X", false, FileKind::kConfig},
      {"STRS.3", false, FileKind::kConfig},
      {"LOG1.TXT", false, FileKind::kConfig},
      {"config", true, FileKind::kConfig},
  };
  for (const Case& c : cases) {
    FileKind kind = FileKind::kConfig;
    EXPECT_EQ(boardfiles::KindFromName(c.name, kind), c.known) << c.name;
    // For an unknown name only the false result counts. The kind in those rows is a filler and is
    // not compared.
    if (c.known) {
      EXPECT_EQ(kind, c.kind) << c.name;
    }
  }
}

TEST(BoardFiles, TextBecomesTheRecordAtItsOffsets) {
  const std::string text =
      "# a node\n"
      "BoardName = The Demo Board\n"
      "NodeDir   = C:\\BBS\\NODE1\n"
      "BaudRate = 38400\n"
      "Parity = 'E'\n"
      "BlankerSeconds = 0x12C\n"
      "SysopMacros[0] = @X0FHello{7B}there\n"
      "LanguageDirs[5] = C:\\LANG5\n"
      "ProtocolNames[1] = {20}Zmodem{20}\n"
      "PreHangupString = +++{FE}\n";
  std::string bytes, error;
  ASSERT_TRUE(boardfiles::TextToBytes(FileKind::kConfig, text, bytes, error)) << error;
  // The text names a handful of fields, yet the result is a full record: fields left out still
  // take up their bytes.
  ASSERT_EQ(bytes.size(), 10000u);
  BbsConfig c{};
  // The bytes are copied into the struct rather than read through a cast pointer, so the string's
  // alignment does not matter. The fields land correctly only if the struct's layout matches the
  // file's byte for byte.
  std::memcpy(&c, bytes.data(), sizeof c);
  EXPECT_EQ(c.BoardName.Get(), PString("The Demo Board"));
  EXPECT_EQ(c.NodeDir.Get(), PString("C:\\BBS\\NODE1"));
  // The unary plus makes a plain number of the field, since gtest takes its arguments by reference
  // and prints them.
  EXPECT_EQ(+c.BaudRate, 38400);
  EXPECT_EQ(c.Parity, 'E');
  // Numbers may be given in hex: 0x12C is 256 + 32 + 12 = 300.
  EXPECT_EQ(+c.BlankerSeconds, 300);
  // {7B} is the byte 7B, a left brace, which has to be written this way because a bare brace opens
  // an escape. The @X0F is ordinary text to the converter and is stored as it stands.
  EXPECT_EQ(c.SysopMacros[0].Get(), PString("@X0FHello{there"));
  // Language directories count from 1 (index 0 is refused in the next test), while protocol names
  // count from 0.
  EXPECT_EQ(c.LanguageDir(5), PString("C:\\LANG5"));
  // {20} keeps a space at the very start or end of a value. The name is 6 letters and 2 spaces,
  // which is the length of 8 checked below.
  EXPECT_EQ(c.ProtocolName(1), PString(" Zmodem "));
  EXPECT_EQ(c.PreHangupString.Get(), PString("+++\xFE"));
  EXPECT_EQ(static_cast<uint8_t>(bytes[4059]), 8u);  // protocol 1's length byte at 4028 + 31
}

// The limits are tried one step over: 31 characters for a text of 30, and 256 for a byte. The door
// record is 1453 bytes, so offset 1453 is outside, while Raw[1452] = 01 02 starts on the last byte
// and runs over with its second.
TEST(BoardFiles, MalformedTextIsRefusedWithItsLine) {
  struct Case {
    FileKind kind;
    const char* text;
    const char* message;
  } cases[] = {
      {FileKind::kConfig, "BoardName = x\nNoSuchField = 1\n", "line 2: unknown field NoSuchField"},
      {FileKind::kConfig, "BaudRate = fast\n", "line 1: BaudRate"},
      {FileKind::kConfig, "ComPort = 256\n", "line 1: ComPort"},
      {FileKind::kConfig, "BoardName = 0123456789012345678901234567890\n", "longer than 30"},
      {FileKind::kConfig, "SysopMacros[20] = x\n", "unknown field"},
      {FileKind::kConfig, "LanguageDirs[0] = x\n", "unknown field"},
      {FileKind::kConfig, "BoardName\n", "line 1: expected Field = value"},
      {FileKind::kConfig, "[record]\nBoardName = a\n[record]\n", "line 3: this file holds one record only"},
      {FileKind::kUsers, "UserName = early\n", "line 1: a field before the first [user]"},
      {FileKind::kUsers, "[users]\n", "unknown section"},
      {FileKind::kDoor, "Raw[1453] = 00\n", "Raw offset outside"},
      {FileKind::kDoor, "Raw[1452] = 01 02\n", "past the end"},
  };
  for (const Case& c : cases) {
    std::string bytes, error;
    EXPECT_FALSE(boardfiles::TextToBytes(c.kind, c.text, bytes, error)) << c.text;
    // Only a part of the message is looked for here; the next test pins the wording from its
    // start.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
  }
}

// The whole message of each refusal, for every kind of value and for the string table's compact
// form: where one line holds two faults, the first check named here wins.
TEST(BoardFiles, EachRefusalSaysWhatWasExpected) {
  // The order of checks shows in the rows with two faults. An ordinary field given twice is
  // reported before its value is looked at (BaudRate = fast), but Raw digits are checked before
  // the repeat (Raw[0] = 0x). Repeats go by the index's number, not its spelling, so Entry[02]
  // repeats Entry[2].
  struct Case {
    FileKind kind;
    const char* text;
    const char* error;
  } cases[] = {
      {FileKind::kConfig, "CommDriver = serial\n",
       "line 1: CommDriver: one of none FOSSIL UART or a byte (0..255) expected"},
      {FileKind::kConfig, "ComPort = -1\n", "line 1: ComPort: a byte (0..255) expected"},
      {FileKind::kConfig, "Parity = 'EE'\n", "line 1: Parity: a byte (0..255) expected"},
      {FileKind::kConfig, "BlankerSeconds = 65536\n", "line 1: BlankerSeconds: a word (0..65535) expected"},
      {FileKind::kConfig, "BaudRate = 2147483648\n", "line 1: BaudRate: a 32-bit number expected"},
      {FileKind::kDoor, "UploadBytes = 1e3x\n", "line 1: UploadBytes: a number expected"},
      {FileKind::kDoor, "UploadBytes =\n", "line 1: UploadBytes: a number expected"},
      {FileKind::kConfig, "BoardName = 0123456789012345678901234567890\n",
       "line 1: BoardName: text longer than 30 characters"},
      {FileKind::kConfig, "\n# c\n[record]\n[node]\n", "line 4: unknown section [node] (expected [record])"},
      {FileKind::kConfig, "[Record]\n[RECORD]\n", "line 2: this file holds one record only"},
      {FileKind::kConfig, "Raw[0] = 01\nRaw[0] = 02\n", "line 2: Raw[0] given twice (first on line 1)"},
      {FileKind::kConfig, "Raw[0] = 01\nRaw[0] = 0x\n", "line 2: Raw bytes are two hex digits each"},
      {FileKind::kConfig, "BaudRate = 1\nBaudRate = fast\n", "line 2: BaudRate given twice (first on line 1)"},
      {FileKind::kUsers, "[user]\nUserName = a\n[user]\nUserName = b\nNoSuch = 1\n", "line 5: unknown field NoSuch"},
      {FileKind::kStrings, "Entry[3 = x\n", "line 1: expected Entry[k]"},
      {FileKind::kStrings, "Entry[1001] = x\n", "line 1: Entry[1001]: a number from 1 to 1000 expected"},
      {FileKind::kStrings, "Entries = 1001\n", "line 1: Entries: a number from 1 to 1000 expected"},
      {FileKind::kStrings, "Entries = 2\nEntries = 3\n", "line 2: Entries given twice (first on line 1)"},
      {FileKind::kStrings, "Entry[2] = a\nEntry[02] = b\n", "line 2: Entry[02] given twice (first on line 1)"},
      {FileKind::kStrings, "Entry[2] = \xFF\n",
       "line 1: Entry[2]: byte FF is no UTF-8 text (write a code page 437 byte as {HH})"},
      {FileKind::kStrings, "Text = x\n", "line 1: a field before the first [string]"},
      {FileKind::kNode, "\n\n# only comments\n",
       "line 3: the text is empty (no field and no [record]); nothing is written"},
  };
  for (const Case& c : cases) {
    // The marker shows that a refused text leaves the caller's bytes alone, even when earlier
    // lines of it were good.
    std::string bytes = "untouched", error;
    EXPECT_FALSE(boardfiles::TextToBytes(c.kind, c.text, bytes, error)) << c.text;
    // The error is cut to the expected text's length, so the message must begin with exactly these
    // words but may go on after them.
    EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << c.text;
    EXPECT_TRUE(bytes == "untouched") << c.text;
  }
  // Names of a field's values are read in any case; an empty string table is a table of none.
  std::string bytes, error;
  ASSERT_TRUE(boardfiles::TextToBytes(FileKind::kConfig, "CommDriver = fossil\n", bytes, error)) << error;
  // The names stand for their place in the list none, FOSSIL, UART, counted from 0, so fossil is
  // stored as 1.
  EXPECT_EQ(static_cast<uint8_t>(bytes[offsetof(BbsConfig, CommDriver)]), 1u);  // FOSSIL
  ASSERT_TRUE(boardfiles::TextToBytes(FileKind::kStrings, "Entries = 0\n", bytes, error)) << error;
  // bytes still held the configuration record from the call above, so an empty result also shows
  // that the output is replaced and not added to.
  EXPECT_EQ(bytes, "");
}

// Any record prints and reads back byte for byte, reserved bytes and odd texts included.
TEST(BoardFiles, EveryKindRoundTripsByteForByte) {
  // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing trial
  // comes back on the next run.
  std::mt19937 random(12345);
  for (FileKind kind : {FileKind::kConfig, FileKind::kDoor, FileKind::kUsers, FileKind::kNode, FileKind::kStrings}) {
    const size_t size = boardfiles::RecordBytes(kind);
    // Only user files and string tables may hold several records. For the other kinds a second
    // record is refused, so more than one here would fail the conversion itself.
    const int records = (kind == FileKind::kUsers || kind == FileKind::kStrings) ? 3 : 1;
    for (int trial = 0; trial < 20; ++trial) {
      // A fresh record of zeros for each trial, so the stray bytes of one trial do not pile up in
      // the next.
      std::string bytes(size * static_cast<size_t>(records), '\0');
      // Start from what the text form writes for texts (zero after the length), then scatter
      // arbitrary bytes, some of them inside texts and numbers.
      for (int k = 0; k < 40; ++k) bytes[random() % bytes.size()] = static_cast<char>(random() % 256);
      std::string text, back, error;
      ASSERT_TRUE(boardfiles::BytesToText(kind, bytes, text, error)) << error;
      ASSERT_TRUE(boardfiles::TextToBytes(kind, text, back, error)) << error << "\n" << text;
      // Bytes after a text's length are the board's "undefined" bytes: the text form keeps them
      // through Raw lines as well, so the whole record must come back.
      ASSERT_EQ(back, bytes) << text;
    }
  }
}

TEST(BoardFiles, PrintsWhatASysopWantsToRead) {
  // The record starts as all zeros, so there are no stray bytes for print to report. That is what
  // the check for no Raw lines below relies on.
  NodeStatusRecord node{};
  node.NodeUserName = "Some Caller";
  node.NodeActivity = 17;
  node.NodeTimeLeft = 1800;
  std::string text = boardfiles::NodeText(node);
  EXPECT_NE(text.find("NodeUserName = Some Caller\n"), std::string::npos) << text;
  EXPECT_NE(text.find("NodeActivity = 17\n"), std::string::npos) << text;
  EXPECT_NE(text.find("NodeTimeLeft = 1800\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Raw["), std::string::npos) << text;

  std::string users;
  // One string takes both the text and the error, so the exact comparison below holds only if a
  // successful call leaves the text in it.
  ASSERT_TRUE(boardfiles::BytesToText(
      FileKind::kUsers,
      boardfiles::UsersBytes({boardfiles::MakeUser("Ann", 600, 300), boardfiles::MakeUser(" Bob ", 0, 0)}), users,
      users));
  // Spaces at the ends of a name are printed as {20} so that they survive being read back. A blank
  // line stands between two users but not after the last.
  EXPECT_EQ(WithoutComments(users),
            "[user]\nUserName = Ann\nChatTotal = 600\nChatRecord = 300\n\n"
            "[user]\nUserName = {20}Bob{20}\nChatTotal = 0\nChatRecord = 0\n");
}

TEST(BoardFiles, StringTablesHaveACompactForm) {
  const std::string text =
      "Entries = 200\n"
      "Entry[10] = @X0E\n"
      "Entry[71] = Press a key\n"
      "Entry[200] = last\n";
  std::string bytes, back, error;
  ASSERT_TRUE(boardfiles::TextToBytes(FileKind::kStrings, text, bytes, error)) << error;
  ASSERT_EQ(bytes.size(), 200u * 256u);
  // Entry k starts at (k - 1) * 256, so entry 71 is at 70 * 256 = 17920. Its first byte is the
  // length, 0B for the 11 characters of the text.
  EXPECT_EQ(bytes.substr(70 * 256, 12), std::string("\x0BPress a key"));
  EXPECT_EQ(bytes.substr(199 * 256, 5), std::string("\x04last"));
  ASSERT_TRUE(boardfiles::BytesToText(FileKind::kStrings, bytes, back, error)) << error;
  // Entries that were not given are empty and are left out of the printed text. The Entries line
  // is what preserves the table's length.
  EXPECT_EQ(WithoutComments(back), text);

  // An entry beyond Entries makes the table longer; Entry[0] does not exist.
  ASSERT_TRUE(boardfiles::TextToBytes(FileKind::kStrings, "Entries = 2\nEntry[5] = x\n", bytes, error));
  // Entry 5 wins over Entries = 2: the table gets 5 entries, 5 * 256 = 1280 bytes.
  EXPECT_EQ(bytes.size(), 5u * 256u);
  EXPECT_FALSE(boardfiles::TextToBytes(FileKind::kStrings, "Entry[0] = x\n", bytes, error));
}

TEST(BoardFiles, RefusesFilesThatAreNoWholeRecords) {
  std::string text, error;
  // One byte short of a record. The next size, 20000, is two whole configuration records and is
  // refused as well, since that file holds just one. 1500 bytes is one and a half users.
  EXPECT_FALSE(boardfiles::BytesToText(FileKind::kConfig, std::string(9999, '\0'), text, error));
  EXPECT_NE(error.find("9999"), std::string::npos);
  EXPECT_FALSE(boardfiles::BytesToText(FileKind::kConfig, std::string(20000, '\0'), text, error));
  EXPECT_FALSE(boardfiles::BytesToText(FileKind::kUsers, std::string(1500, '\0'), text, error));
  // An empty user file is valid: a list of no users. Its text is empty too, without even the field
  // descriptions.
  EXPECT_TRUE(boardfiles::BytesToText(FileKind::kUsers, std::string(), text, error));
  EXPECT_EQ(text, "");
}

TEST_F(BoardToolTest, WritesAndPrintsBoardFiles) {
  const std::string text =
      "[user]\nUserName = Ann\nChatTotal = 600\nChatRecord = 300\n\n"
      "[user]\nUserName = Bob\nChatTotal = 61\nChatRecord = 59\n";
  WriteFile("users.txt", text);
  // write takes the text first and the board file second, and the kind follows from the second
  // name. Two users of 1000 bytes each make the 2000 checked below.
  auto w = Tool({"write", HostPathOf("users.txt"), HostPathOf("users.dat")});
  ASSERT_EQ(w.exit_code, 0) << w.stderr_text;
  EXPECT_EQ(ReadFile("users.dat").size(), 2000u);
  auto p = Tool({"print", HostPathOf("users.dat")});
  ASSERT_EQ(p.exit_code, 0) << p.stderr_text;
  EXPECT_EQ(WithoutComments(p.stdout_text), text);

  // Any name with --as.
  WriteFile("node.txt", "NodeUserName = Ann\nNodeActivity = 17\n");
  // status.bin tells nothing about its kind, so both write and print need --as for it.
  w = Tool({"write", "--as", "node", HostPathOf("node.txt"), HostPathOf("status.bin")});
  ASSERT_EQ(w.exit_code, 0) << w.stderr_text;
  EXPECT_EQ(ReadFile("status.bin").size(), 106u);
  p = Tool({"print", "--as", "node", HostPathOf("status.bin")});
  ASSERT_EQ(p.exit_code, 0) << p.stderr_text;
  EXPECT_NE(p.stdout_text.find("NodeActivity = 17\n"), std::string::npos);
}

// Passwords stay off the sysop's screen (and out of pasted board listings) unless asked for:
// neither the field nor a Raw line gives them away.
TEST_F(BoardToolTest, PrintHidesPasswordsUnlessAskedFor) {
  WriteFile("config.txt", "BoardName = Yak\nSystemPassword1 = S3CRETWORD\nVipPassword = vip\n");
  ASSERT_EQ(Tool({"write", HostPathOf("config.txt"), HostPathOf("CONFIG.1")}).exit_code, 0);
  WriteFile("door.txt", "UserName = Ann\nPassword = hunter2\n");
  ASSERT_EQ(Tool({"write", HostPathOf("door.txt"), HostPathOf("VELDOOR.1")}).exit_code, 0);

  auto config = Tool({"print", HostPathOf("CONFIG.1")});
  ASSERT_EQ(config.exit_code, 0) << config.stderr_text;
  // Only the start of the password is searched for, so a print that shows part of it fails as
  // well.
  EXPECT_EQ(config.stdout_text.find("S3CRET"), std::string::npos) << config.stdout_text;
  // Bytes that no printed field accounts for normally appear as Raw lines, so hiding the field
  // alone would still spell the password out in hex.
  EXPECT_EQ(config.stdout_text.find("Raw["), std::string::npos) << config.stdout_text;
  // The note begins with #, so it is a comment and cannot be read back as the password's value.
  // The length is still told: S3CRETWORD has 10 characters.
  EXPECT_NE(config.stdout_text.find("# SystemPassword1 = (hidden, 10 characters"), std::string::npos)
      << config.stdout_text;
  auto door = Tool({"print", HostPathOf("VELDOOR.1")});
  ASSERT_EQ(door.exit_code, 0);
  // The door file's password goes by another field name and another record kind, so it is checked
  // on its own.
  EXPECT_EQ(door.stdout_text.find("hunter2"), std::string::npos) << door.stdout_text;

  auto shown = Tool({"print", "--show-passwords", HostPathOf("CONFIG.1")});
  ASSERT_EQ(shown.exit_code, 0) << shown.stderr_text;
  EXPECT_NE(shown.stdout_text.find("SystemPassword1 = S3CRETWORD\n"), std::string::npos) << shown.stdout_text;
  EXPECT_NE(shown.stdout_text.find("VipPassword = vip\n"), std::string::npos);
}

TEST_F(BoardToolTest, ReportsErrorsWithAnExitCode) {
  WriteFile("bad.txt", "BoardName = x\nBogus = 1\n");
  auto r = Tool({"write", HostPathOf("bad.txt"), HostPathOf("CONFIG.1")});
  // Exit code 1 stands for a file that cannot be read or converted, 2 for a command line the tool
  // cannot act on, as the cases below show.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.stderr_text.find("line 2: unknown field Bogus"), std::string::npos) << r.stderr_text;
  EXPECT_FALSE(Exists("CONFIG.1"));  // nothing half-written

  WriteFile("CONFIG.2", std::string(123, '\0'));
  r = Tool({"print", HostPathOf("CONFIG.2")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.stderr_text.find("123 bytes"), std::string::npos) << r.stderr_text;

  // This test writes no README, yet the answer is 2 and a hint at --as: the kind is settled from
  // the name before the file is opened.
  r = Tool({"print", HostPathOf("README")});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.stderr_text.find("--as"), std::string::npos);

  // Here the name gives the kind, so the tool gets as far as opening the file. The failure is then
  // 1, and the message names the file.
  r = Tool({"print", HostPathOf("missing/NODE.1")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.stderr_text.find("NODE.1"), std::string::npos);

  r = Tool({"frobnicate"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.stderr_text.find("usage"), std::string::npos);
}

// The demo board as make demo builds it: every text file of demo/ reads, and the door runs on
// the board and ends normally after a key.
TEST_F(BoardToolTest, TheDemoBoardBuildsAndTheDoorEndsNormally) {
  std::string binary = YAK_BINARY;
  std::string build_dir = binary.substr(0, binary.find_last_of('/'));
  std::string demo_board = HostPathOf("demo");
  // The door's whole keyboard input is this one space. The file becomes the script's standard
  // input, and DOOR_KEYBOARD = fd:0 has the door read its keys from there.
  WriteFile("keys.txt", " ");
  int keys = open(HostPathOf("keys.txt").c_str(), O_RDONLY);
  auto r = yaktest::RunBinary(
      "/bin/bash", {std::string(SOURCE_DIR) + "/demo/run-demo", build_dir},
      {{"DEMO_BOARD", demo_board}, {"DOOR_SCREEN", "dump:" + HostPathOf("screen.txt")}, {"DOOR_KEYBOARD", "fd:0"}}, 120,
      keys);
  // Closed only after the run, because the script reads its keys through this descriptor.
  close(keys);
  EXPECT_EQ(r.exit_code, 0) << r.stdout_text << r.stderr_text;
  // The dump is read once the script has returned, so it holds what the door wrote by its end.
  std::string screen = ReadFile("screen.txt");
  EXPECT_NE(screen.find("cHAT tOTAL"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Zymrak"), std::string::npos) << screen;
  // The board's binary files print back as text.
  for (const char* file : {"CONFIG.1", "VELDOOR.1", "users.dat", "TEXT/STRS1.1"}) {
    // No --as is given, so the board's own file names must be enough to tell the kind, also for
    // the string table in its subdirectory.
    auto p = Tool({"print", demo_board + "/" + file});
    EXPECT_EQ(p.exit_code, 0) << file << p.stderr_text;
  }
  auto users = Tool({"print", demo_board + "/users.dat"});
  // Users are counted by their section headings. Each search starts one character past the last
  // match, so the same heading is not found again.
  size_t count = 0;
  for (size_t at = users.stdout_text.find("[user]"); at != std::string::npos;
       at = users.stdout_text.find("[user]", at + 1))
    ++count;
  EXPECT_EQ(count, 40u);
}

}  // namespace
