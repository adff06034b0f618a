// DOOR_SCREEN=dump:FILE and DOOR_KEYBOARD=fd:N: the local screen written as UTF-8 text while
// the door waits for keys and at power-off, and key names read from a descriptor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/machine/seams.h"
#include "support/host_text.h"

namespace {

using namespace platform;

using yaktest::ReadHostText;

// The dump's rows; every row ends with a line end.
std::vector<std::string> Lines(const std::string& text) {
  EXPECT_TRUE(text.empty() || text.back() == '\n') << "the last line has no line end";
  return yaktest::Lines(text);
}

class ScreenDump : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/console_dump_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    dump_ = dir_ + "/screen.txt";
    ASSERT_EQ(pipe(pipe_), 0);
    MachineSettings settings;
    settings.screen = "dump";
    settings.screen_dump_file = dump_;
    settings.keyboard = "fd";
    settings.keyboard_fd = pipe_[0];
    internal::BootConsole(settings);
  }
  void TearDown() override {
    internal::PowerOffConsole();
    if (pipe_[1] >= 0) close(pipe_[1]);
    close(pipe_[0]);
    std::remove(dump_.c_str());
    rmdir(dir_.c_str());
  }
  void Type(const std::string& names) { ASSERT_EQ(write(pipe_[1], names.data(), names.size()), ssize_t(names.size())); }

  std::string dir_, dump_;
  int pipe_[2] = {-1, -1};
};

TEST_F(ScreenDump, WritesTheScreenAsUtf8WhenTheDoorWaitsForAKey) {
  EXPECT_EQ(ScreenRowsAvailable(), 50);
  EXPECT_EQ(ScreenRows(), 50);
  WriteText("Hello \xC4\xFE\x01  ");
  GotoXY(3, 3);
  TextBackground(4);
  WriteText("x  ");  // blanks in colour are still blanks in the text
  EXPECT_FALSE(KeyPressed());
  std::vector<std::string> lines = Lines(ReadHostText(dump_));
  ASSERT_EQ(lines.size(), 50u);
  EXPECT_EQ(lines[0], "Hello \u2500\u25A0\u263A");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "  x");
  EXPECT_EQ(lines[49], "");
  // The old file was replaced whole: no temporary file is left beside it.
  EXPECT_FALSE(std::ifstream(dump_ + ".tmp").good());
}

TEST_F(ScreenDump, PowerOffWritesTheLastScreen) {
  KeyPressed();
  TextMode(kModeColour);
  WriteText("Closing");
  internal::PowerOffConsole();  // at once, however recent the last dump
  std::vector<std::string> lines = Lines(ReadHostText(dump_));
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[0], "Closing");
}

TEST_F(ScreenDump, TheRefreshSwitchBlanksTheDump) {
  WriteText("secret");
  KeyPressed();
  EXPECT_EQ(Lines(ReadHostText(dump_))[0], "secret");
  Registers off{};
  off.ax = 0x1201;
  off.bx = 0x0036;
  internal::VideoBios(off);
  internal::PowerOffConsole();
  std::vector<std::string> lines = Lines(ReadHostText(dump_));
  ASSERT_EQ(lines.size(), 50u);
  EXPECT_EQ(lines[0], "");      // the sysop's screen is dark while the refresh is off
  internal::PowerOffConsole();  // a second power-off changes nothing
  EXPECT_EQ(Lines(ReadHostText(dump_)).size(), 50u);
}

TEST_F(ScreenDump, KeyNamesArriveFromTheDescriptorUntilItsEnd) {
  EXPECT_EQ(internal::ConsoleFd(), pipe_[0]);
  Type("a{Al");
  ASSERT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_FALSE(KeyPressed());  // half a name is no key yet
  Type("t-X}{Enter}");
  ASSERT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 45);
  EXPECT_EQ(ReadKey(), 13);
  close(pipe_[1]);
  pipe_[1] = -1;
  EXPECT_FALSE(KeyPressed());  // the end of the stream is no key and no error
  EXPECT_EQ(internal::ConsoleFd(), -1);
  EXPECT_FALSE(KeyPressed());
}

TEST(ScreenDumpFile, AnUnwritableDumpIsReportedNotFatal) {
  MachineSettings settings;
  settings.screen = "dump";
  settings.screen_dump_file = "/nonexistent-dir/screen.txt";
  settings.keyboard = "none";
  internal::BootConsole(settings);
  WriteText("x");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(KeyPressed());
  EXPECT_FALSE(KeyPressed());
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("/nonexistent-dir/screen.txt"), std::string::npos) << err;
  internal::PowerOffConsole();
  EXPECT_EQ(internal::ConsoleFd(), -1);
}

}  // namespace
