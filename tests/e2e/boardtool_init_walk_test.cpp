// A board from boardtool init, walked as a new sysop walks it on the first evening: every sysop
// key and both chats with a caller on a line, and a caller whose time is used up. The same walk
// on the demo board is the yardstick: what the caller is shown on the one board is shown on the
// other, no board code reaches the caller's screen as text, and the split chat has its frame.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "boardtool/board_files.h"
#include "support/door_process.h"
#include "support/loopback_socket.h"
#include "support/test_machine.h"
#include "support/vt_screen.h"

namespace {

std::string BuildDir() {
  const std::string binary = YAK_BINARY;
  return binary.substr(0, binary.find_last_of('/'));
}

// The door's process, ended whatever happens to the test (the child's guard does that).
struct DoorGuard {
  yaktest::ChildProcess pid;
  int Wait() { return yaktest::WaitExit(pid); }
};

// A step of a walk: the sysop's keys, then what the caller sees before the next step.
struct Step {
  std::string keys;
  std::string until;  // empty: until the door closes the line
};

struct Walked {
  std::string bytes;                 // everything the caller received
  std::vector<std::string> screens;  // the caller's screen after each step
  int exit_code = -1;
};

class InitWalkTest : public yaktest::DoorTest {
 protected:
  yaktest::ChildResult Tool(const std::vector<std::string>& args) {
    return yaktest::RunBinary(BOARDTOOL_BINARY, args, {{"DOOR_CLOCK", machine.clock_start}}, 30);
  }

  // A fresh board from boardtool init.
  std::string InitBoard() {
    const std::string dir = HostPathOf("init");
    auto r = Tool({"init", dir});
    EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
    return dir;
  }

  // The demo board as run-demo builds it (the door there ended by one key), made a remote node.
  std::string DemoBoard() {
    const std::string dir = HostPathOf("demo");
    WriteFile("key.txt", " ");
    const int key = open(HostPathOf("key.txt").c_str(), O_RDONLY);
    auto r = yaktest::RunBinary("/bin/bash", {std::string(SOURCE_DIR) + "/demo/run-demo", BuildDir()},
                                {{"DEMO_BOARD", dir}, {"DOOR_SCREEN", "none"}, {"DOOR_KEYBOARD", "fd:0"}}, 60, key);
    close(key);
    EXPECT_EQ(r.exit_code, 0) << r.stdout_text << r.stderr_text;
    auto config = Tool({"print", dir + "/CONFIG.1"});
    std::string text = config.stdout_text;
    const size_t at = text.find("\nBaudRate = 0\n");
    EXPECT_NE(at, std::string::npos) << text;
    if (at != std::string::npos) text.replace(at, 14, "\nBaudRate = 38400\n");
    WriteFile("demo-config.txt", text);
    EXPECT_EQ(Tool({"write", HostPathOf("demo-config.txt"), dir + "/CONFIG.1"}).exit_code, 0);
    return dir;
  }

  // The door on node 1 of the board in dir, started as the board starts it (in the board's
  // directory), with a caller on a TCP line who reads the bytes as they come and the sysop's
  // keys on a pipe; the walk starts once the league waits for its key.
  Walked Walk(const std::string& dir, const std::vector<Step>& steps, const std::string& time_on = "") {
    Walked walked;
    auto call = Tool({"call", dir, "1", "--time-on", time_on.empty() ? machine.clock_start.substr(11, 8) : time_on});
    EXPECT_EQ(call.exit_code, 0) << call.stderr_text;
    int keyboard[2];
    if (pipe(keyboard) != 0) return walked;
    fcntl(keyboard[1], F_SETFD, FD_CLOEXEC);
    const int port = yaktest::FreePort();
    DoorGuard door;
    door.pid = yaktest::StartProgram({"/bin/sh", "-c", "cd \"$BOARD\" && exec \"$DOOR\" 1"},
                                     {{"BOARD", dir},
                                      {"DOOR", YAK_BINARY},
                                      {"VELTOR", "C:\\"},
                                      {"DOOR_DRIVES", "C=" + dir},
                                      {"DOOR_CLOCK", machine.clock_start},
                                      {"DOOR_SCREEN", "none"},
                                      {"DOOR_KEYBOARD", "fd:" + std::to_string(keyboard[0])},
                                      {"DOOR_COM1", "tcp-listen:127.0.0.1:" + std::to_string(port)}},
                                     HostPathOf("door-output.txt"));
    close(keyboard[0]);
    const int caller = yaktest::ConnectTo(port);
    EXPECT_GE(caller, 0) << ReadFile("door-output.txt");
    if (caller < 0) {
      close(keyboard[1]);
      return walked;
    }
    yaktest::VtScreen screen;
    std::string first = yaktest::ReadUntil(caller, steps.empty() ? "" : "Press any key");
    walked.bytes += first;
    screen.Feed(first);
    for (const Step& step : steps) {
      EXPECT_EQ(write(keyboard[1], step.keys.data(), step.keys.size()), static_cast<ssize_t>(step.keys.size()));
      std::string seen = yaktest::ReadUntil(caller, step.until, step.until.empty() ? 20000 : 10000);
      walked.bytes += seen;
      screen.Feed(seen);
      walked.screens.push_back(screen.Text());
    }
    if (steps.empty()) walked.screens.push_back(screen.Text());
    close(caller);
    close(keyboard[1]);
    walked.exit_code = door.Wait();
    return walked;
  }
};

struct WalkCase {
  const char* what;
  std::vector<Step> steps;
  int exit_code;
  std::vector<std::string> shows;  // on the caller's screen (without colours) on both boards
};

// Every key of the sysop's in one of the walks; the keys that keep the league's wait come first
// in the walk that a chat ends.
const WalkCase kWalks[] = {
    {"keys that keep the wait, then F1 (line chat)",
     {{"{F10}{F10}{Alt-1}{Alt-2}{Alt-3}{Alt-4}{Alt-5}{Alt-6}{Alt-7}{Alt-8}{Alt-9}{Alt-0}{Alt-I}{Alt-I}{Alt-A}"
       "{Alt-A}{Alt-Q}{Alt-Q}{Alt-M}{Alt-M}{Alt-C}{Alt-C}{F7}{F7}{Alt-F}{Alt-F}{Alt-G}{Alt-G}{F1}",
       "breaks in"},
      {"hello{F1}", "back on the board"},
      {"", ""}},
     0,
     {"The sysop breaks in for a chat.", "hello", "The chat is over; the door ends and you are back on the board."}},
    {"F2 (the caller's page answered), ended with Esc",
     {{"{F2}", "here the sysop is"}, {"hi there{Esc}", ""}},
     0,
     {"You paged the sysop, and here the sysop is.", "hi there",
      "The chat is over; the door ends and you are back on the board."}},
    {"F3 (split-screen chat)",
     {{"{F3}", "caller"}, {"hello{F1}", ""}},
     0,
     {"yAKRANK sPLIT cHAT", "sysop", "caller", "hello"}},
    {"Alt-V (a local file shown to the caller)",
     {{"{Alt-V}C:\\TEXT\\CHATSTAR.PCB{Enter}", "Press any key"}, {"x", ""}},
     0,
     {"The sysop breaks in for a chat."}},
    {"Alt-S", {{"{Alt-S}", ""}}, 0, {}},
    {"Alt-L", {{"{Alt-L}", ""}}, 0, {}},
    {"Shift-F1", {{"{Shift-F1}", ""}}, 0, {"Hello from the sysop!"}},
    {"Shift-F2", {{"{Shift-F2}", ""}}, 0, {"Please hold on a moment..."}},
    {"Ctrl-F1", {{"{Ctrl-F1}", ""}}, 0, {}},
    {"PgUp", {{"{PgUp}", ""}}, 0, {}},
    {"PgDn", {{"{PgDn}", ""}}, 0, {}},
    {"an arrow key", {{"{Up}", ""}}, 0, {}},
    {"Alt-H", {{"{Alt-H}", ""}}, 0, {}},
    {"Alt-X", {{"{Alt-X}", ""}}, 100, {}},
};

// Rows of the caller's screen that tell the boards apart only by their users: the league's rows.
bool LeagueRow(const std::string& row) {
  return row.find("min") != std::string::npos || row.find("hANDLE") != std::string::npos ||
         row.find("gRAND tOTAL") != std::string::npos || row.find("-----") != std::string::npos ||
         row.find("Press any key") != std::string::npos;
}

// The boards' own names of the sysop and the caller, which the split chat's frame shows.
std::string Unnamed(std::string screen) {
  for (const char* name : {"The Sysop", "Demo Sysop", "Test Caller", "Demo Caller"}) {
    const std::string what = name;
    const std::string with = what.find("Sysop") != std::string::npos ? "(the sysop)" : "(the caller)";
    for (size_t at = screen.find(what); at != std::string::npos; at = screen.find(what, at + with.size()))
      screen.replace(at, what.size(), with);
  }
  return screen;
}

std::string WithoutLeague(const std::string& screen) {
  std::string out;
  for (size_t at = 0; at < screen.size();) {
    size_t end = screen.find('\n', at);
    if (end == std::string::npos) end = screen.size();
    const std::string row = screen.substr(at, end - at);
    if (!LeagueRow(row)) out += row + "\n";
    at = end + 1;
  }
  return out;
}

TEST_F(InitWalkTest, EverySysopKeyAndBothChatsShowWhatTheDemoBoardShows) {
  const std::string init = InitBoard();
  const std::string demo = DemoBoard();
  for (const WalkCase& c : kWalks) {
    const Walked on_init = Walk(init, c.steps);
    const Walked on_demo = Walk(demo, c.steps);
    EXPECT_EQ(on_init.exit_code, c.exit_code) << c.what << ReadFile("door-output.txt");
    EXPECT_EQ(on_demo.exit_code, c.exit_code) << c.what;
    const std::string init_text = yaktest::Shown(on_init.bytes);
    const std::string demo_text = yaktest::Shown(on_demo.bytes);
    for (const std::string& text : c.shows) {
      EXPECT_NE(init_text.find(text), std::string::npos) << c.what << ": " << text << "\n" << init_text;
      EXPECT_NE(demo_text.find(text), std::string::npos) << c.what << ": " << text << "\n" << demo_text;
    }
    // No board code shown as text, on either board.
    EXPECT_EQ(init_text.find("@X"), std::string::npos) << c.what << "\n" << init_text;
    EXPECT_EQ(demo_text.find("@X"), std::string::npos) << c.what << "\n" << demo_text;
    // Step by step, the caller's screen outside the league's rows is the demo board's.
    ASSERT_EQ(on_init.screens.size(), on_demo.screens.size()) << c.what;
    for (size_t i = 0; i < on_init.screens.size(); ++i)
      EXPECT_EQ(Unnamed(WithoutLeague(on_init.screens[i])), Unnamed(WithoutLeague(on_demo.screens[i])))
          << c.what << ", step " << i + 1;
  }
}

// The split chat draws its frame over the whole screen on both boards: the same rows.
TEST_F(InitWalkTest, TheSplitChatHasTheDemoBoardsFrame) {
  const std::string init = InitBoard();
  const std::string demo = DemoBoard();
  const std::vector<Step> steps = {{"{F3}", "caller"}, {"{F1}", ""}};
  const Walked on_init = Walk(init, steps);
  const Walked on_demo = Walk(demo, steps);
  ASSERT_FALSE(on_init.screens.empty());
  ASSERT_FALSE(on_demo.screens.empty());
  EXPECT_EQ(Unnamed(on_init.screens[0]), Unnamed(on_demo.screens[0]));
  // The league is gone from the screen the frame is drawn on: the frame cleared it.
  EXPECT_EQ(on_init.screens[0].find("gRAND tOTAL"), std::string::npos) << on_init.screens[0];
  EXPECT_NE(on_init.screens[0].find("yAKRANK sPLIT cHAT"), std::string::npos) << on_init.screens[0];
}

// A caller whose time is used up reads the board's text for it, in colour, with no code in it.
TEST_F(InitWalkTest, ACallerWhoseTimeIsUpReadsTheTextNotItsCodes) {
  const std::string init = InitBoard();
  const std::string demo = DemoBoard();
  // Seven hours before the door's clock: the hour is long used up.
  const Walked on_init = Walk(init, {}, "03:00:00");
  const Walked on_demo = Walk(demo, {}, "03:00:00");
  for (const Walked* walked : {&on_init, &on_demo}) {
    EXPECT_EQ(walked->exit_code, 0);
    const std::string text = yaktest::Shown(walked->bytes);
    EXPECT_NE(text.find("Your time for today is used up. Call again tomorrow!"), std::string::npos) << text;
    EXPECT_EQ(text.find("@X"), std::string::npos) << text;
    // In red, as the screen's colour sequence says.
    EXPECT_NE(walked->bytes.find("\x1b[1;31m  Your time"), std::string::npos) << walked->bytes;
  }
}

// Every text file init writes is in the form the door shows it: colour codes only in the
// screens whose codes the door expands (the .PCB screens, the string table, the macros), none in
// a screen it sends as it stands.
TEST_F(InitWalkTest, CodesOnlyWhereTheDoorExpandsThem) {
  const std::string init = InitBoard();
  for (const char* raw : {"TEXT/NOTIME.ANS", "TEXT/NOTIME.ASC", "TEXT/A.NFO", "TEXT/CONFCFG.1", "EVENTS.1"}) {
    ASSERT_TRUE(Exists(std::string("init/") + raw)) << raw;
    EXPECT_EQ(ReadFile(std::string("init/") + raw).find("@X"), std::string::npos) << raw;
  }
  EXPECT_FALSE(Exists("init/TEXT/NOTIME.PCB"));
  // The screens the door shows come from the demo board, byte for byte.
  for (const char* name :
       {"CHATSTAR.PCB", "CHATSTA1.PCB", "CHATEND.PCB", "SPLIT.PCB", "NOTIME.ANS", "NOTIME.ASC", "LOGOFF.PCB"}) {
    std::string demo, error;
    ASSERT_TRUE(boardfiles::ReadHostFile(std::string(SOURCE_DIR) + "/demo/text/" + name, demo, error)) << error;
    EXPECT_EQ(ReadFile(std::string("init/TEXT/") + name), demo) << name;
  }
  // The sample users fill both tables.
  auto league = Tool({"league", init, "--format", "json"});
  ASSERT_EQ(league.exit_code, 0) << league.stderr_text;
  EXPECT_NE(league.stdout_text.find("{\"place\": 10,"), std::string::npos) << league.stdout_text;
  const size_t total = league.stdout_text.find("\"chat_total\"");
  ASSERT_NE(total, std::string::npos);
  EXPECT_LT(league.stdout_text.find("{\"place\": 10,"), total) << league.stdout_text;
  EXPECT_NE(league.stdout_text.find("{\"place\": 10,", total), std::string::npos) << league.stdout_text;
}

}  // namespace
