// The messages a sysop reads when the door will not run, as a board's script meets them: the
// door's standard error is a pipe and there is no terminal, so every refusal and run-time error
// report must reach standard error as well as the local screen, name the setting that is
// missing where the door can know it, and show control bytes from outside as '?'.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "support/test_machine.h"

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

const std::string kSquare = "\xE2\x96\xA0";  // code page 437 FEh in UTF-8

class StartMessagesTest : public yaktest::DoorTest {
 protected:
  // Runs the door from a script: no terminal, standard output and error pipes, the local
  // screen dumped to screen.txt unless the environment says otherwise.
  // The sysop's keys (key names) come from standard input.
  yaktest::ChildResult Run(const std::vector<std::string>& args, Env env, const std::string& keys = "") {
    std::remove(HostPathOf("screen.txt").c_str());
    WriteFile("keys.txt", keys);
    const int keys_fd = open(HostPathOf("keys.txt").c_str(), O_RDONLY);
    env.insert(env.begin(), {{"DOOR_DRIVES", "C=" + board_dir},
                             {"DOOR_CLOCK", machine.clock_start},
                             {"DOOR_SCREEN", "dump:" + HostPathOf("screen.txt")},
                             {"DOOR_KEYBOARD", "fd:0"}});
    const auto started = std::chrono::steady_clock::now();
    auto r = yaktest::RunBinary(YAK_BINARY, args, env, 30, keys_fd);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    close(keys_fd);
    return r;
  }
  double seconds = 0;
};

TEST_F(StartMessagesTest, RefusalsReachStandardErrorWithTheFixNamed) {
  WriteBoard();
  struct Case {
    const char* what;
    Env env;  // VELTOR and the machine settings of the case
    std::vector<std::string> args;
    std::vector<std::string> stderr_lines;
    std::string journal;  // the line that ends standard error
  } cases[] = {
      {"no VELTOR",
       {{"VELTOR", ""}},
       {"1"},
       {kSquare + " Set enviromentstring (e.g. SET VELTOR=C:\\VELTOR)"},
       "yakrank: node 1: refused (Set enviromentstring (e.g. SET VELTOR=C:\\VELTOR)), exit code 1"},
      {"a bad node number",
       {{"VELTOR", "C:\\"}},
       {"abc"},
       {kSquare + " Nodenumber expected on Commandline [1-225]"},
       "yakrank: refused (Nodenumber expected on Commandline [1-225]), exit code 1"},
      {"no CONFIG",
       {{"VELTOR", "C:\\"}},
       {"2"},
       {kSquare + " C:\\CONFIG.2 does not exist!"},
       "yakrank: node 2: refused (C:\\CONFIG.2 does not exist!), exit code 1"},
      {"CONFIG on a drive that is not mapped",
       {{"VELTOR", "D:\\BBS"}},
       {"1"},
       {kSquare + " D:\\BBS\\CONFIG.1 does not exist!",
        kSquare + " Drive D: is not mapped: set DOOR_DRIVES, e.g. DOOR_DRIVES=D=/srv/bbs"},
       "yakrank: node 1: refused (D:\\BBS\\CONFIG.1 does not exist!), exit code 1"},
      {"a mapped drive whose folder is missing",
       {{"VELTOR", "C:\\"}, {"DOOR_DRIVES", "C=/nonexistent/yak-bbs"}},
       {"1"},
       {kSquare + " C:\\CONFIG.1 does not exist!",
        kSquare + " Drive C: is /nonexistent/yak-bbs (DOOR_DRIVES), a folder that does not exist."},
       "yakrank: node 1: refused (C:\\CONFIG.1 does not exist!), exit code 1"},
      // A name from outside shows its control bytes as '?' (an ESC here would reach the
      // sysop's terminal through the board's log of standard error).
      {"control bytes in the name",
       {{"VELTOR", "C:\\B\x1B[2JB\a"}},
       {"1"},
       {kSquare + " C:\\B?[2JB?\\CONFIG.1 does not exist!"},
       "yakrank: node 1: refused (C:\\B?[2JB?\\CONFIG.1 does not exist!), exit code 1"},
  };
  for (const Case& c : cases) {
    auto r = Run(c.args, c.env);
    EXPECT_EQ(r.exit_code, 1) << c.what << "\n" << r.stderr_text;
    std::string expected;
    for (const std::string& line : c.stderr_lines) expected += line + "\n";
    EXPECT_EQ(r.stderr_text, expected + c.journal + "\n") << c.what;
    // The local screen shows the same lines below the banner, as before.
    const std::string screen = ReadFile("screen.txt");
    for (const std::string& line : c.stderr_lines)
      EXPECT_NE(screen.find(line + "\n"), std::string::npos) << c.what << "\n" << screen;
  }
}

TEST_F(StartMessagesTest, ARemoteNodeWithoutItsLineIsRefusedAtOnce) {
  const std::string kNoCom1 = kSquare + " BBS closed with errors.\n" + kSquare +
                              " No line is wired to COM1 (BaudRate 38400, a remote node).\n" + kSquare +
                              " Set DOOR_COM1, e.g. DOOR_COM1=telnet-listen:0.0.0.0:2323,auto.\n";
  struct Case {
    const char* what;
    uint8_t comm_driver;
    uint8_t com_port;
    uint8_t local_mode;
    Env env;
    int exit_code;
    std::string stderr_lines;  // empty: only the line of the end
    std::string journal;       // the line that ends standard error
  } cases[] = {
      {"UART node, no DOOR_COM1",
       2,
       1,
       0,
       {},
       1,
       kNoCom1,
       "yakrank: node 1, caller Test Caller: refused (No line is wired to COM1 (BaudRate 38400, a remote node)), "
       "exit code 1"},
      {"FOSSIL node, no DOOR_FOSSIL",
       1,
       1,
       0,
       {},
       1,
       kSquare + " BBS closed with errors.\n" + kSquare + " Fossil driver is not loaded.\n" + kSquare +
           " CommDriver 1 uses a FOSSIL driver: set DOOR_FOSSIL=1 to load one.\n",
       "yakrank: node 1, caller Test Caller: refused (Fossil driver is not loaded), exit code 1"},
      {"FOSSIL node, no DOOR_COM1",
       1,
       1,
       0,
       {{"DOOR_FOSSIL", "1"}},
       1,
       kNoCom1,
       "yakrank: node 1, caller Test Caller: refused (No line is wired to COM1 (BaudRate 38400, a remote node)), "
       "exit code 1"},
      {"UART node on a port the driver does not have",
       2,
       9,
       0,
       {{"DOOR_COM1", "fd:0"}},
       1,
       kSquare + " BBS closed with errors.\n" + kSquare + " COM port 9 is not supported (ports 1 to 8).\n",
       "yakrank: node 1, caller Test Caller: refused (COM port 9 is not supported (ports 1 to 8)), exit code 1"},
      // The sysop's own logon on a remote node needs no line: the report runs and ends.
      {"local logon on a remote node",
       2,
       1,
       1,
       {},
       0,
       "",
       "yakrank: node 1, caller Test Caller: normal end, exit code 0"},
  };
  for (const Case& c : cases) {
    UseRemoteCaller();
    config.CommDriver = c.comm_driver;
    config.ComPort = c.com_port;
    door.LocalMode = c.local_mode;
    WriteBoard();
    WriteUsers({{"Ada Lovelace", 7200, 1800}});
    Env env = c.env;
    env.push_back({"VELTOR", "C:\\"});
    auto r = Run({"1"}, env, "x");
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n" << r.stderr_text;
    EXPECT_EQ(r.stderr_text, c.stderr_lines + c.journal + "\n") << c.what;
    if (c.stderr_lines.empty()) {
      EXPECT_NE(ReadFile("screen.txt").find("Ada Lovelace"), std::string::npos) << c.what;
      continue;
    }
    EXPECT_NE(ReadFile("screen.txt").find(c.stderr_lines), std::string::npos) << c.what << "\n"
                                                                              << ReadFile("screen.txt");
    EXPECT_LT(seconds, 10) << c.what << ": the refusal comes at once";
  }
}

TEST_F(StartMessagesTest, RunTimeErrorReportReachesStandardErrorWithControlBytesShown) {
  // The capture file's directory does not exist, and its name carries an ESC and a BEL.
  door.CaptureOn = 1;
  config.LogDir =
      "C:\\NO\x1B"
      "DIR\a";
  WriteBoard();
  auto r = Run({"1"}, {{"VELTOR", "C:\\"}});
  EXPECT_EQ(r.exit_code, 3) << r.stderr_text;
  const std::string report = "Runtime error 3: Path not found (C:\\NO?DIR?\\VELCAP.1)";
  EXPECT_EQ(r.stderr_text,
            report + "\nyakrank: node 1, caller Test Caller: run-time error (" + report + "), exit code 3\n");
  EXPECT_NE(ReadFile("screen.txt").find(report + "\n"), std::string::npos) << ReadFile("screen.txt");
}

TEST_F(StartMessagesTest, HelpAndVersionAnswerWithoutABoard) {
  for (const char* option : {"--help", "--version"}) {
    auto r = Run({option}, {});
    EXPECT_EQ(r.exit_code, 0) << option << r.stderr_text;
    EXPECT_EQ(r.stderr_text, "") << option;
    const std::string expected = std::string(option) == "--help" ? "Usage: yakrank NODE [QUICK]\n" : "yakrank ";
    EXPECT_EQ(r.stdout_text.rfind(expected, 0), 0u) << option << "\n" << r.stdout_text;
  }
  // A board still passes only the node number; the door then runs as ever.
  auto r = Run({"--help", "x"}, {{"VELTOR", "C:\\"}});
  EXPECT_EQ(r.exit_code, 1);
}

}  // namespace
