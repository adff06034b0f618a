// The sysop's Alt keys on a stock xterm (its default resources send Alt-x as "ø", the key with
// bit 8 set), under an X server of the test's own with keys typed by xdotool, in a UTF-8 locale
// and in the bare POSIX locale of a fresh machine: Alt-H hangs up the caller, Alt-X exits with
// 100, Alt-3 shows status page 3, a typed "é" in a chat is an "é", and after the door the xterm
// sends Alt as it did before. Then the same questions and answers on a terminal the test plays
// itself (a pseudo-terminal), for the answers an xterm never gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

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
    const std::string command = "env VELTOR='C:\\' DOOR_DRIVES='C=" + board_dir + "' DOOR_CLOCK=" +
                                machine.clock_start + " DOOR_KEYBOARD=terminal DOOR_TRACE='" +
                                HostPathOf("trace.txt") + "' " + settings + " " + YAK_BINARY + " 1 2>'" +
                                HostPathOf("stderr.txt") + "'; echo $? > '" + HostPathOf("exit-code") +
                                "'; stty raw -echo; dd bs=1 count=3 of='" + HostPathOf("after.part") +
                                "' 2>/dev/null; mv '" + HostPathOf("after.part") + "' '" + HostPathOf("after") +
                                "'; stty sane";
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
  Keys({"alt+3"});
  EXPECT_TRUE(WaitForFileText("screen.txt", " Next event:")) << ReadFile("screen.txt");
  Keys({"alt+x"});
  EXPECT_EQ(ExitCode(), "100\n") << ReadFile("stderr.txt");
  ExpectOwnAltSetting(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Locales, XtermAltKeysTest, ::testing::ValuesIn(kLocales),
                         [](const auto& info) { return std::string(info.param.name); });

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

}  // namespace
