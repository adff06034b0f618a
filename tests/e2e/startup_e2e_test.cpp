// The built door on a board directory, run as the board runs it: refusals, run-time errors and
// the normal end, with the local screen dumped at every exit (the sysop's exit is in
// sysop_keys_e2e_test.cpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_machine.h"

namespace {

// The dump is UTF-8: code page 437 FEh is U+25A0 and C4h is U+2500.
const std::string kSquare = "\xE2\x96\xA0";
const std::string kBanner = "vELTOR BBS System v1.0 By ZYMRAK vELTOR DEVELOPMENT TEAM";
std::string Rule() {
  std::string r;
  for (int i = 0; i < 76; ++i) r += "\xE2\x94\x80";
  return r;
}

class DoorBinaryTest : public yaktest::DoorTest {
 protected:
  // Runs yakrank with the board's environment; keys are what the sysop types (DOOR_KEYBOARD
  // syntax), read from standard input.
  yaktest::ChildResult Run(const std::vector<std::string>& args, const std::string& keys = "") {
    std::string keys_file = HostPathOf("keys.txt");
    WriteFile("keys.txt", keys);
    int keys_fd = open(keys_file.c_str(), O_RDONLY);
    std::vector<std::pair<std::string, std::string>> env = {
        {"DOOR_SCREEN", "dump:" + HostPathOf("screen.txt")},
        {"DOOR_KEYBOARD", "fd:0"},
        {"DOOR_DRIVES", "C=" + board_dir},
        {"DOOR_CLOCK", "2026-12-22T10:00:00"},
    };
    auto result = yaktest::RunBinary(YAK_BINARY, args, env, 60, keys_fd);
    close(keys_fd);
    return result;
  }
  // The dumped screen's rows, without the empty rows at the end.
  std::vector<std::string> Screen() {
    std::vector<std::string> rows;
    std::string text = ReadFile("screen.txt"), row;
    for (char c : text) {
      if (c == '\n') {
        rows.push_back(row);
        row.clear();
      } else {
        row += c;
      }
    }
    if (!row.empty()) rows.push_back(row);
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }
  std::string ScreenText() {
    std::string all;
    for (const std::string& r : Screen()) all += r + "\n";
    return all;
  }
};

TEST_F(DoorBinaryTest, TheThreeRefusalsEndWithCodeOne) {
  WriteBoard();
  struct Case {
    const char* veltor;  // nullptr: not set
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {nullptr, {"1"}, kSquare + " Set enviromentstring (e.g. SET VELTOR=C:\\VELTOR)"},
      {"", {"1"}, kSquare + " Set enviromentstring (e.g. SET VELTOR=C:\\VELTOR)"},
      {"C:\\", {}, kSquare + " Nodenumber expected on Commandline [1-225]"},
      {"C:\\", {"0"}, kSquare + " Nodenumber expected on Commandline [1-225]"},
      {"C:\\", {"226"}, kSquare + " Nodenumber expected on Commandline [1-225]"},
      {"C:\\", {"abc"}, kSquare + " Nodenumber expected on Commandline [1-225]"},
      {"C:\\", {"2"}, kSquare + " C:\\CONFIG.2 does not exist!"},
      {"C:\\BBS\\", {"1"}, kSquare + " C:\\BBS\\CONFIG.1 does not exist!"},
  };
  for (const Case& c : cases) {
    if (c.veltor)
      setenv("VELTOR", c.veltor, 1);
    else
      unsetenv("VELTOR");
    auto r = Run(c.args);
    EXPECT_EQ(r.exit_code, 1) << c.line << r.stderr_text;
    EXPECT_EQ(Screen(), (std::vector<std::string>{kBanner, Rule(), c.line})) << c.line;
    // Nothing is written to the board by a refusal.
    EXPECT_FALSE(Exists("NODE.1"));
    EXPECT_FALSE(Exists("NODE.2"));
  }
}

TEST_F(DoorBinaryTest, RunTimeErrorsExitWithTheErrorNumberAndNameTheFile) {
  struct Case {
    const char* what;
    int code;
    const char* file;
  } cases[] = {
      {"short config", 100, "CONFIG.1"},
      {"short drop record", 100, "VELDOOR.1"},
      {"missing log directory", 3, "VELCAP.1"},
      {"user file of no whole records", 100, "users.dat"},
  };
  for (const Case& c : cases) {
    std::remove(HostPathOf("users.dat").c_str());
    door.CaptureOn = 0;
    config.LogDir = "C:\\";
    std::string what = c.what;
    if (what == "missing log directory") {
      door.CaptureOn = 1;
      config.LogDir = "C:\\NOLOGS";
    }
    WriteBoard();
    if (what == "short config") WriteFile("CONFIG.1", std::string(9999, '\0'));
    if (what == "short drop record") WriteFile("VELDOOR.1", std::string(100, '\0'));
    if (what == "user file of no whole records") WriteFile("users.dat", std::string(1500, '\0'));
    auto r = Run({"1"}, " ");
    EXPECT_EQ(r.exit_code, c.code) << c.what << "\n" << ScreenText() << r.stderr_text;
    std::string screen = ScreenText();
    EXPECT_NE(screen.find(c.file), std::string::npos) << c.what << "\n" << screen;
    EXPECT_NE(screen.find(std::to_string(c.code)), std::string::npos) << c.what << "\n" << screen;
    // The close's steps do not run: no node status is written.
    EXPECT_FALSE(Exists("NODE.1")) << c.what;
  }
}

TEST_F(DoorBinaryTest, TheReportEndsNormallyAfterAKey) {
  WriteBoard();
  WriteUsers({{"Ann", 600, 300}, {"Bob", 0, 0}});
  auto r = Run({"1"}, " ");
  EXPECT_EQ(r.exit_code, 0) << r.stderr_text << ScreenText();
  std::string screen = ScreenText();
  EXPECT_NE(screen.find("cHAT rECORD"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Ann"), std::string::npos) << screen;
}

}  // namespace
