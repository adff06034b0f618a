// Start-up, the normal end and CloseDoor on a real temporary board.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <string>
#include <vector>

#include "bbs/door.h"
#include "bbs/string_base.h"
#include "boardtool/board_files.h"
#include "door/startup.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/testing.h"
#include "support/test_machine.h"

namespace {

using platform::testing::ScreenRow;

const std::string kBanner = "vELTOR BBS System v1.0 By ZYMRAK vELTOR DEVELOPMENT TEAM";
const std::string kRule(76, '\xC4');

std::string Row(int row) {
  std::string r = ScreenRow(row);
  while (!r.empty() && r.back() == ' ') r.pop_back();
  return r;
}

// The screen's rows from the first one, without trailing spaces, up to the last non-empty row.
std::vector<std::string> ScreenLines() {
  std::vector<std::string> rows;
  for (int r = 1; r <= platform::ScreenRows(); ++r) rows.push_back(Row(r));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

std::string ScreenText() {
  std::string all;
  for (const std::string& r : ScreenLines()) all += r + "\n";
  return all;
}

class StartUpTest : public yaktest::DoorTest {
 protected:
  // The normal end, then the screen as a fresh program finds it, for the next start-up.
  void EndRun() {
    DoorShutdown();
    platform::TextMode(platform::kModeColour);
  }
  // A remote caller on the line a refusal case names, the board written and the screen cleared
  // for the start-up.
  void WireCase(uint8_t comm_driver, uint8_t com_port, uint8_t custom_irq, const char* custom_base, uint8_t local_mode,
                int32_t rate) {
    UseRemoteCaller();
    config.CommDriver = comm_driver;
    config.ComPort = com_port;
    config.CustomIrq = custom_irq;
    config.CustomBaseText = custom_base;
    if (rate != 0) config.BaudRate = rate;
    door.LocalMode = local_mode;
    WriteBoard();
    platform::TextMode(platform::kModeColour);
  }
};

TEST_F(StartUpTest, WithoutVeltorItRefusesWhateverTheCommandLine) {
  WriteBoard();
  unsetenv("VELTOR");
  for (const std::vector<std::string>& params : {std::vector<std::string>{"1"}, {}, {"999", "QUICK"}}) {
    EXPECT_EQ(StartDoor(params), 1);
    EXPECT_EQ(ScreenLines(),
              (std::vector<std::string>{kBanner, kRule, "\xFE Set enviromentstring (e.g. SET VELTOR=C:\\VELTOR)"}));
  }
}

TEST_F(StartUpTest, RefusesANodeNumberOutsideOneTo225) {
  WriteBoard();
  for (const char* node : {"0", "226", "300", "abc", "", "-1", "1x", "65537"}) {
    EXPECT_EQ(StartDoor({node}), 1) << node;
    EXPECT_EQ(ScreenLines(),
              (std::vector<std::string>{kBanner, kRule, "\xFE Nodenumber expected on Commandline [1-225]"}))
        << node;
  }
  EXPECT_EQ(StartDoor(std::vector<std::string>{}), 1);
  EXPECT_EQ(Row(3), "\xFE Nodenumber expected on Commandline [1-225]");
}

TEST_F(StartUpTest, AcceptsTheFirstAndTheLastNode) {
  for (int node : {1, 225}) {
    door.NodeNumber = static_cast<uint8_t>(node);
    WriteBoard(node);
    ASSERT_EQ(StartDoor({std::to_string(node)}), -1) << ScreenText();
    EXPECT_EQ(CommandNode, node);
    EndRun();
  }
}

TEST_F(StartUpTest, NamesTheMissingConfigurationWithOneBackslash) {
  WriteBoard();
  for (const char* veltor : {"C:\\", "C:", "C:\\\\"}) {
    setenv("VELTOR", veltor, 1);
    EXPECT_EQ(StartDoor({"7"}), 1) << veltor;
    EXPECT_EQ(ScreenLines(), (std::vector<std::string>{kBanner, kRule, "\xFE C:\\CONFIG.7 does not exist!"})) << veltor;
  }
}

TEST_F(StartUpTest, ChecksTheNodeAsTypedButLoadsItsPlainNumber) {
  config.BoardName = "typed";
  WriteBoard(3);
  WriteFile("CONFIG.03", boardfiles::RecordBytesOf(config));
  config.BoardName = "plain";
  WriteFile("CONFIG.3", boardfiles::RecordBytesOf(config));
  ASSERT_EQ(StartDoor({"03"}), -1) << ScreenText();
  EXPECT_EQ(CommandNode, 3);
  EXPECT_EQ(Config.BoardName.Get(), PString("plain"));
  EXPECT_EQ(DoorRec.UserName.Get(), PString("Test Caller"));
  EndRun();

  // Only the plain name exists: the check of the typed name refuses.
  EXPECT_EQ(StartDoor({"003"}), 1);
  EXPECT_EQ(Row(3), "\xFE C:\\CONFIG.003 does not exist!");
}

TEST_F(StartUpTest, QuickInAnyCaseSkipsTheStringTable) {
  WriteBoard();
  std::vector<std::string> entries(200);
  for (int k = 0; k < 200; ++k) entries[static_cast<size_t>(k)] = "text " + std::to_string(k + 1);
  WriteFile("STRS1.1", boardfiles::StringsBytes(entries));
  struct Case {
    std::vector<std::string> params;
    bool quick;
  } cases[] = {
      {{"1", "QUICK"}, true},    {{"1", "quick"}, true}, {{"1", "Quick"}, true},
      {{"1", "QUICKER"}, false}, {{"1"}, false},         {{"1", "QUIC"}, false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(StartDoor(c.params), -1) << ScreenText();
    EXPECT_EQ(QuickStart, c.quick) << c.params.back();
    EXPECT_EQ(StringBaseText(71), c.quick ? PString() : PString("text 71")) << c.params.back();
    EndRun();
  }
}

TEST_F(StartUpTest, GivesTheDoorStateItsStartValues) {
  door.TimeLeft = 1234;
  door.LocalMode = 0;
  WriteBoard();
  ASSERT_EQ(StartDoor(), -1) << ScreenText();
  const DoorState& s = State();
  EXPECT_EQ(s.TimeAllowed, 1234);
  EXPECT_EQ(s.LastKeyTime.Get(), PString("10:00:00"));
  EXPECT_EQ(s.ScreenRows, 25);
  EXPECT_EQ(s.Event.EventTime.Get(), PString("00:00"));
  EXPECT_EQ(s.Event.EventFlags, 1);
  EXPECT_EQ(s.LastEvent.EventTime.Get(), PString("xx:xx"));
  EXPECT_EQ(s.LineCount, 1);
  EXPECT_EQ(s.StatusPage, 1);
  EXPECT_EQ(s.CarrierWatch, 1);
  EXPECT_EQ(s.TimeLimitOn, 1);
  EXPECT_EQ(s.PauseEnabled, 0);
  // A local node (rate 0) makes the call local whatever the drop record says.
  EXPECT_EQ(DoorRec.LocalMode, 1);
  ASSERT_NE(DoorBlockPtr, nullptr);
  EXPECT_EQ(DoorBlockPtr->State, &State());
  EXPECT_EQ(DoorBlockPtr->McTextList, nullptr);
  for (uint8_t* block :
       {DoorBlockPtr->StringsA, DoorBlockPtr->StringsB, DoorBlockPtr->StringsC, DoorBlockPtr->StringsD})
    EXPECT_NE(block, nullptr);
  // The door's window lies below the status line's two rows and above the last two.
  EXPECT_EQ(platform::WindMinY(), 3);
  EXPECT_EQ(platform::WindMaxY(), 23);
  EXPECT_EQ(platform::WindMinX(), 1);
  EXPECT_EQ(platform::WindMaxX(), 80);
  EndRun();
}

TEST_F(StartUpTest, ARemoteNodeKeepsTheDropRecordsLocalFlag) {
  UseRemoteCaller();
  for (uint8_t local : {0, 1}) {
    door.LocalMode = local;
    WriteBoard();
    ASSERT_EQ(StartDoor(), -1) << ScreenText();
    EXPECT_EQ(DoorRec.LocalMode, local);
    EndRun();
  }
}

TEST_F(StartUpTest, FiftyRowsFallBackToTwentyFiveOnAShortScreen) {
  config.Lines25 = 0;
  config.Lines50 = 1;
  WriteBoard();
  platform::TextMode(platform::kModeColour);
  ASSERT_EQ(StartDoor(), -1) << ScreenText();
  EXPECT_EQ(State().ScreenRows, 25);
  EXPECT_EQ(Config.Lines25, 1);
  EXPECT_EQ(Config.Lines50, 0);
  EndRun();

  // On a screen of 50 rows the setting stands and the window reaches row 48.
  platform::TextMode(platform::kModeColour + platform::kModeFont8x8);
  ASSERT_EQ(StartDoor(), -1) << ScreenText();
  EXPECT_EQ(State().ScreenRows, 50);
  EXPECT_EQ(Config.Lines50, 1);
  EXPECT_EQ(platform::WindMaxY(), 48);
  EndRun();
}

// The cursor keeps its place on the screen when the window moves below the status line; a place
// that the window cannot hold leaves the cursor where the status line put it back.
TEST_F(StartUpTest, TheCursorKeepsItsPlaceOnTheScreen) {
  struct Case {
    int x, y;            // screen position before start-up
    int want_x, want_y;  // screen position after it
  } cases[] = {
      {10, 12, 10, 12}, {1, 3, 1, 3},
      {5, 23, 5, 23},   {7, 1, 7, 3},   // the status line put it back at row 1 of its window (screen row 3)
      {7, 2, 7, 4},     {9, 24, 1, 3},  // beyond both windows: the window's top left
  };
  WriteBoard();
  for (const Case& c : cases) {
    platform::TextMode(platform::kModeColour);
    platform::GotoXY(c.x, c.y);
    ASSERT_EQ(StartDoor(), -1) << ScreenText();
    EXPECT_EQ(platform::testing::CursorX(), c.want_x) << c.x << "," << c.y;
    EXPECT_EQ(platform::testing::CursorY(), c.want_y) << c.x << "," << c.y;
    EndRun();
  }
}

TEST_F(StartUpTest, ANormalEndFreesEveryBlock) {
  WriteBoard();
  const long before = platform::MemAvail();
  ASSERT_EQ(StartDoor(), -1) << ScreenText();
  EXPECT_LT(platform::MemAvail(), before - 50000);
  EndRun();
  EXPECT_EQ(platform::MemAvail(), before);
  EXPECT_EQ(DoorBlockPtr, nullptr);
}

TEST_F(StartUpTest, AShortRecordFileEndsThroughTheRunTimeError) {
  WriteFile("CONFIG.1", std::string(100, '\0'));
  EXPECT_EQ(StartDoor(), 100);
  EXPECT_NE(ScreenText().find("CONFIG.1"), std::string::npos) << ScreenText();

  WriteBoard();
  WriteFile("VELDOOR.1", std::string(1452, '\0'));
  EXPECT_EQ(StartDoor(), 100);
  EXPECT_NE(ScreenText().find("VELDOOR.1"), std::string::npos) << ScreenText();
}

TEST_F(StartUpTest, CaptureCreatesOrAppendsTheCaptureFile) {
  door.CaptureOn = 1;
  WriteBoard();
  ASSERT_FALSE(Exists("VELCAP.1"));
  ASSERT_EQ(StartDoor(), -1) << ScreenText();
  EXPECT_TRUE(Exists("VELCAP.1"));
  // Every later record file is opened shared, the user file included.
  EXPECT_EQ(platform::FileMode(), platform::kFileModeShared);
  EndRun();

  WriteFile("VELCAP.1", "earlier call\r\n");
  ASSERT_EQ(StartDoor(), -1) << ScreenText();
  EXPECT_EQ(CaptureFile.WriteLn(PString("this call")), 0);
  EndRun();
  EXPECT_EQ(ReadFile("VELCAP.1"), "earlier call\r\nthis call\r\n");
}

TEST_F(StartUpTest, CaptureIntoAMissingLogDirectoryIsARunTimeError) {
  door.CaptureOn = 1;
  config.LogDir = "C:\\NOLOGS";
  WriteBoard();
  EXPECT_EQ(StartDoor(), 3);
  EXPECT_NE(ScreenText().find("VELCAP.1"), std::string::npos) << ScreenText();
}

class CloseDoorTest : public yaktest::DoorTest {
 protected:
  // Starts the door, then closes it; returns the exit code.
  int Close(uint8_t code, const std::string& reason, bool hang_up) {
    WriteBoard();
    return RunDoor([&] { CloseDoor(code, PString(reason), hang_up); });
  }
  std::vector<std::string> Closing(const std::vector<std::string>& tail) {
    std::vector<std::string> lines{kBanner, kRule, "\xFE Closing Comport."};
    lines.insert(lines.end(), tail.begin(), tail.end());
    return lines;
  }
};

TEST_F(CloseDoorTest, ShowsTheBannerTheReasonAndTheCodeLine) {
  struct Case {
    uint8_t code;
    const char* reason;
    int exit_code;
    std::vector<std::string> tail;
  } cases[] = {
      {0, "Lost carrier", 0, {"\xFE Lost carrier"}},
      {27, "User timeout", 0, {"\xFE User timeout"}},
      {100, "Sysop exit.", 100, {"\xFE Sysop exit.", "\xFE BBS closed with error: 100"}},
      {99, "", 99, {"\xFE BBS closed with error: 99"}},
      {2, "", 2, {"\xFE BBS closed with error: (2) file not found."}},
      {3, "x", 3, {"\xFE x", "\xFE BBS closed with error: (3) path not found."}},
      {5, "", 5, {"\xFE BBS closed with error: (5) access denied."}},
      {11, "", 11, {"\xFE Stringtable STRSx.x invalid!"}},
      {12, "", 12, {"\xFE Use CONV.EXE to convert STR.TXT to STRSx.x !"}},
      {13, "", 13, {"\xFE Error creating directory!"}},
      {42, "", 42, {"\xFE BBS closed with error: 42"}},
      {0, "", 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Close(c.code, c.reason, true), c.exit_code) << int(c.code);
    EXPECT_EQ(ScreenLines(), Closing(c.tail)) << int(c.code);
    // The close switched to 80x25 colour text, whatever the door's window was.
    EXPECT_EQ(platform::LastMode(), platform::kModeColour);
    EXPECT_EQ(platform::WindMinY(), 1);
  }
}

TEST_F(CloseDoorTest, ReleasesEverythingFromAnyState) {
  WriteBoard();
  door.CaptureOn = 1;
  WriteBoard();
  const long before = platform::MemAvail();
  int code = RunDoor([&] {
    // As during the sysop's local file view: the screen copy is allocated.
    ScreenCopy = static_cast<uint8_t*>(platform::GetMem(10002));
    CaptureFile.WriteLn(PString("captured line"));
    CloseDoor(0, PString("Sysop hangup."), true);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(platform::MemAvail(), before);
  EXPECT_EQ(ScreenCopy, nullptr);
  EXPECT_FALSE(CaptureFile.IsOpen());
  EXPECT_EQ(ReadFile("VELCAP.1"), "captured line\r\n");
}

// A capture file that cannot take its last bytes (a full disk) does not stop the orderly close:
// the closing lines appear and the exit code is the close's own.
// The disk is full for a child process whose file-size limit is the capture file's size (with
// SIGXFSZ ignored, a write past it fails); the child reports what it saw in its exit code.
TEST_F(CloseDoorTest, ACaptureFileThatFailsToCloseStillEndsInOrder) {
  door.CaptureOn = 1;
  WriteBoard();
  WriteFile("VELCAP.1", "earlier call\r\n");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlim_t full = ReadFile("VELCAP.1").size();
    rlimit limit{full, full};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
    int code = RunDoor([&] {
      CaptureFile.Write(PString("a line the disk has no room for"));
      CloseDoor(0, PString("Sysop hangup."), true);
    });
    if (code != 0) _exit(11);
    if (ScreenLines() != Closing({"\xFE Sysop hangup."})) _exit(12);
    if (CaptureFile.IsOpen()) _exit(13);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 no limit, 11 exit code, 12 closing lines, 13 capture left open";
  EXPECT_EQ(ReadFile("VELCAP.1"), "earlier call\r\n");  // and nothing torn was left in it
}

TEST_F(CloseDoorTest, WritesTheNodeStatusRecord) {
  door.TimeLeft = 777;
  EXPECT_EQ(Close(0, "User timeout", true), 0);
  std::string bytes = ReadFile("NODE.1");
  ASSERT_EQ(bytes.size(), sizeof(NodeStatusRecord));
  NodeStatusRecord node{};
  std::memcpy(&node, bytes.data(), sizeof node);
  EXPECT_EQ(node.NodeActivity, 0);
  EXPECT_EQ(node.NodeUserName.Get(), PString("Test Caller"));
  EXPECT_EQ(node.NodeText.Get(), PString());
}

class RemoteCloseTest : public CloseDoorTest {
 protected:
  void SetUp() override {
    CloseDoorTest::SetUp();
    UseRemoteCaller();
    config.PreHangupString = "ATZ";
    config.EventModemString = "ATH1";
  }
};

// How the close treats a caller's line: a hang-up sends the pre-hangup text and drops the line,
// the sysop's exit leaves the caller on line for the board; only a reason shows, no code line.
TEST_F(RemoteCloseTest, HangsUpAfterThePreHangupText) {
  EXPECT_EQ(Close(0, "Lost carrier", true), 0);
  EXPECT_NE(platform::testing::CallerReceived(1).find("ATZ\r\r"), std::string::npos);
  EXPECT_GE(platform::testing::CallerHangUps(1), 1);
  EXPECT_EQ(ScreenLines(), Closing({"\xFE Lost carrier"}));
}

TEST_F(RemoteCloseTest, SysopExitKeepsTheLineAndWritesNoCodeLine) {
  EXPECT_EQ(Close(100, "Sysop exit.", false), 100);
  EXPECT_EQ(platform::testing::CallerReceived(1).find("ATZ"), std::string::npos);
  EXPECT_EQ(platform::testing::CallerHangUps(1), 0);
  EXPECT_EQ(ScreenLines(), Closing({"\xFE Sysop exit."}));
}

TEST_F(RemoteCloseTest, OffHookCloseHangsUpAndWritesNoCodeLine) {
  EXPECT_EQ(Close(99, "", false), 99);
  const std::string got = platform::testing::CallerReceived(1);
  EXPECT_EQ(got.find("ATZ\r\r"), 0u) << got;
  EXPECT_GE(platform::testing::CallerHangUps(1), 1);
  EXPECT_EQ(ScreenLines(), Closing({}));
}

TEST_F(RemoteCloseTest, OffHookCloseSendsTheModemStringOnTheLineItKeeps) {
  WriteBoard();
  int code = RunDoor([&] {
    State().NoHangup = 1;
    CloseDoor(99, PString(), false);
  });
  EXPECT_EQ(code, 99);
  EXPECT_EQ(platform::testing::CallerHangUps(1), 0);
  EXPECT_EQ(platform::testing::CallerReceived(1), "ATH1\r");
  EXPECT_EQ(ScreenLines(), Closing({}));
}

TEST_F(RemoteCloseTest, NoHangupKeepsTheLine) {
  WriteBoard();
  int code = RunDoor([&] {
    State().NoHangup = 1;
    CloseDoor(0, PString("Lost carrier"), true);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(platform::testing::CallerHangUps(1), 0);
}

TEST_F(RemoteCloseTest, LogsTheReasonWhenEnabled) {
  WriteBoard();
  int code = RunDoor([&] {
    State().LockoutAndLogEnabled = 1;
    CloseDoor(0, PString("User lockout."), true);
  });
  EXPECT_EQ(code, 0);
  EXPECT_NE(ReadFile("LOG1.TXT").find("  BBS Closed (User lockout.)\r\n"), std::string::npos) << ReadFile("LOG1.TXT");
}

}  // namespace

namespace {

// What the board's script or the sysop needs to fix is named on the screen, before the port is
// touched: the drive map, the FOSSIL driver, the line wired to the node's port.
class StartUpSettingsTest : public StartUpTest {};

TEST_F(StartUpSettingsTest, AConfigurationOnAnUnmappedDriveNamesTheDriveMap) {
  WriteBoard();
  setenv("VELTOR", "Q:\\BBS", 1);
  EXPECT_EQ(StartDoor({"1"}), 1);
  EXPECT_EQ(ScreenLines(),
            (std::vector<std::string>{kBanner, kRule, "\xFE Q:\\BBS\\CONFIG.1 does not exist!",
                                      "\xFE Drive Q: is not mapped: set DOOR_DRIVES, e.g. DOOR_DRIVES=Q=/srv/bbs"}));
  // Control bytes from outside are shown as '?', not acted on by the console.
  setenv("VELTOR", "C:\\A\r\nB\a", 1);
  EXPECT_EQ(StartDoor({"1"}), 1);
  EXPECT_EQ(ScreenLines(), (std::vector<std::string>{kBanner, kRule, "\xFE C:\\A??B?\\CONFIG.1 does not exist!"}));
}

TEST_F(StartUpSettingsTest, ARemoteNodeNeedsItsDriverAndALineOnItsPort) {
  // The test machine has a caller wired to COM1 at its usual base, and no FOSSIL driver.
  const std::string errors = "\xFE BBS closed with errors.";
  const std::vector<std::string> no_fossil = {errors, "\xFE Fossil driver is not loaded.",
                                              "\xFE CommDriver 1 uses a FOSSIL driver: set DOOR_FOSSIL=1 to load one."};
  struct Case {
    const char* what;
    uint8_t comm_driver, com_port, custom_irq, local_mode;
    const char* custom_base;
    std::vector<std::string> lines;  // empty: the start-up goes through
  } cases[] = {
      {"UART on the wired COM1", 2, 1, 0, 0, "", {}},
      {"UART on COM2",
       2,
       2,
       0,
       0,
       "",
       {errors, "\xFE No line is wired to COM2 (BaudRate 38400, a remote node).",
        "\xFE Set DOOR_COM2, e.g. DOOR_COM2=telnet-listen:0.0.0.0:2323,auto."}},
      {"a local logon on COM2", 2, 2, 0, 1, "", {}},
      {"FOSSIL without a driver", 1, 1, 0, 0, "", no_fossil},
      {"FOSSIL without a driver, local logon", 1, 2, 0, 1, "", no_fossil},
      {"a custom port at COM1's base", 2, 1, 4, 0, "1016", {}},
      {"a custom port nobody wired",
       2,
       1,
       5,
       0,
       "672",
       {errors, "\xFE No line is wired to the port at 2A0h, IRQ 5.",
        "\xFE Set DOOR_COMn=...,base=2A0,irq=5 for the COM port of that line."}},
  };
  for (const Case& c : cases) {
    WireCase(c.comm_driver, c.com_port, c.custom_irq, c.custom_base, c.local_mode, 0);
    const int code = StartDoor();
    if (c.lines.empty()) {
      EXPECT_EQ(code, -1) << c.what << "\n" << ScreenText();
      EndRun();
      continue;
    }
    EXPECT_EQ(code, 1) << c.what;
    std::vector<std::string> expected{kBanner, kRule};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(ScreenLines(), expected) << c.what;
  }
}

// The drivers' own refusals, after the node's settings: a FOSSIL driver that does not answer for
// the node's port, and a port, IRQ or rate that the UART driver cannot serve.
class StartUpDriverTest : public StartUpTest {
 protected:
  void SetUp() override {
    machine.fossil = true;
    StartUpTest::SetUp();
  }
};

TEST_F(StartUpDriverTest, ADriverThatCannotServeTheLineRefusesTheCall) {
  struct Case {
    const char* what;
    uint8_t comm_driver, com_port, custom_irq, local_mode;
    const char* custom_base;
    int32_t rate;
    const char* line;
  } cases[] = {
      {"FOSSIL on the unwired COM2, local logon", 1, 2, 0, 1, "", 38400, "\xFE Fossil driver is not loaded."},
      {"UART on COM9", 2, 9, 0, 0, "", 38400, "\xFE COM port 9 is not supported (ports 1 to 8)."},
      {"UART with IRQ 9 at COM1's base", 2, 1, 9, 0, "1016", 38400, "\xFE IRQ 9 is not supported (IRQ 1 to 7)."},
      {"UART at 230400", 2, 1, 0, 0, "", 230400, "\xFE Baud rate 230400 is not supported (2 to 115200)."},
  };
  for (const Case& c : cases) {
    WireCase(c.comm_driver, c.com_port, c.custom_irq, c.custom_base, c.local_mode, c.rate);
    EXPECT_EQ(StartDoor(), 1) << c.what;
    EXPECT_EQ(ScreenLines(), (std::vector<std::string>{kBanner, kRule, "\xFE BBS closed with errors.", c.line}))
        << c.what;
  }
}

}  // namespace
