// boardtool's sysop commands on the built programs: a new board that the door runs on with a
// telnet caller, a fresh drop record for a test call, the league as the door shows it, the
// field descriptions and names, help and version.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "boardtool/board_files.h"
#include "support/door_process.h"
#include "support/loopback_socket.h"
#include "support/test_machine.h"

namespace {

// Runs boardtool and the door as separate processes that meet only through files, environment
// variables and sockets. The helpers return exit codes and output without judging them, so tests
// can expect refusals as well.
class BoardCommandsTest : public yaktest::DoorTest {
 protected:
  // Extra variables go through env; a test passes DOOR_CLOCK here when the tool must share the
  // door's idea of the present.
  yaktest::ChildResult Tool(const std::vector<std::string>& args,
                            const std::vector<std::pair<std::string, std::string>>& env = {}) {
    return yaktest::RunBinary(BOARDTOOL_BINARY, args, env, 30);
  }

  // Cuts hh:mm:ss out of the start stamp: eight characters after a ten-character date and one
  // separator. This is the form that TimeOn takes.
  std::string ClockTime() const { return machine.clock_start.substr(11, 8); }

  // The door on a local node of the board in dir, with one key waiting, the local screen
  // dumped to screen.txt; returns the exit code.
  int RunLocalDoor(const std::string& dir, const std::string& node, bool with_clock = true) {
    WriteFile("key.txt", " ");
    // Opened here and handed to the child as its standard input, which DOOR_KEYBOARD=fd:0 then
    // names as the keyboard.
    const int key = open(HostPathOf("key.txt").c_str(), O_RDONLY);
    // DOOR_DRIVES maps drive C: to the host directory, so VELTOR, given as C:\, is the root of
    // that board.
    std::vector<std::pair<std::string, std::string>> env = {{"VELTOR", "C:\\"},
                                                            {"DOOR_DRIVES", "C=" + dir},
                                                            {"DOOR_SCREEN", "dump:" + HostPathOf("screen.txt")},
                                                            {"DOOR_KEYBOARD", "fd:0"}};
    if (with_clock) env.push_back({"DOOR_CLOCK", machine.clock_start});
    auto r = yaktest::RunBinary(YAK_BINARY, {node}, env, 60, key);
    // Closed only after RunBinary has returned with the result; the descriptor is this process's
    // own copy and would otherwise stay open for the rest of the tests.
    close(key);
    return r.exit_code;
  }

  // Rows from..to (1-based) of the dumped local screen.
  std::string ScreenRows(int from, int to) const {
    const std::string screen = ReadFile("screen.txt");
    std::string rows;
    int row = 1;
    // Walks line by line and stops after row to. Rows beyond the end of the dump are left out, and
    // a last line without a line end still gets one: rows 3 to 18 of "a\nb\nc" give "c\n".
    for (size_t at = 0; at < screen.size() && row <= to; ++row) {
      size_t end = screen.find('\n', at);
      if (end == std::string::npos) end = screen.size();
      if (row >= from) rows += screen.substr(at, end - at) + "\n";
      at = end + 1;
    }
    return rows;
  }
};

TEST_F(BoardCommandsTest, InitMakesATwoNodeBoardThatATelnetCallerReaches) {
  const std::string dir = HostPathOf("board");
  auto init = Tool({"init", dir, "--nodes", "2", "--port", "4100"});
  ASSERT_EQ(init.exit_code, 0) << init.stderr_text;
  // The lines that start the door on each node.
  EXPECT_NE(init.stdout_text.find("VELTOR='C:\\' DOOR_DRIVES=C=" + dir +
                                  " DOOR_COM1=telnet-listen:127.0.0.1:4101,auto yakrank 2"),
            std::string::npos)
      << init.stdout_text;
  EXPECT_NE(init.stdout_text.find("boardtool call " + dir + " 1"), std::string::npos) << init.stdout_text;
  for (const char* file :
       {"CONFIG.1", "CONFIG.2", "CONFIG.2.txt", "VELDOOR.2", "VELDOOR.2.txt", "EVENTS.2", "users.dat", "users.dat.txt",
        "YAKRANK.INI", "TEXT/STRS1.2", "TEXT/STRS1.2.txt", "TEXT/CONFCFG.2", "TEXT/NOTIME.ANS", "TEXT/SPLIT.PCB"}) {
    EXPECT_TRUE(Exists(std::string("board/") + file)) << file;
  }
  // Every binary file is what its source beside it writes.
  for (const char* file : {"CONFIG.2", "VELDOOR.1", "users.dat", "TEXT/STRS1.1"}) {
    const std::string path = dir + "/" + file;
    ASSERT_EQ(Tool({"write", path + ".txt", HostPathOf("again.bin"), "--as",
                    std::string(file) == "users.dat"                        ? "users"
                    : std::string(file).find("STRS") != std::string::npos   ? "strings"
                    : std::string(file).find("CONFIG") != std::string::npos ? "config"
                                                                            : "door"})
                  .exit_code,
              0)
        << file;
    EXPECT_EQ(ReadFile("again.bin"), ReadFile(std::string("board/") + file)) << file;
  }

  auto call = Tool({"call", dir, "2", "--name", "Zed Caller", "--minutes", "30", "--time-on", ClockTime()});
  ASSERT_EQ(call.exit_code, 0) << call.stderr_text;

  const int port = yaktest::FreePort();
  const yaktest::EnvList env = {{"VELTOR", "C:\\"},
                                {"DOOR_DRIVES", "C=" + dir},
                                {"DOOR_CLOCK", machine.clock_start},
                                {"DOOR_SCREEN", "dump:" + HostPathOf("screen.txt")},
                                {"DOOR_KEYBOARD", "none"},
                                {"DOOR_COM1", "telnet-listen:127.0.0.1:" + std::to_string(port)}};
  yaktest::ChildProcess pid = yaktest::StartDoorProcess(env, HostPathOf("stderr.txt"), {"2"});
  ASSERT_TRUE(pid.started());
  const int caller = yaktest::ConnectTo(port);
  ASSERT_GE(caller, 0) << ReadFile("stderr.txt");
  std::string seen = yaktest::ReadUntil(caller, "Press any key");
  EXPECT_NE(seen.find("Carol Example"), std::string::npos) << seen;
  ASSERT_EQ(write(caller, " ", 1), 1);
  yaktest::ReadUntil(caller, "", 10000);
  close(caller);
  EXPECT_EQ(yaktest::WaitExit(pid), 0) << ReadFile("stderr.txt");
  EXPECT_NE(ReadFile("screen.txt").find("User:Zed Caller"), std::string::npos) << ReadFile("screen.txt");

  // A second init on the same directory writes nothing.
  const std::string config = ReadFile("board/CONFIG.1");
  auto again = Tool({"init", dir});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.stderr_text.find("already holds CONFIG.1"), std::string::npos) << again.stderr_text;
  EXPECT_EQ(ReadFile("board/CONFIG.1"), config);
}

// A stale TimeOn ends the call at once; call makes it the door clock's present, keeps what the
// sysop wrote in VELDOOR.n.txt and writes the time left.
TEST_F(BoardCommandsTest, CallGivesTheCallerTheTimeFromNow) {
  const std::string dir = HostPathOf("board");
  ASSERT_EQ(Tool({"init", dir}).exit_code, 0);
  std::string local = ReadFile("board/CONFIG.1.txt");
  local.replace(local.find("BaudRate = 38400"), 16, "BaudRate = 0");
  WriteFile("board/CONFIG.1.txt", local);
  ASSERT_EQ(Tool({"write", dir + "/CONFIG.1.txt", dir + "/CONFIG.1"}).exit_code, 0);
  std::string source = ReadFile("board/VELDOOR.1.txt");
  source.replace(source.find("TimeOn = "), 17, "TimeOn = 03:00:00");
  const size_t location = source.find("\nLocation = ") + 1;  // a field is given once
  source.replace(location, source.find('\n', location) - location, "Location = Elsewhere");
  WriteFile("board/VELDOOR.1.txt", source);
  ASSERT_EQ(Tool({"write", dir + "/VELDOOR.1.txt", dir + "/VELDOOR.1"}).exit_code, 0);

  // Seven hours before the door's clock: the hour is long used up.
  EXPECT_EQ(RunLocalDoor(dir, "1"), 0);
  EXPECT_NE(ReadFile("screen.txt").find("Usertime expired"), std::string::npos) << ReadFile("screen.txt");

  // Now on the door's clock (DOOR_CLOCK), 45 minutes.
  auto call = Tool({"call", dir, "1", "--minutes", "45"}, {{"DOOR_CLOCK", machine.clock_start}});
  ASSERT_EQ(call.exit_code, 0) << call.stderr_text;
  EXPECT_NE(call.stdout_text.find("45 minutes from " + ClockTime()), std::string::npos) << call.stdout_text;
  auto door = Tool({"print", dir + "/VELDOOR.1"});
  EXPECT_NE(door.stdout_text.find("\nTimeOn = " + ClockTime() + "\n"), std::string::npos) << door.stdout_text;
  EXPECT_NE(door.stdout_text.find("\nTimeLeft = 2700\n"), std::string::npos);
  EXPECT_NE(door.stdout_text.find("\nLocation = Elsewhere\n"), std::string::npos);
  EXPECT_EQ(RunLocalDoor(dir, "1"), 0);
  const std::string screen = ReadFile("screen.txt");
  EXPECT_EQ(screen.find("Usertime expired"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Ann Example"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Time:        45"), std::string::npos) << screen;

  // Refusals: no such node, a bad time.
  auto none = Tool({"call", dir, "7"});
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_NE(none.stderr_text.find("no CONFIG.7"), std::string::npos) << none.stderr_text;
  EXPECT_EQ(Tool({"call", dir, "1", "--time-on", "25:00:00"}).exit_code, 1);
  EXPECT_EQ(Tool({"call", dir, "0"}).exit_code, 2);
}

// The league of boardtool and the door's report: the same rows, figures and order, for the
// cases the ranking and the time column treat apart.
TEST_F(BoardCommandsTest, LeagueReadsAsTheDoorShowsIt) {
  WriteBoard();
  WriteUsers({
      {"Hundred Hours", 360000, 5400},   // 100h: one skipped column
      {"Thousand Hours", 3600000, 119},  // 1000h: no skipped column
      {"Tie First", 1200, 1200},         // ties keep the file's order
      {"Tie Second", 1200, 1200},
      {"Under A Minute", 59, 59},  // 0 minutes: not entered
      {"Negative", -600, -600},
      {"Exactly Thirty Characters Long", 4000, 3000},  // cut to 25
      {"Esc\x1b[2J Name", 700, 650},                   // control bytes show as ?
      {std::string("M\x84rta <K&R>"), 800, 610},       // code page 437 and HTML's own characters
      {"Eleven", 61, 60},
      {"Twelve", 62, 61},
      {"Thirteen", 63, 62},
      {"Fourteen", 64, 63},
      {"Fifteen", 3599, 3599},
  });
  ASSERT_EQ(RunLocalDoor(board_dir, "1"), 0);
  auto text = Tool({"league", board_dir});
  ASSERT_EQ(text.exit_code, 0) << text.stderr_text;
  // The report's 16 rows under the two status rows.
  EXPECT_EQ(text.stdout_text, ScreenRows(3, 18));
  EXPECT_NE(text.stdout_text.find("Esc?[2J Name"), std::string::npos) << text.stdout_text;
  EXPECT_NE(text.stdout_text.find("M\u00e4rta <K&R>"), std::string::npos) << text.stdout_text;

  auto json = Tool({"league", HostPathOf("users.dat"), "--format", "json"});
  ASSERT_EQ(json.exit_code, 0) << json.stderr_text;
  EXPECT_NE(json.stdout_text.find("{\"place\": 1, \"name\": \"Thousand Hours\", \"minutes\": 60000, \"time\": "
                                  "\"1000h 00min\"}"),
            std::string::npos)
      << json.stdout_text;
  EXPECT_NE(json.stdout_text.find("{\"place\": 4, \"name\": \"Tie First\", \"minutes\": 20"), std::string::npos);
  EXPECT_NE(json.stdout_text.find("{\"place\": 5, \"name\": \"Tie Second\", \"minutes\": 20"), std::string::npos);
  EXPECT_NE(json.stdout_text.find("\"Exactly Thirty Characters\""), std::string::npos);
  EXPECT_EQ(json.stdout_text.find("Under A Minute"), std::string::npos);
  // Minutes in two digits, as the door shows them, also under an hour.
  EXPECT_NE(json.stdout_text.find("\"name\": \"Eleven\", \"minutes\": 1, \"time\": \"01min\"}"), std::string::npos)
      << json.stdout_text;
  EXPECT_NE(text.stdout_text.find(" 01min"), std::string::npos) << text.stdout_text;
  // 6000 + 60000 + 20 + 20 + 66 + 11 + 13 + 1 + 1 + 1 + 1 + 59 minutes, and -10 for Negative.
  EXPECT_NE(json.stdout_text.find("\"grand_total_minutes\": 66183"), std::string::npos) << json.stdout_text;

  auto html = Tool({"league", board_dir, "--format", "html"});
  ASSERT_EQ(html.exit_code, 0) << html.stderr_text;
  EXPECT_EQ(html.stdout_text.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(html.stdout_text.find("M\u00e4rta &lt;K&amp;R&gt;"), std::string::npos) << html.stdout_text;
  EXPECT_EQ(html.stdout_text.find("<K&R>"), std::string::npos);
  EXPECT_EQ(html.stdout_text.find("http"), std::string::npos);  // self-contained
  EXPECT_NE(html.stdout_text.find("<td class=\"time\">01min</td>"), std::string::npos) << html.stdout_text;

  // A user file that is no whole number of records.
  WriteFile("bad.dat", std::string(1500, '\0'));
  auto bad = Tool({"league", HostPathOf("bad.dat")});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.stderr_text.find("1500 bytes"), std::string::npos) << bad.stderr_text;
}

// A board with fewer chatters than places: the JSON lists the chatters and no empty place.
TEST_F(BoardCommandsTest, LeagueJsonListsOnlyThePlacesTaken) {
  WriteUsers({{"Solo Talker", 600, 300}, {"Never Chats", 0, 0}, {"Second Voice", 120, 120}});
  auto json = Tool({"league", HostPathOf("users.dat"), "--format", "json"});
  ASSERT_EQ(json.exit_code, 0) << json.stderr_text;
  EXPECT_EQ(json.stdout_text,
            "{\n"
            "  \"chat_record\": [\n"
            "    {\"place\": 1, \"name\": \"Solo Talker\", \"minutes\": 5, \"time\": \"05min\"},\n"
            "    {\"place\": 2, \"name\": \"Second Voice\", \"minutes\": 2, \"time\": \"02min\"}\n"
            "  ],\n"
            "  \"chat_total\": [\n"
            "    {\"place\": 1, \"name\": \"Solo Talker\", \"minutes\": 10, \"time\": \"10min\"},\n"
            "    {\"place\": 2, \"name\": \"Second Voice\", \"minutes\": 2, \"time\": \"02min\"}\n"
            "  ],\n"
            "  \"grand_total_minutes\": 12,\n"
            "  \"grand_total\": \"12min\"\n"
            "}\n");
  // No chatter at all: two empty tables.
  WriteUsers({{"Never Chats", 0, 0}});
  json = Tool({"league", HostPathOf("users.dat"), "--format", "json"});
  EXPECT_NE(json.stdout_text.find("\"chat_record\": [],\n  \"chat_total\": [],"), std::string::npos)
      << json.stdout_text;
}

// The HTML page in the colours of the board's YAKRANK.INI (the defaults where a slot has no
// line), with the board's name and the day on the door's clock; the user file found through a
// NodeDir on a drive that --drives names.
TEST_F(BoardCommandsTest, LeagueHtmlWearsTheBoardsColoursAndName) {
  const std::string dir = HostPathOf("board");
  ASSERT_EQ(Tool({"init", dir}).exit_code, 0);
  std::string config = ReadFile("board/CONFIG.1.txt");
  config.replace(config.find("BoardName = My Yakrank Board"), 28, "BoardName = The <Night> Owl");
  config.replace(config.find("NodeDir = C:\\"), 13, "NodeDir = D:\\NODE");
  WriteFile("board/CONFIG.1.txt", config);
  ASSERT_EQ(Tool({"write", dir + "/CONFIG.1.txt", dir + "/CONFIG.1"}).exit_code, 0);
  WriteFile("elsewhere/NODE/users.dat", ReadFile("board/users.dat"));
  // Slot 1 (the header's rules) bright yellow on red, slot 2 (the frame) from its second code,
  // slot 3 an empty line: the default colour before it stays; the rest the door's defaults.
  WriteFile("board/YAKRANK.INI", "; the league's colours\r\n@X4E\r\n@X07@X2F\r\n\r\n");
  const yaktest::EnvList clock = {{"DOOR_CLOCK", "2026-12-24T21:30:00"}};

  auto refused = Tool({"league", dir, "--format", "html"}, clock);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.stderr_text.find("D:\\NODE\\users.dat is on a drive"), std::string::npos) << refused.stderr_text;

  auto html =
      Tool({"league", dir, "--format", "html", "--drives", "C=" + dir + ";D=" + HostPathOf("elsewhere")}, clock);
  ASSERT_EQ(html.exit_code, 0) << html.stderr_text;
  const std::string& page = html.stdout_text;
  struct Case {
    const char* needle;
  } cases[] = {
      {"<title>The &lt;Night&gt; Owl: the chat league, 2026-12-24</title>"},
      {"<h1>The &lt;Night&gt; Owl: the chat league</h1>"},
      {"As of 2026-12-24"},
      {".headrule { color: #ffff55; background: #aa0000; }"},
      {"th, .frame { color: #ffffff; background: #00aa00; }"},
      {".title { color: #aaaaaa; background: #000000; }"},   // an empty slot: no colour change
      {".rank { color: #aa5500; background: #000000; }"},    // the default @X06
      {".banner { color: #00aaaa; background: #0000aa; }"},  // the default @X13
      {"<td class=\"name\">Carol Example</td>"},
  };
  for (const Case& c : cases) EXPECT_NE(page.find(c.needle), std::string::npos) << c.needle << "\n" << page;
  // The text league takes --drives too.
  auto text = Tool({"league", dir, "--drives", "C=" + dir + ";D=" + HostPathOf("elsewhere")});
  EXPECT_EQ(text.exit_code, 0) << text.stderr_text;
  EXPECT_NE(text.stdout_text.find("Carol Example"), std::string::npos) << text.stdout_text;
}

// TimeOn is a time of day: hours 00 to 23, minutes and seconds 00 to 59; and the drop record
// names the node it is written for, whatever its source says.
TEST_F(BoardCommandsTest, CallTakesOnlyATimeOfDayAndSetsTheNode) {
  const std::string dir = HostPathOf("board");
  ASSERT_EQ(Tool({"init", dir, "--nodes", "2"}).exit_code, 0);
  struct Case {
    const char* time_on;
    int exit_code;
  } cases[] = {
      {"00:00:00", 0}, {"23:59:59", 0}, {"24:00:00", 1}, {"23:60:00", 1},
      {"23:59:60", 1}, {"7:00:00", 1},  {"07:00", 1},    {"07:0a:00", 1},
  };
  for (const Case& c : cases) {
    auto r = Tool({"call", dir, "1", "--time-on", c.time_on});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.time_on << ": " << r.stderr_text;
    if (c.exit_code != 0) {
      EXPECT_NE(r.stderr_text.find("--time-on"), std::string::npos) << r.stderr_text;
    }
  }
  // Node 2's source copied from node 1's, so it says NodeNumber = 1.
  std::string source = ReadFile("board/VELDOOR.1.txt");
  WriteFile("board/VELDOOR.2.txt", source);
  ASSERT_NE(source.find("NodeNumber = 1\n"), std::string::npos);
  ASSERT_EQ(Tool({"call", dir, "2"}).exit_code, 0);
  auto door = Tool({"print", dir + "/VELDOOR.2"});
  EXPECT_NE(door.stdout_text.find("\nNodeNumber = 2\n"), std::string::npos) << door.stdout_text;
}

// Where call takes the caller from (the text source, else the drop record there, else a plain
// test caller), its refusals, and the notes about the node it adds to its report.
TEST_F(BoardCommandsTest, CallTakesTheCallerFromTheSourceTheRecordOrNeither) {
  const std::string dir = HostPathOf("board");
  ASSERT_EQ(Tool({"init", dir}).exit_code, 0);
  auto long_name = Tool({"call", dir, "1", "--name", std::string(31, 'x')});
  EXPECT_EQ(long_name.exit_code, 1);
  EXPECT_EQ(long_name.stderr_text, "boardtool: --name: at most 30 characters\n");

  const std::string source = ReadFile("board/VELDOOR.1.txt");
  WriteFile("board/VELDOOR.1.txt", "Frob = 1\n");
  auto bad = Tool({"call", dir, "1"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.stderr_text, "boardtool: " + dir + "/VELDOOR.1.txt: line 1: unknown field Frob\n");

  // Without the source: the record there, which keeps its caller.
  ASSERT_EQ(unlink(HostPathOf("board/VELDOOR.1.txt").c_str()), 0);
  auto record = Tool({"call", dir, "1", "--minutes", "5", "--time-on", "01:02:03"});
  EXPECT_EQ(record.exit_code, 0) << record.stderr_text;
  EXPECT_EQ(record.stdout_text, "boardtool: " + dir + "/VELDOOR.1: Test Caller on node 1, 5 minutes from 01:02:03\n");
  ASSERT_EQ(Tool({"call", dir, "1", "--name", "Zed"}).exit_code, 0);
  auto again = Tool({"call", dir, "1", "--time-on", "01:02:03"});
  EXPECT_EQ(again.stdout_text, "boardtool: " + dir + "/VELDOOR.1: Zed on node 1, 60 minutes from 01:02:03\n");

  // Neither: a plain test caller; a local node and an SXDOOR beside it are noted.
  ASSERT_EQ(unlink(HostPathOf("board/VELDOOR.1").c_str()), 0);
  std::string config = ReadFile("board/CONFIG.1.txt");
  config.replace(config.find("BaudRate = 38400"), 16, "BaudRate = 0");
  WriteFile("board/CONFIG.1.txt", config + "UseSxDoor = 1\n");
  ASSERT_EQ(Tool({"write", dir + "/CONFIG.1.txt", dir + "/CONFIG.1"}).exit_code, 0);
  WriteFile("board/SXDOOR.1", "");
  auto plain = Tool({"call", dir, "1", "--time-on", "23:00:00"});
  EXPECT_EQ(plain.exit_code, 0) << plain.stderr_text;
  EXPECT_EQ(plain.stdout_text,
            "boardtool: " + dir +
                "/VELDOOR.1: Test Caller on node 1, 60 minutes from 23:00:00\n"
                "boardtool: note: UseSxDoor is set and SXDOOR.1 is there: the door reads that one instead\n"
                "boardtool: note: BaudRate is 0 in CONFIG.1: a local call, no line\n");
  auto door = Tool({"print", dir + "/VELDOOR.1"});
  EXPECT_NE(door.stdout_text.find("\nTimeOn = 23:00:00\n"), std::string::npos) << door.stdout_text;
  EXPECT_EQ(source.find("TimeOn = 23:00:00"), std::string::npos);
}

TEST_F(BoardCommandsTest, PrintDescribesFieldsAndWriteTakesTheirNames) {
  // Gives three fields only, and fossil in small letters. The kind of record follows from the
  // target name CONFIG.1, and print shows the value in its standard spelling.
  WriteFile("config.txt", "CommDriver = fossil\nParity = 'E'\nBaudRate = 19200\n");
  auto w = Tool({"write", HostPathOf("config.txt"), HostPathOf("CONFIG.1")});
  ASSERT_EQ(w.exit_code, 0) << w.stderr_text;
  auto p = Tool({"print", HostPathOf("CONFIG.1")});
  ASSERT_EQ(p.exit_code, 0) << p.stderr_text;
  EXPECT_NE(p.stdout_text.find("CommDriver = FOSSIL\n"), std::string::npos) << p.stdout_text;
  EXPECT_NE(p.stdout_text.find("Parity = 'E'\n"), std::string::npos);
  EXPECT_NE(p.stdout_text.find("# BaudRate: line speed in bits per second"), std::string::npos);
  EXPECT_NE(p.stdout_text.find("# BlankerSeconds: seconds"), std::string::npos);
  // Every field line has its description right above it.
  size_t fields = 0;
  for (size_t at = p.stdout_text.find(" = "); at != std::string::npos; at = p.stdout_text.find(" = ", at + 1)) {
    const size_t line = p.stdout_text.rfind('\n', at) + 1;
    // A description may contain " = " too; such lines are skipped and not counted as fields.
    if (p.stdout_text[line] == '#') continue;
    ++fields;
    // line - 2 steps over the line end just before this line, so the search finds the start of the
    // line above.
    const size_t above = p.stdout_text.rfind('\n', line - 2) + 1;
    // The name ends at a blank or a bracket, so an entry such as LanguageDirs[1] is looked up
    // under the name of its table.
    const std::string name = p.stdout_text.substr(line, p.stdout_text.find_first_of(" [", line) - line);
    EXPECT_EQ(p.stdout_text.compare(above, 2 + name.size(), "# " + name), 0) << name;
  }
  // Without a lower bound, output with no field lines at all would pass the loop above.
  EXPECT_GT(fields, 30u);
  WriteFile("door.txt", "RatioType = files\n");
  ASSERT_EQ(Tool({"write", HostPathOf("door.txt"), HostPathOf("VELDOOR.1")}).exit_code, 0);
  // The word files is stored as the number 2 in the byte at offset 213, counted from 0.
  EXPECT_EQ(ReadFile("VELDOOR.1")[213], 2);

  struct Case {
    const char* line;
    // Frobnicate's message has its line end straight after the name, so the case fails if a
    // suggestion is added where no known name is near.
    const char* message;
  } cases[] = {
      {"BaudRat = 1", "line 1: unknown field BaudRat (did you mean BaudRate?)"},
      {"baudrate = 1", "(did you mean BaudRate?)"},
      {"ParityBit = 'E'", "(did you mean Parity?)"},
      {"LanguageDirs[9] = C:\\X", "(LanguageDirs is a table: LanguageDirs[1] to [5])"},
      {"Frobnicate = 1", "unknown field Frobnicate\n"},
      {"CommDriver = serial", "CommDriver: one of none FOSSIL UART or a byte (0..255) expected"},
  };
  for (const Case& c : cases) {
    WriteFile("bad.txt", std::string(c.line) + "\n");
    auto r = Tool({"write", HostPathOf("bad.txt"), HostPathOf("CONFIG.2")});
    EXPECT_EQ(r.exit_code, 1) << c.line;
    EXPECT_NE(r.stderr_text.find(c.message), std::string::npos) << c.line << ": " << r.stderr_text;
  }
}

TEST_F(BoardCommandsTest, HelpVersionAndExitCodes) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* needle;  // in standard output for exit 0, else in standard error
  } cases[] = {
      {{"--help"}, 0, "boardtool league DIR"},
      {{"--version"}, 0, "boardtool 1."},
      {{"help", "call"}, 0, "usage: boardtool call DIR NODE"},
      {{"init", "--help"}, 0, "usage: boardtool init DIR"},
      {{"call", "--help"}, 0, "TimeOn"},
      {{"league", "--help"}, 0, "--format text|json|html"},
      {{"--help"}, 0, "boardtool check DIR [NODE]"},
      {{"check", "--help"}, 0, "Exit code 1 when the node cannot take a caller"},
      {{"check"}, 2, "usage: boardtool check"},
      {{"check", "x", "0"}, 2, "NODE: a number from 1 to 225"},
      {{"print", "--help"}, 0, "--show-passwords"},
      {{"write", "--help"}, 0, "nearest known name"},
      {{}, 2, "usage: boardtool"},
      {{"league"}, 2, "usage: boardtool league"},
      {{"league", "x", "--format", "xml"}, 2, "--format: text, json or html"},
      {{"init", "x", "--bogus"}, 2, "unknown option --bogus"},
      {{"init", "x", "--nodes", "300"}, 2, "--nodes"},
      {{"frobnicate"}, 2, "no command frobnicate"},
  };
  for (const Case& c : cases) {
    auto r = Tool(c.args);
    std::string what;
    for (const std::string& a : c.args) what += a + " ";
    EXPECT_EQ(r.exit_code, c.exit_code) << what << r.stderr_text;
    EXPECT_NE((c.exit_code == 0 ? r.stdout_text : r.stderr_text).find(c.needle), std::string::npos)
        << what << "\n"
        << r.stdout_text << r.stderr_text;
  }
}

}  // namespace
