// The sysop's Alt keys on a stock xterm (its default resources send Alt-x as "ø", the key with
// bit 8 set), under an X server of the test's own with keys typed by xdotool, in a UTF-8 locale
// and in the bare POSIX locale of a fresh machine: Alt-H hangs up the caller, Alt-X exits with
// 100, Alt-3 shows status page 3, a typed "é" in a chat is an "é", and after the door the xterm
// sends Alt as it did before. Then the same questions and answers on a terminal the test plays
// itself (a pseudo-terminal), for the answers an xterm never gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/door_process.h"
#include "support/loopback_socket.h"
#include "support/test_machine.h"
#include "support/vt_screen.h"
#include "support/xterm_session.h"

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

struct Locale {
  const char* name;
  Env env;                  // for xterm and all it runs ("" removes a variable)
  const char* alt_x_after;  // what the xterm sends for Alt-x with its own setting
};
// The case by its name in test listings (a stable name, not the object's bytes).
void PrintTo(const Locale& locale, std::ostream* out) { *out << locale.name; }

const Locale kLocales[] = {
    {"Utf8", {{"LANG", "C.UTF-8"}, {"LC_ALL", ""}, {"LC_CTYPE", ""}}, "\xC3\xB8"},
    {"Posix", {{"LANG", ""}, {"LC_ALL", ""}, {"LC_CTYPE", ""}}, "\xF8"},
};

class XtermAltKeysTest : public yaktest::DoorTest, public ::testing::WithParamInterface<Locale> {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    if (!yaktest::XtermSession::Installed()) GTEST_SKIP() << "Xvfb, xterm or xdotool is not installed";
    door.UserName = "Grace Hopper";
    door.Location = "Arlington";
    door.TimeLeft = 3600;
    config.PreHangupString = PString("GOODBYE");
    WriteUsers({{"Ada Lovelace", 7200, 1800}, {"Alan Turing", 600, 300}});
  }
  void TearDown() override {
    if (client >= 0) close(client);
    xterm.Stop();
    DoorTest::TearDown();
  }

  // Runs the door in a fresh xterm with the settings given; after the door the xterm's shell
  // reads three bytes typed there raw into the file "after", as `od` would show them.
  void StartDoor(const Locale& locale, const std::string& settings) {
    WriteBoard();
    for (const char* file : {"exit-code", "after", "screen.txt"}) std::remove(HostPathOf(file).c_str());
    const std::string command =
        "env VELTOR='C:\\' DOOR_DRIVES='C=" + board_dir + "' DOOR_CLOCK=" + machine.clock_start +
        " DOOR_KEYBOARD=terminal DOOR_TRACE='" + HostPathOf("trace.txt") + "' " + settings + " " + YAK_BINARY +
        " 1 2>'" + HostPathOf("stderr.txt") + "'; echo $? > '" + HostPathOf("exit-code") +
        "'; stty raw -echo; dd bs=1 count=3 of='" + HostPathOf("after.part") + "' 2>/dev/null; mv '" +
        HostPathOf("after.part") + "' '" + HostPathOf("after") + "'; stty sane";
    std::string error;
    ASSERT_TRUE(xterm.Start(command, locale.env, error)) << error;
  }
  // A remote node whose caller is connected on a TCP line; returns once the report is shown.
  void StartRemoteDoor(const Locale& locale) {
    UseRemoteCaller();
    const int port = yaktest::FreePort();
    ASSERT_NO_FATAL_FAILURE(StartDoor(locale, "DOOR_COM1=tcp-listen:127.0.0.1:" + std::to_string(port)));
    client = yaktest::ConnectTo(port);
    ASSERT_GE(client, 0) << ReadFile("stderr.txt");
    seen = yaktest::ReadUntil(client, "Alan Turing");
    ASSERT_NE(seen.find("Ada Lovelace"), std::string::npos) << seen << ReadFile("stderr.txt");
    ASSERT_NO_FATAL_FAILURE(WaitUntilAltIsAsked());
  }
  // The door has the xterm's answer and set the mode (its trace says so).
  void WaitUntilAltIsAsked() {
    ASSERT_TRUE(WaitForFileText("trace.txt", "sysop's terminal: Alt keys as ESC and the key (metaSendsEscape set"))
        << ReadFile("trace.txt") << ReadFile("stderr.txt");
  }
  void Keys(const std::vector<std::string>& keys) {
    ASSERT_TRUE(xterm.Keys(keys)) << ReadFile("stderr.txt") << ReadFile("exit-code");
  }
  std::string ExitCode() { return WaitForFile("exit-code"); }
  // After the door: Alt-x and two z typed into the shell's raw read. The xterm closes once the
  // read has its three bytes, which may come before the last z.
  void ExpectOwnAltSetting(const Locale& locale) {
    xterm.Keys({"alt+x", "z", "z"});
    const std::string after = WaitForFile("after");
    EXPECT_EQ(after, (std::string(locale.alt_x_after) + "zz").substr(0, 3)) << "the xterm's Alt setting";
  }

  yaktest::XtermSession xterm;
  int client = -1;
  std::string seen;
};

// The door drawn on the xterm, as a sysop starts it: the end keys tell hang-up from exit.
TEST_P(XtermAltKeysTest, AltHHangsUpAndAltXExits) {
  struct Case {
    const char* key;
    const char* exit_code;
    bool hung_up;  // the caller got the hang-up string and the trace says the door hung up
  } cases[] = {{"alt+h", "0\n", true}, {"alt+x", "100\n", false}};
  for (const Case& c : cases) {
    std::remove(HostPathOf("trace.txt").c_str());
    ASSERT_NO_FATAL_FAILURE(StartRemoteDoor(GetParam())) << c.key;
    Keys({c.key});
    const std::string rest = yaktest::ReadUntil(client, "", 20000);
    EXPECT_EQ(ExitCode(), c.exit_code) << c.key << ReadFile("stderr.txt");
    EXPECT_EQ(rest.find("GOODBYE\r\r") != std::string::npos, c.hung_up) << c.key << rest;
    EXPECT_EQ(ReadFile("trace.txt").find("hung up by the door") != std::string::npos, c.hung_up)
        << c.key << ReadFile("trace.txt");
    ExpectOwnAltSetting(GetParam());
    close(client);
    client = -1;
    xterm.Stop();
  }
}

// The local screen in its dump, the keys on the xterm: Alt-3 turns the status line's page.
TEST_P(XtermAltKeysTest, AltThreeShowsStatusPageThree) {
  ASSERT_NO_FATAL_FAILURE(StartDoor(GetParam(), "DOOR_SCREEN=dump:'" + HostPathOf("screen.txt") + "'"));
  ASSERT_TRUE(WaitForFileText("screen.txt", " User:Grace Hopper")) << ReadFile("stderr.txt");
  ASSERT_NO_FATAL_FAILURE(WaitUntilAltIsAsked());
  Keys({"alt+3"});
  EXPECT_TRUE(WaitForFileText("screen.txt", " Next event:")) << ReadFile("screen.txt");
  Keys({"alt+x"});
  EXPECT_EQ(ExitCode(), "100\n") << ReadFile("stderr.txt");
  ExpectOwnAltSetting(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Locales, XtermAltKeysTest, ::testing::ValuesIn(kLocales),
                         [](const auto& info) { return std::string(info.param.name); });

// The sysop of a headless door attaches from a stock xterm: boardtool attach asks the xterm the
// same way and gives it back when the door ends.
TEST_P(XtermAltKeysTest, AltKeysThroughBoardtoolAttach) {
  const std::string socket_path = HostPathOf("CONSOLE.1");  // where boardtool nodes looks for it
  WriteBoard();
  const yaktest::EnvList env = {{"VELTOR", "C:\\"},
                                {"DOOR_DRIVES", "C=" + board_dir},
                                {"DOOR_SCREEN", "dump:" + HostPathOf("screen.txt")},
                                {"DOOR_KEYBOARD", "none"},
                                {"DOOR_CLOCK", machine.clock_start},
                                {"DOOR_CONSOLE", "unix:" + socket_path}};
  yaktest::ChildProcess pid = yaktest::StartDoorProcess(env, HostPathOf("stderr.txt"));
  ASSERT_TRUE(pid.started());
  ASSERT_TRUE(WaitForFileText("screen.txt", " User:Grace Hopper")) << ReadFile("stderr.txt");
  std::string error;
  ASSERT_TRUE(xterm.Start(std::string(BOARDTOOL_BINARY) + " attach '" + socket_path + "' 2>'" +
                              HostPathOf("attach.err") + "'; stty raw -echo; dd bs=1 count=3 of='" +
                              HostPathOf("after.part") + "' 2>/dev/null; mv '" + HostPathOf("after.part") + "' '" +
                              HostPathOf("after") + "'; stty sane",
                          GetParam().env, error))
      << error;
  // The viewer takes the keyboard once it has the xterm's answers.
  bool holds = false;
  for (int attempt = 0; attempt < 400 && !holds; ++attempt) {
    holds = yaktest::RunBinary(BOARDTOOL_BINARY, {"nodes", board_dir, "--format", "json"}, {})
                .stdout_text.find("\"keyboard\": true") != std::string::npos;
    if (!holds) usleep(25 * 1000);
  }
  ASSERT_TRUE(holds) << ReadFile("attach.err");
  Keys({"alt+3"});
  EXPECT_TRUE(WaitForFileText("screen.txt", " Next event:")) << ReadFile("screen.txt") << ReadFile("attach.err");
  Keys({"alt+x"});
  EXPECT_EQ(yaktest::WaitExit(pid, 20), 100) << ReadFile("stderr.txt") << ReadFile("attach.err");
  ExpectOwnAltSetting(GetParam());
}

// An "é" typed in the line chat reaches the caller as code page 437's "é" (82h): the door reads
// the xterm's accented letters as text, not as Alt keys.
class XtermChatTest : public XtermAltKeysTest {};

TEST_F(XtermChatTest, TypedAccentedLetterStaysALetter) {
  WriteChatTexts();
  ASSERT_NO_FATAL_FAILURE(StartRemoteDoor(kLocales[0]));
  Keys({"F1"});
  for (int i = 0; i < 100 && yaktest::Shown(seen).find("Chat begins.") == std::string::npos; ++i)
    seen += yaktest::ReadUntil(client, "\x01", 200);
  ASSERT_NE(yaktest::Shown(seen).find("Chat begins."), std::string::npos) << seen;
  Keys({"c", "a", "f", "eacute", "egrave"});
  for (int i = 0; i < 100 && yaktest::Shown(seen).find("caf\x82\x8A") == std::string::npos; ++i)
    seen += yaktest::ReadUntil(client, "\x01", 200);
  EXPECT_NE(yaktest::Shown(seen).find("caf\x82\x8A"), std::string::npos) << seen;
  Keys({"F1"});
  EXPECT_EQ(ExitCode(), "0\n") << ReadFile("stderr.txt");
  EXPECT_EQ(ReadFile("trace.txt").find("hung up by the door"), std::string::npos) << ReadFile("trace.txt");
}

// The door's sysop terminal played by the test on a pseudo-terminal: it reads the door's
// questions, gives the answers of the case, types a key or sends a signal, and reads what the
// door sets on the terminal up to its end.
class PlayedTerminalTest : public yaktest::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    door.UserName = "Grace Hopper";
    WriteUsers({{"Ada Lovelace", 7200, 1800}});
    WriteBoard();
  }
  void TearDown() override {
    pid.Stop();  // killed when still running
    if (master >= 0) close(master);
    DoorTest::TearDown();
  }

  // The door with the pseudo-terminal as its controlling terminal (/dev/tty).
  void Start() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);
    const std::string stderr_file = HostPathOf("stderr.txt");
    const Env env = {{"VELTOR", "C:\\"},
                     {"DOOR_DRIVES", "C=" + board_dir},
                     {"DOOR_CLOCK", machine.clock_start},
                     {"DOOR_SCREEN", "dump:" + HostPathOf("screen.txt")},
                     {"DOOR_KEYBOARD", "terminal"},
                     {"TERM", "xterm"}};
    pid = yaktest::ForkChild([&] {
      const int tty = open(slave.c_str(), O_RDWR);  // the new session's controlling terminal
      const int null_fd = open("/dev/null", O_RDWR);
      const int err = open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (tty < 0 || null_fd < 0 || err < 0) _exit(126);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(err, 2);
      close(tty);
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      execl(YAK_BINARY, YAK_BINARY, "1", static_cast<char*>(nullptr));
      return 127;
    });
    ASSERT_TRUE(pid.started());
  }
  // Reads what the door wrote to its terminal until it holds text ("": until the door closed
  // it) or about ten seconds pass.
  void ReadTerminal(const std::string& text) {
    for (int waited = 0; waited < 10000 && (text.empty() || written.find(text) == std::string::npos);) {
      pollfd p{master, POLLIN, 0};
      char chunk[256];
      const ssize_t n = poll(&p, 1, 50) > 0 ? read(master, chunk, sizeof chunk) : 0;
      if (n > 0) {
        written.append(chunk, static_cast<size_t>(n));
        continue;
      }
      // Nothing, or no terminal open on the other side: before the door opened it, or at its end.
      if (n < 0 && text.empty()) return;
      if (n < 0) usleep(50 * 1000);
      waited += 50;
    }
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  int master = -1;
  yaktest::ChildProcess pid;
  std::string written;
};

TEST_F(PlayedTerminalTest, TheDoorSetsOnlyWhatTheTerminalSaysItCanAndGivesItBack) {
  const std::string questions = "\x1b[?1036$p\x1b[?1034$p\x1b[c";
  const std::string set = "\x1b[?1036h", reset = "\x1b[?1036l";
  const std::string xterm_answers = "\x1b[?1036;2$y\x1b[?1034;1$y\x1b[?64;1;2;6;9;15;18;21;22c";
  const std::string e_grave = "\xC3\xA8";  // what xterm's 8-bit Alt-h and a typed "è" both send
  struct Case {
    const char* what;
    std::string answers;
    std::string key;  // typed, or
    int signal;       // sent
    bool sets;        // metaSendsEscape set for the door and reset at its end
    bool hangs_up;    // the key was Alt-H
  } cases[] = {
      {"xterm, Alt as ESC h", xterm_answers, "\x1bh", 0, true, true},
      {"xterm, a typed letter", xterm_answers, e_grave, 0, true, false},
      {"xterm, SIGTERM", xterm_answers, "", SIGTERM, true, false},
      {"xterm, a signal that kills", xterm_answers, "", SIGUSR1, true, false},
      {"mode unknown, Alt with bit 8", "\x1b[?1036;0$y\x1b[?1034;1$y\x1b[?62c", e_grave, 0, false, true},
      {"mode always set", "\x1b[?1036;3$y\x1b[?1034;1$y\x1b[?62c", e_grave, 0, false, false},
      {"mode unknown, no 8-bit input", "\x1b[?1036;0$y\x1b[?1034;0$y\x1b[?62c", e_grave, 0, false, false},
      {"no answers", "", e_grave, 0, false, false},
  };
  for (const Case& c : cases) {
    written.clear();
    std::remove(HostPathOf("screen.txt").c_str());
    ASSERT_NO_FATAL_FAILURE(Start()) << c.what;
    ReadTerminal(questions);
    ASSERT_NE(written.find(questions), std::string::npos) << c.what;
    if (!c.answers.empty()) Type(c.answers);
    ASSERT_TRUE(WaitForFileText("screen.txt", " User:Grace Hopper")) << c.what << ReadFile("stderr.txt");
    if (c.sets) ReadTerminal(set);
    if (c.signal != 0) {
      pid.Signal(c.signal);
    } else {
      Type(c.key);
    }
    ReadTerminal("");
    EXPECT_NE(yaktest::WaitExit(pid, 20), -1) << c.what;
    close(master);
    master = -1;
    // Set for the door and given back after it, or never touched.
    const size_t set_at = written.find(set), reset_at = written.rfind(reset);
    if (c.sets) {
      EXPECT_NE(set_at, std::string::npos) << c.what;
      EXPECT_TRUE(reset_at != std::string::npos && reset_at > set_at) << c.what;
    } else {
      EXPECT_EQ(set_at, std::string::npos) << c.what;
      EXPECT_EQ(reset_at, std::string::npos) << c.what;
    }
    if (c.signal == 0) {
      EXPECT_EQ(ReadFile("screen.txt").find("Sysop hangup.") != std::string::npos, c.hangs_up)
          << c.what << "\n"
          << ReadFile("screen.txt");
    }
  }
}

}  // namespace
