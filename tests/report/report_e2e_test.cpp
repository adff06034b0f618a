// The built yakrank on a board directory with its caller on a real TCP socket: the caller's
// terminal (libvterm) and the local screen dump show the same league; a key ends the door with
// exit code 0.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "support/door_process.h"
#include "support/host_text.h"
#include "support/loopback_socket.h"
#include "support/test_machine.h"
#include "support/vt_screen.h"

namespace {

using yaktest::ConnectTo;
using yaktest::FreePort;
using yaktest::ReadUntil;
using yaktest::WaitExit;

using yaktest::Lines;
using yaktest::TrimRight;

class ReportEndToEndTest : public yaktest::DoorTest {
 protected:
  // Runs the built door on the board with its caller on a TCP socket until the report waits,
  // answers with a key and waits for the end; returns what the caller received.
  std::string RunReport(int& exit_code) {
    const int port = FreePort();
    const std::string screen_file = HostPathOf("screen.txt");
    yaktest::ChildProcess pid = yaktest::ForkChild([&] {
      const int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      if (chdir(board_dir.c_str()) != 0) _exit(126);  // YAKRANK.INI is looked for here
      setenv("VELTOR", "C:\\", 1);
      setenv("DOOR_DRIVES", ("C=" + board_dir).c_str(), 1);
      setenv("DOOR_COM1", ("tcp-listen:127.0.0.1:" + std::to_string(port)).c_str(), 1);
      setenv("DOOR_SCREEN", ("dump:" + screen_file).c_str(), 1);
      setenv("DOOR_KEYBOARD", "none", 1);
      setenv("DOOR_CLOCK", machine.clock_start.c_str(), 1);  // the caller's hour began then
      execl(YAK_BINARY, YAK_BINARY, "1", static_cast<char*>(nullptr));
      return 127;
    });
    EXPECT_TRUE(pid.started());
    const int caller = ConnectTo(port);
    EXPECT_GE(caller, 0);
    // The footer's rule ends with the colour code that follows it; then the door waits.
    std::string received = ReadUntil(caller, std::string(80, '-') + "\x1b[0;34;40m");
    received += ReadUntil(caller, "", 500);
    EXPECT_EQ(write(caller, "x", 1), 1);
    received += ReadUntil(caller, "", 2000);
    close(caller);
    exit_code = WaitExit(pid);
    return received;
  }
};

TEST_F(ReportEndToEndTest, CallerOnASocketSeesTheLeagueAndAKeyEndsTheDoor) {
  WriteUsers({{"Ada Lovelace", 6000 * 60, 125 * 60}, {"Alan Turing", 59 * 60, 60 * 60}, {"Quiet", 59, 59}});
  UseRemoteCaller();
  config.DataBits = 8;
  config.Parity = 'N';
  config.StopBits = 1;
  WriteBoard();
  int code = -1;
  const std::string received = RunReport(code);
  EXPECT_EQ(code, 0);

  yaktest::VtScreen vt;
  vt.Feed(received);
  EXPECT_EQ(TrimRight(vt.Row(4)), " 1 Ada Lovelace                2h 05min  1 Ada Lovelace              100h 00min");
  EXPECT_EQ(TrimRight(vt.Row(5)), " 2 Alan Turing                 1h 00min  2 Alan Turing                    59min");
  EXPECT_EQ(TrimRight(vt.Row(6)), " 3       00min  3       00min");
  EXPECT_EQ(vt.Row(15).substr(0, 39), " yAKRANK  .:[tHE bOARD'S cHAT lEAGUE]:.");
  EXPECT_EQ(TrimRight(vt.Row(15).substr(39)), "                 gRAND tOTAL: 100h 59min");
  EXPECT_EQ(vt.Cell(4, 4).PcAttr(), 0x07);  // the name colour
  EXPECT_EQ(vt.Cell(2, 4).PcAttr(), 0x06);  // the place number colour

  // The local screen shows the same rows below the two status rows.
  std::vector<std::string> local = Lines(ReadFile("screen.txt"));
  ASSERT_GE(local.size(), 18u);
  for (int row = 1; row <= 16; ++row)
    EXPECT_EQ(TrimRight(local[static_cast<size_t>(row + 1)]), TrimRight(vt.Row(row))) << "row " << row;
}

// A board's grand total of more than 1000 hours, a board whose line flags set a mode of 25
// rows on a screen of 50, the capture on: both screens stay alike, the status line stays on
// top, and the capture holds the whole rules.
TEST_F(ReportEndToEndTest, HugeTotalsAndAnotherLineModeKeepBothScreensAlike) {
  WriteUsers({{"Ada Lovelace", 70000 * 60, 125 * 60}, {"Alan Turing", 59 * 60, 60 * 60}});
  UseRemoteCaller();
  config.DataBits = 8;
  config.Parity = 'N';
  config.StopBits = 1;
  config.Lines25 = 0;
  config.Lines43 = 1;
  door.CaptureOn = 1;
  WriteBoard();
  int code = -1;
  const std::string received = RunReport(code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(received.find("\x1b[0C"), std::string::npos);

  yaktest::VtScreen vt;
  vt.Feed(received);
  EXPECT_EQ(vt.Row(1), std::string(80, '-'));
  EXPECT_EQ(TrimRight(vt.Row(4)), " 1 Ada Lovelace                2h 05min  1 Ada Lovelace             1166h 40min");
  EXPECT_EQ(TrimRight(vt.Row(15).substr(39)), "                 gRAND tOTAL:1167h 39min");
  std::vector<std::string> local = Lines(ReadFile("screen.txt"));
  ASSERT_GE(local.size(), 18u);
  EXPECT_EQ(local[0].substr(0, 6), " User:");
  EXPECT_EQ(local[1].substr(0, 10), " Location:");
  for (int row = 1; row <= 16; ++row)
    EXPECT_EQ(TrimRight(local[static_cast<size_t>(row + 1)]), TrimRight(vt.Row(row))) << "row " << row;

  const std::string capture = ReadFile("VELCAP.1");
  EXPECT_NE(capture.find("\x1b[2J" + std::string(80, '-') + " # hANDLE"), std::string::npos) << capture;
}

// A user file one byte short of whole records (cut off while the board wrote it): its last
// record cannot be read, so the door ends through the run-time error exit with the disk read
// error, naming the file, instead of ranking a record that is not there and ending as if all
// went well. A small file is read in one block, a large one in several.
TEST_F(ReportEndToEndTest, AUserFileOneByteShortOfWholeRecordsEndsWithTheDiskReadError) {
  WriteBoard();
  for (const size_t users : {3u, 2500u}) {
    std::vector<yaktest::UserSpec> specs;
    for (size_t i = 0; i < users; ++i) specs.push_back({"User " + std::to_string(i), 600, 300});
    WriteUsers(specs);
    const std::string whole = ReadFile("users.dat");
    ASSERT_EQ(whole.size(), users * 1000);
    WriteFile("users.dat", whole.substr(0, whole.size() - 1));
    std::remove(HostPathOf("screen.txt").c_str());
    // A key waits for the report's prompt, should the door get that far.
    int key[2];
    ASSERT_EQ(pipe(key), 0);
    ASSERT_EQ(write(key[1], " ", 1), 1);
    close(key[1]);
    const yaktest::ChildResult r = yaktest::RunBinary(YAK_BINARY, {"1"},
                                                      {{"VELTOR", "C:\\"},
                                                       {"DOOR_DRIVES", "C=" + board_dir},
                                                       {"DOOR_CLOCK", machine.clock_start},
                                                       {"DOOR_SCREEN", "dump:" + HostPathOf("screen.txt")},
                                                       {"DOOR_KEYBOARD", "fd:0"}},
                                                      30, key[0]);
    close(key[0]);
    EXPECT_EQ(r.exit_code, 100) << users << " users\n" << r.stderr_text;
    const std::string screen = ReadFile("screen.txt");
    EXPECT_NE(screen.find("Runtime error 100: Disk read error ("), std::string::npos) << users << "\n" << screen;
    EXPECT_NE(screen.find("users.dat)"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("gRAND tOTAL"), std::string::npos) << "no league from a damaged file\n" << screen;
  }
}

}  // namespace
