// The machine settings parser: every DOOR_* variable, good values and malformed ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dos_paths.h"
#include "platform/machine.h"
#include "platform/machine_settings.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "support/test_machine.h"

using namespace platform;

namespace {

// Turns text settings into a MachineSettings and checks every step from the parser to a running
// machine. The parser cases look variables up in a map, so they need no real environment. Later
// cases go through setenv, RunProgram and the built door run as a child process. The last ones
// boot a machine in this process and check its trace and its answers about ports and drives. An
// empty error string means the settings were accepted, and a refusal names the variable.
// Environment variables and the booted machine outlive a single test, so each test that sets them
// up clears them again.
MachineSettings Parse(const std::map<std::string, std::string>& env, std::string& error, bool screen_tty = false,
                      bool key_tty = false) {
  return ParseMachineSettings(
      [&](const char* name) -> const char* {
        // A name missing from the map gives nullptr, as getenv does for an unset variable. The
        // pointer for a found name leads into the caller's map, so that map has to outlive the
        // parse.
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
      },
      screen_tty, key_tty, error);
}

TEST(MachineSettingsTest, NothingSetGivesAnEmptyMachineWithTerminalDefaults) {
  // The old text shows that a successful parse clears the error. Later tests lean on this when
  // they use one error string for several parses.
  std::string error = "stale";
  // The two flags say whether the screen and the keyboard are terminals. With neither variable
  // set, true gives "terminal" and false gives "none", as the second parse shows.
  MachineSettings s = Parse({}, error, true, true);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(s.com.empty());
  EXPECT_FALSE(s.fossil);
  EXPECT_TRUE(s.drives.empty());
  EXPECT_FALSE(s.clock_start.has_value());
  EXPECT_EQ(s.screen, "terminal");
  EXPECT_EQ(s.keyboard, "terminal");
  EXPECT_EQ(s.trace_file, "");
  s = Parse({}, error, false, false);
  EXPECT_EQ(s.screen, "none");
  EXPECT_EQ(s.keyboard, "none");
}

TEST(MachineSettingsTest, LineSettingsOfEveryKind) {
  // The expected LineSetting is filled by position: kind, host, port, fd, device, utf8. A field
  // added among these six would shift the values in the table, while one added after them keeps
  // its default here.
  struct Case {
    const char* value;
    LineSetting want;
  };
  // What a kind does not use stays at its default: port 0, fd -1, empty strings. Brackets keep the
  // colons of an IPv6 address apart from the one before the port, so "[::1]:2323" gives host "::1"
  // and port 2323. Descriptor 0 is a valid value, which is why -1 marks "none".
  const Case cases[] = {
      {"telnet-listen:0.0.0.0:2323", {"telnet-listen", "0.0.0.0", 2323, -1, "", false}},
      {"tcp-listen:localhost:23,utf8", {"tcp-listen", "localhost", 23, -1, "", true}},
      {"telnet-listen:[::1]:2323", {"telnet-listen", "::1", 2323, -1, "", false}},
      {"telnet-fd:3", {"telnet-fd", "", 0, 3, "", false}},
      {"fd:0,utf8", {"fd", "", 0, 0, "", true}},
      {"tty:/dev/ttyS0", {"tty", "", 0, -1, "/dev/ttyS0", false}},
      {"stdio", {"stdio", "", 0, -1, "", false}},
  };
  for (const Case& c : cases) {
    std::string error;
    MachineSettings s = Parse({{"DOOR_COM2", c.value}}, error);
    ASSERT_EQ(error, "") << c.value;
    // This one has to stop the test on failure, because at(2) below throws when the line is
    // absent.
    ASSERT_EQ(s.com.count(2), 1u) << c.value;
    const LineSetting& l = s.com.at(2);
    EXPECT_EQ(l.kind, c.want.kind) << c.value;
    EXPECT_EQ(l.host, c.want.host) << c.value;
    EXPECT_EQ(l.port, c.want.port) << c.value;
    EXPECT_EQ(l.fd, c.want.fd) << c.value;
    EXPECT_EQ(l.device, c.want.device) << c.value;
    EXPECT_EQ(l.utf8, c.want.utf8) << c.value;
  }
  std::string error;
  // The junk in DOOR_COM9 raises no error because the parser asks for COM1 to COM8 only. A
  // variable outside that set is ignored, not refused.
  MachineSettings s = Parse({{"DOOR_COM1", "stdio"}, {"DOOR_COM8", "fd:5"}, {"DOOR_COM9", "junk"}}, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(s.com.size(), 2u);  // there is no COM9
  // -1 means that the value named no base or interrupt of its own.
  EXPECT_EQ(s.com.at(1).uart_base, -1);
  EXPECT_EQ(s.com.at(1).uart_irq, -1);
  // A UART card of its own, for a board that configures a custom port.
  s = Parse({{"DOOR_COM2", "tcp-listen:127.0.0.1:2323,base=2a0,irq=5,utf8"}}, error);
  ASSERT_EQ(error, "");
  // The base is written in hexadecimal without a prefix: "2a0" is 0x2A0, or 672. The options
  // follow the address, separated by commas, and utf8 still counts after the other two.
  EXPECT_EQ(s.com.at(2).uart_base, 0x2A0);
  EXPECT_EQ(s.com.at(2).uart_irq, 5);
  EXPECT_TRUE(s.com.at(2).utf8);
  // A three-wire cable and DEL as Backspace: off unless named.
  s = Parse({{"DOOR_COM1", "tty:/dev/ttyUSB0,3wire,delbs"},
             {"DOOR_COM2", "telnet-fd:3,delbs"},
             {"DOOR_COM3", "tty:/dev/ttyS0"}},
            error);
  ASSERT_EQ(error, "");
  EXPECT_TRUE(s.com.at(1).three_wire);
  EXPECT_TRUE(s.com.at(1).del_as_backspace);
  EXPECT_FALSE(s.com.at(2).three_wire);
  // delbs is taken on a telnet line as well as on a tty. 3wire is not: the table of malformed
  // values has it refused on telnet-fd.
  EXPECT_TRUE(s.com.at(2).del_as_backspace);
  EXPECT_FALSE(s.com.at(3).three_wire);
  EXPECT_FALSE(s.com.at(3).del_as_backspace);
}

// The web line: its address as the other listen lines take one, and the other pages whose
// WebSocket it takes; an origin is a scheme and a host, and belongs on a web line only.
TEST(MachineSettingsTest, WebLineSettings) {
  std::string error;
  MachineSettings s = Parse({{"DOOR_COM1", "web-listen:127.0.0.1:8023"}}, error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(s.com.at(1).kind, "web-listen");
  EXPECT_EQ(s.com.at(1).host, "127.0.0.1");
  EXPECT_EQ(s.com.at(1).port, 8023);
  EXPECT_TRUE(s.com.at(1).origins.empty());
  s = Parse({{"DOOR_COM1", "web-listen:[::1]:80,origin=https://bbs.example.org,origin=http://bbs.example.org:8080"}},
            error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(s.com.at(1).host, "::1");
  // The option may be repeated. Each one adds an entry, in the order written, and a port in the
  // origin is kept.
  EXPECT_EQ(s.com.at(1).origins, (std::vector<std::string>{"https://bbs.example.org", "http://bbs.example.org:8080"}));
  // In turn: no host, port 0, an empty origin, a wildcard, a scheme other than http or https, a
  // scheme without a host, an origin with a path, and an origin on a line that is not a web line.
  for (const char* bad :
       {"web-listen:8023", "web-listen:h:0", "web-listen:h:80,origin=", "web-listen:h:80,origin=*",
        "web-listen:h:80,origin=ftp://bbs.example.org", "web-listen:h:80,origin=https://",
        "web-listen:h:80,origin=https://bbs.example.org/door", "tcp-listen:h:23,origin=https://a.org"}) {
    Parse({{"DOOR_COM1", bad}}, error);
    // The error string is shared by all rounds, but an accepted value would clear it, so a message
    // left from the round before cannot make this pass.
    EXPECT_NE(error.find("DOOR_COM1: malformed value"), std::string::npos) << bad << ": " << error;
    EXPECT_NE(error.find("web-listen:HOST:PORT"), std::string::npos) << error;
  }
}

TEST(MachineSettingsTest, OtherVariablesParsed) {
  std::string error;
  // The drive list is normalised: "C=/srv/bbs/;d=/mnt/cd;" loses the slash at the end of the first
  // path, the letter d becomes D, and the closing semicolon adds no entry. The clock value splits
  // at the asterisk into a start time and the rate 60.
  MachineSettings s = Parse({{"DOOR_FOSSIL", "1"},
                             {"DOOR_DRIVES", "C=/srv/bbs/;d=/mnt/cd;"},
                             {"DOOR_CLOCK", "2026-12-22T23:59:30*60"},
                             {"DOOR_SCREEN", "dump:/tmp/screen.txt"},
                             {"DOOR_TRACE", "/tmp/trace.log"},
                             {"DOOR_KEYBOARD", "fd:7"}},
                            error, true, true);
  ASSERT_EQ(error, "");
  EXPECT_TRUE(s.fossil);
  EXPECT_EQ(s.drives, (std::map<char, std::string>{{'C', "/srv/bbs"}, {'D', "/mnt/cd"}}));
  EXPECT_EQ(s.clock_start.value_or(""), "2026-12-22T23:59:30");
  EXPECT_EQ(s.clock_rate, 60);
  EXPECT_EQ(s.screen, "dump");
  EXPECT_EQ(s.screen_dump_file, "/tmp/screen.txt");
  EXPECT_EQ(s.trace_file, "/tmp/trace.log");
  EXPECT_EQ(s.keyboard, "fd");
  EXPECT_EQ(s.keyboard_fd, 7);
  // A clock without an asterisk runs at rate 1, and February 29 is accepted because 2028 is a leap
  // year. An explicit "none" wins over the terminals that the two flags report.
  s = Parse(
      {{"DOOR_CLOCK", "2028-02-29T00:00:00"}, {"DOOR_SCREEN", "none"}, {"DOOR_KEYBOARD", "none"}, {"DOOR_FOSSIL", "0"}},
      error, true, true);
  ASSERT_EQ(error, "");
  EXPECT_EQ(s.clock_rate, 1);
  EXPECT_FALSE(s.fossil);
  EXPECT_EQ(s.screen, "none");
  EXPECT_EQ(s.keyboard, "none");
}

// The variables are read in one order, and the first malformed one is the one named; an empty
// value is unset; a refusal gives back no settings at all.
TEST(MachineSettingsTest, VariablesAreReadInOrderAndTheFirstFaultIsNamed) {
  std::vector<std::string> asked;
  const std::map<std::string, std::string> env = {
      {"DOOR_COM2", "stdio"}, {"DOOR_FOSSIL", ""}, {"DOOR_SCREEN", ""}, {"DOOR_KEYBOARD", ""}, {"DOOR_TRACE", ""}};
  std::string error;
  MachineSettings s = ParseMachineSettings(
      [&](const char* name) -> const char* {
        // Recording each name as it is asked for shows both the order and that no variable is
        // asked for twice.
        asked.emplace_back(name);
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
      },
      true, false, error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(asked, (std::vector<std::string>{"DOOR_COM1", "DOOR_COM2", "DOOR_COM3", "DOOR_COM4", "DOOR_COM5",
                                             "DOOR_COM6", "DOOR_COM7", "DOOR_COM8", "DOOR_FOSSIL", "DOOR_DRIVES",
                                             "DOOR_CLOCK", "DOOR_SCREEN", "DOOR_TRACE", "DOOR_KEYBOARD"}));
  EXPECT_EQ(s.com.size(), 1u);
  EXPECT_EQ(s.com.at(2).kind, "stdio");
  EXPECT_FALSE(s.fossil);
  EXPECT_EQ(s.screen, "terminal");  // the defaults follow the terminals there are
  EXPECT_EQ(s.keyboard, "none");
  EXPECT_EQ(s.trace_file, "");

  // The map sorts its keys, so the order in which a case lists them means nothing. DOOR_CLOCK
  // sorts before DOOR_DRIVES, yet the drives are the ones named, because they are read first.
  struct Case {
    std::map<std::string, std::string> env;
    const char* named;
  } cases[] = {
      {{{"DOOR_COM3", "bad"}, {"DOOR_COM2", "worse"}}, "DOOR_COM2: "},
      {{{"DOOR_KEYBOARD", "keys"}, {"DOOR_FOSSIL", "yes"}}, "DOOR_FOSSIL: "},
      {{{"DOOR_CLOCK", "now"}, {"DOOR_DRIVES", "C:/srv"}}, "DOOR_DRIVES: "},
      {{{"DOOR_SCREEN", "vga"}, {"DOOR_CLOCK", "now"}}, "DOOR_CLOCK: "},
      {{{"DOOR_KEYBOARD", "keys"}, {"DOOR_SCREEN", "vga"}, {"DOOR_COM1", "stdio"}}, "DOOR_SCREEN: "},
      {{{"DOOR_KEYBOARD", "fd:x"}, {"DOOR_FOSSIL", "1"}, {"DOOR_TRACE", "/tmp/t"}}, "DOOR_KEYBOARD: "},
  };
  for (const Case& c : cases) {
    s = Parse(c.env, error);
    // rfind with position 0 matches only at the start, so the message has to begin with the
    // variable's name.
    EXPECT_EQ(error.rfind(c.named, 0), 0u) << c.named << " " << error;
    // Good values read before the fault are dropped too. In the last case DOOR_FOSSIL and
    // DOOR_TRACE are valid and come before DOOR_KEYBOARD, yet neither shows in the result.
    EXPECT_TRUE(s.com.empty()) << c.named;
    EXPECT_FALSE(s.fossil) << c.named;
    EXPECT_EQ(s.trace_file, "") << c.named;
    EXPECT_EQ(s.screen, MachineSettings{}.screen) << c.named;  // not "none", which parsing gives here
  }
}

TEST(MachineSettingsTest, MalformedValuesNameTheVariableAndTheValue) {
  struct Case {
    const char* variable;
    const char* value;
  };
  // Some values fail on a limit: port 70000 is above 65535, and 2026 has no February 29.
  // "C=/a;c=/b" maps one drive twice, since letters are folded to upper case. An empty option is
  // refused, at the end or between commas, unlike the closing semicolon of a drive list.
  const Case cases[] = {
      {"DOOR_COM1", "telnet-listen:2323"},
      {"DOOR_COM1", "telnet-listen:host:"},
      {"DOOR_COM1", "tcp-listen::23"},
      {"DOOR_COM3", "tcp-listen:h:70000"},
      {"DOOR_COM1", "tcp-listen:h:23x"},
      {"DOOR_COM1", "fd:"},
      {"DOOR_COM1", "fd:-1"},
      {"DOOR_COM1", "telnet-fd:three"},
      {"DOOR_COM1", "tty:"},
      {"DOOR_COM1", "stdio:x"},
      {"DOOR_COM1", "serial:/dev/ttyS0"},
      {"DOOR_COM1", "stdio,utf16"},
      {"DOOR_COM1", "stdio,"},
      {"DOOR_FOSSIL", "yes"},
      {"DOOR_DRIVES", "C:/srv"},
      {"DOOR_DRIVES", "CC=/srv"},
      {"DOOR_DRIVES", "C="},
      {"DOOR_DRIVES", "C=/a;c=/b"},
      {"DOOR_DRIVES", "1=/srv"},
      {"DOOR_CLOCK", "2026-12-22 10:00:00"},
      {"DOOR_CLOCK", "2026-13-01T10:00:00"},
      {"DOOR_CLOCK", "2026-02-29T10:00:00"},
      {"DOOR_CLOCK", "2026-12-22T24:00:00"},
      {"DOOR_CLOCK", "2026-12-22T10:60:00"},
      {"DOOR_CLOCK", "2026-12-22T10:00:00*"},
      {"DOOR_CLOCK", "2026-12-22T10:00:00*-2"},
      {"DOOR_CLOCK", "2026-12-22T10:00:00*0"},
      {"DOOR_CLOCK", "2026-12-22T10:00"},
      {"DOOR_SCREEN", "dump:"},
      {"DOOR_SCREEN", "vga"},
      {"DOOR_KEYBOARD", "fd:x"},
      {"DOOR_KEYBOARD", "keys"},
      {"DOOR_COM1", "stdio,base=0"},
      {"DOOR_COM1", "stdio,base=12345"},
      {"DOOR_COM1", "stdio,base=2G0"},
      {"DOOR_COM1", "stdio,irq=8"},
      {"DOOR_COM1", "stdio,irq="},
      {"DOOR_COM1", "stdio,lock=49"},
      {"DOOR_COM1", "stdio,lock=115201"},
      {"DOOR_COM1", "stdio,utf8,,auto"},
      {"DOOR_COM1", "telnet-fd:3,3wire"},  // a cable option on a line without a cable
      {"DOOR_COM1", "tty:/dev/ttyS0,3wires"},
  };
  for (const Case& c : cases) {
    std::string error;
    Parse({{c.variable, c.value}}, error);
    EXPECT_NE(error.find(c.variable), std::string::npos) << c.variable << "=" << c.value << ": " << error;
    // The whole value has to appear in double quotes, even when only one option in it is wrong.
    EXPECT_NE(error.find(std::string("\"") + c.value + "\""), std::string::npos) << error;
  }
}

// A malformed setting stops the program before the machine boots: message and exit code 1.
bool program_ran = false;
// Handed to RunProgram as the program's body, so the flag stays false only if the refusal comes
// before the body is entered.
void MarkRan() { program_ran = true; }

TEST(MachineSettingsTest, RunProgramRefusesAMalformedSetting) {
  setenv("DOOR_CLOCK", "yesterday", 1);
  char name[] = "yakrank";
  char* argv[] = {name, nullptr};
  ::testing::internal::CaptureStderr();
  int code = RunProgram(1, argv, MarkRan);
  std::string err = ::testing::internal::GetCapturedStderr();
  // Cleared before the checks, so that the bad value does not reach later tests that read the
  // environment or start a child process.
  unsetenv("DOOR_CLOCK");
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(program_ran);
  EXPECT_NE(err.find("DOOR_CLOCK"), std::string::npos) << err;
  EXPECT_NE(err.find("yesterday"), std::string::npos) << err;
}

// The settings as the door reads them from its own environment: each variable by its whole
// name, not by a longer or shorter one that begins the same way.
TEST(MachineSettingsTest, ReadFromTheEnvironmentByTheirWholeNames) {
  // Each near miss would show if names were matched by their beginnings: DOOR_DRIVESX would map
  // drive D, and DOOR_COM10 taken for DOOR_COM1 would be refused as malformed. The screen and
  // keyboard are set so that the result does not depend on whether the test runs on a terminal.
  const std::map<std::string, std::string> set = {
      {"DOOR_DRIVESX", "D=/elsewhere"}, {"DOOR_DRIVES", "C=/srv/bbs"}, {"DOOR_SCREE", "dump:/nowhere/x"},
      {"DOOR_SCREEN", "none"},          {"DOOR_KEYBOARD", "none"},     {"DOOR_TRACE_FILE", "/nowhere/trace"},
      {"DOOR_COM10", "tcp-listen:1"},
  };
  for (const auto& [name, value] : set) setenv(name.c_str(), value.c_str(), 1);
  std::string error;
  const MachineSettings s = ReadMachineSettings(error);
  for (const auto& [name, value] : set) unsetenv(name.c_str());
  EXPECT_EQ(error, "");
  EXPECT_EQ(s.drives, (std::map<char, std::string>{{'C', "/srv/bbs"}}));
  EXPECT_EQ(s.screen, "none");
  EXPECT_EQ(s.keyboard, "none");
  EXPECT_EQ(s.trace_file, "");
  EXPECT_TRUE(s.com.empty());
}

}  // namespace

namespace {

// The trace of a booted machine: one time-stamped line per event, on the machine's clock.
TEST(MachineTraceTest, TraceAppendsTimeStampedLinesWhileTheMachineRuns) {
  // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/yak-trace-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string file = std::string(tmpl) + "/trace.log";
  platform::MachineSettings settings;
  settings.screen = "none";
  settings.keyboard = "none";
  settings.clock_start = std::string("2026-12-22T23:59:58");
  // At rate 0 the stamps depend only on AdvanceClockMs, so they can be compared exactly. The text
  // form refuses "*0", so the field is set directly.
  settings.clock_rate = 0;
  settings.trace_file = file;
  platform::BootMachine(settings);
  platform::Trace("carrier on");
  platform::AdvanceClockMs(2500);
  platform::Trace("DTR off");
  platform::PowerOff();
  platform::Trace("after power-off goes nowhere");
  std::ifstream in(file);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("2026-12-22 23:59:58.00 carrier on\n"), std::string::npos) << all;
  // 23:59:58.00 plus 2500 ms is 00:00:00.50 on the next day, so the date has to roll over along
  // with the time.
  EXPECT_NE(all.find("2026-12-23 00:00:00.50 DTR off\n"), std::string::npos) << all;
  EXPECT_EQ(all.find("after power-off"), std::string::npos) << all;
  std::filesystem::remove_all(tmpl);
}

}  // namespace

namespace {

// The built door refuses a malformed setting before it touches anything, naming the variable.
TEST(MachineSettingsBinaryTest, TheDoorRefusesAMalformedSettingWithExitCode1) {
  struct Case {
    const char* variable;
    const char* value;
  };
  // The variables are taken from the beginning, middle and end of the reading order. The child
  // process shows what the in-process test cannot: the exit code and error text of the real
  // program.
  for (const Case& c :
       {Case{"DOOR_COM1", "telnet-listen:nohost"}, Case{"DOOR_DRIVES", "C:/srv"}, Case{"DOOR_KEYBOARD", "fd:x"}}) {
    yaktest::ChildResult r = yaktest::RunBinary(YAK_BINARY, {"1"}, {{c.variable, c.value}, {"DOOR_SCREEN", "none"}});
    EXPECT_EQ(r.exit_code, 1) << c.variable;
    EXPECT_NE(r.stderr_text.find(c.variable), std::string::npos) << r.stderr_text;
    EXPECT_NE(r.stderr_text.find(c.value), std::string::npos) << r.stderr_text;
  }
}

}  // namespace

namespace {

// What start-up asks the machine before it opens the port: the lines wired, the FOSSIL driver,
// the drives mapped.
TEST(MachineQueriesTest, TellWhatTheMachineHas) {
  platform::testing::TestMachineConfig config;
  config.caller_on_com1 = true;
  config.fossil = false;
  platform::testing::BootTestMachine(config);
  EXPECT_TRUE(ComPortWired(1));
  EXPECT_FALSE(ComPortWired(2));
  // Numbers outside COM1 to COM8 answer false and are not an error.
  EXPECT_FALSE(ComPortWired(0));
  EXPECT_FALSE(ComPortWired(9));
  EXPECT_TRUE(UartBaseWired(0x3F8));   // COM1's usual base
  EXPECT_FALSE(UartBaseWired(0x2F8));  // COM2's, with nothing behind it
  EXPECT_FALSE(FossilLoaded());
  SetDriveMap({{'C', "/tmp"}});
  EXPECT_TRUE(DosDriveMapped('C'));
  // The query folds case, so a lower-case letter finds the drive mapped as C.
  EXPECT_TRUE(DosDriveMapped('c'));
  EXPECT_FALSE(DosDriveMapped('D'));

  config.caller_on_com1 = false;
  config.fossil = true;
  // Booting again replaces the machine before it: COM1 is no longer wired. The FOSSIL driver
  // counts as loaded even with no caller on COM1.
  platform::testing::BootTestMachine(config);
  EXPECT_FALSE(ComPortWired(1));
  EXPECT_FALSE(UartBaseWired(0x3F8));
  EXPECT_TRUE(FossilLoaded());
  PowerOff();
}

}  // namespace
