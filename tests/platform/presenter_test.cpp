// The presenter and the terminal keyboard end to end: this test program runs itself inside a
// detached tmux session (a real terminal), draws there, takes keys typed with tmux send-keys,
// and the test reads the terminal back with capture-pane.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/devices/video_model.h"
#include "platform/machine.h"
#include "platform/machine/seams.h"
#include "support/host_text.h"
#include "support/tmux_server.h"

namespace {

using namespace platform;

// Runs the test binary a second time inside tmux and compares what the two processes see. The
// fixture passes a scratch directory and a screen kind through the environment, and the child
// answers through the terminal and through files in that directory. Each test starts the child,
// waits for signs that it has drawn, types keys and ends it with q. Only after the exited file
// appears are the closing files read, since until then the child may still be writing.
constexpr const char* kChildDirVariable = "PRESENTER_TEST_DIR";
constexpr const char* kChildScreenVariable = "PRESENTER_TEST_SCREEN";

using yaktest::ReadHostText;
using yaktest::ShellOutput;

// The program that runs inside tmux: draws a screen, then records every key until 'q'.
TEST(Presenter, DISABLED_ChildInTerminal) {
  const char* dir = std::getenv(kChildDirVariable);
  ASSERT_NE(dir, nullptr);
  MachineSettings settings;
  const char* screen = std::getenv(kChildScreenVariable);
  settings.screen = screen ? screen : "terminal";
  settings.screen_dump_file = std::string(dir) + "/dump";
  settings.keyboard = "terminal";
  internal::BootConsole(settings);
  {
    // The block closes the file before drawing starts, so text on the screen means this line is
    // complete on disk.
    std::ofstream rows(std::string(dir) + "/rows");
    rows << ScreenRowsAvailable() << " " << ScreenRows() << "\n";
  }
  TextColor(14);
  TextBackground(1);
  // These are code page 437 bytes; the parent looks for their Unicode forms, such as C9 as U+2554
  // and 01 as U+263A.
  WriteText("\xC9\xCD\xCD\xBB Box \x01 \xB0\xB1\xB2\xDB \xFE");
  GotoXY(1, ScreenRows());
  NormVideo();
  WriteText("bottom row");
  // From row 2 the closing banner's line break leads to row 3, so it neither scrolls the screen
  // nor overwrites the bottom row.
  GotoXY(5, 2);
  std::ofstream keys(std::string(dir) + "/keys");
  // Ends the child by itself if q never arrives.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (KeyPressed()) {
      // An extended key takes two reads, 0 and then its code, so F1 is logged as "0 59". A code of
      // 113 would equal 'q' and stop the loop.
      uint8_t k = ReadKey();
      if (k == 'q') break;
      // Flushed per byte because the parent polls this file while the loop is still running.
      keys << int(k) << " " << std::flush;
    } else {
      usleep(2000);
    }
  }
  keys << "end\n";
  keys.close();
  WriteText("\r\nClosing banner");
  internal::PowerOffConsole();
}

class PresenterInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!yaktest::TmuxServer::Installed()) GTEST_SKIP() << "tmux is not installed";
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/presenter_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    tmux_.Use("presenter_test_" + std::to_string(getpid()));
  }
  void TearDown() override {
    tmux_.Stop();
    // dir_ is still empty when SetUp skipped, as TearDown runs even then.
    if (!dir_.empty()) ShellOutput("rm -rf '" + dir_ + "'");
  }
  std::string Capture() const { return tmux_.Pane(); }
  // Waits (a bounded number of rounds) until the pane shows text.
  bool WaitForPane(const std::string& text) const { return tmux_.WaitForPane(text); }
  bool WaitForFile(const std::string& path, const std::string& text) {
    // 250 rounds of 20 ms give up after about five seconds.
    for (int i = 0; i < 250; ++i) {
      if (ReadHostText(path).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void Start(int columns, int rows, const std::string& screen = "terminal") {
    char self[4096];
    // readlink adds no terminator; the byte held back leaves room for it.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    // The child's output goes to a log, so test messages stay off the pane. stty runs after the
    // child and before exited is written, so that file vouches for the saved modes. The final
    // sleep keeps the pane open for capture.
    std::string command = std::string("env ") + kChildDirVariable + "=" + dir_ + " " + kChildScreenVariable + "=" +
                          screen + " ASAN_OPTIONS=detect_leaks=0 " + self +
                          " --gtest_also_run_disabled_tests --gtest_filter=Presenter.DISABLED_ChildInTerminal" + " > " +
                          dir_ + "/child.log 2>&1; stty -a > " + dir_ + "/stty; echo done > " + dir_ +
                          "/exited; sleep 30";
    // tmux receives the command as one double-quoted argument, so it must contain no double quotes
    // itself.
    const std::string start = "new-session -d -s door -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
                              " \"" + command + "\"";
    ASSERT_EQ(tmux_.Run(start), 0) << tmux_.Command(start);
  }

  std::string dir_;
  yaktest::TmuxServer tmux_;
};

TEST_F(PresenterInTmux, DrawsGlyphsAndFiftyRowsAndDecodesKeys) {
  Start(90, 52);
  ASSERT_TRUE(WaitForPane("Box")) << Capture();
  ASSERT_TRUE(WaitForPane("bottom row")) << Capture();
  EXPECT_EQ(ReadHostText(dir_ + "/rows"), "52 50\n");
  std::string screen = Capture();
  EXPECT_NE(screen.find("\u2554\u2550\u2550\u2557 Box \u263A \u2591\u2592\u2593\u2588 \u25A0"), std::string::npos)
      << screen;
  std::vector<std::string> lines;
  std::stringstream s(screen);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 50u);
  // Index 49 is row 50, the last of the 50 rows drawn on a 52-row terminal.
  EXPECT_EQ(lines[49].substr(0, 10), "bottom row");

  // Colours: yellow on blue is bright (bold or a bright colour) foreground on blue.
  std::string coloured = tmux_.Pane("door", true);
  // 44 is the ANSI code for a blue background.
  EXPECT_NE(coloured.find("44m"), std::string::npos) << coloured;

  tmux_.Run("send-keys -t door a F1 S-F1 C-F5 M-x M-0 PageUp Down BSpace Enter Escape");
  // Escape is typed last and awaited before q is sent, because Escape followed directly by q is
  // the byte sequence of Alt-q.
  ASSERT_TRUE(WaitForFile(dir_ + "/keys", "27 ")) << ReadHostText(dir_ + "/keys");
  tmux_.Run("send-keys -t door q");
  ASSERT_TRUE(WaitForFile(dir_ + "/exited", "done")) << ReadHostText(dir_ + "/child.log");
  // In order: a is 97, then F1 0 59, Shift-F1 0 84, Ctrl-F5 0 98, Alt-x 0 45, Alt-0 0 129, PageUp
  // 0 73, Down 0 80, and the single bytes 8, 13 and 27.
  EXPECT_EQ(ReadHostText(dir_ + "/keys"), "97 0 59 0 84 0 98 0 45 0 129 0 73 0 80 8 13 27 end\n");
  // The terminal's own modes are back: line editing and echo.
  std::string modes = ReadHostText(dir_ + "/stty");
  // stty prints a disabled mode with a leading minus, so the space before the name rules out
  // "-icanon".
  EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
  EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
  // The terminal is given back with the last screen left readable on it.
  ASSERT_TRUE(WaitForPane("Closing banner")) << Capture();
  EXPECT_NE(Capture().find("bottom row"), std::string::npos);
}

TEST_F(PresenterInTmux, KeysFromTheTerminalWithoutDrawingOnIt) {
  Start(80, 25, "dump");
  ASSERT_TRUE(WaitForFile(dir_ + "/rows", "\n"));
  EXPECT_EQ(ReadHostText(dir_ + "/rows"), "50 50\n");  // nothing shows on the terminal
  // Waiting for the dump proves that drawing has happened; otherwise the pane could lack the box
  // merely because it was checked too early.
  ASSERT_TRUE(WaitForFile(dir_ + "/dump", "Box"));
  EXPECT_EQ(Capture().find("Box"), std::string::npos);
  tmux_.Run("send-keys -t door F10 M-a");
  ASSERT_TRUE(WaitForFile(dir_ + "/keys", "30 ")) << ReadHostText(dir_ + "/keys");
  tmux_.Run("send-keys -t door q");
  ASSERT_TRUE(WaitForFile(dir_ + "/exited", "done")) << ReadHostText(dir_ + "/child.log");
  EXPECT_EQ(ReadHostText(dir_ + "/keys"), "0 68 0 30 end\n");
  std::string modes = ReadHostText(dir_ + "/stty");
  EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
  EXPECT_NE(ReadHostText(dir_ + "/dump").find("Closing banner"), std::string::npos);
}

TEST_F(PresenterInTmux, ASmallTerminalReportsItsRows) {
  Start(80, 30);
  ASSERT_TRUE(WaitForFile(dir_ + "/rows", "\n"));
  // Thirty rows cannot hold 50, so the screen has 25.
  EXPECT_EQ(ReadHostText(dir_ + "/rows"), "30 25\n");
  ASSERT_TRUE(WaitForPane("bottom row")) << Capture();
  tmux_.Run("send-keys -t door q");
  ASSERT_TRUE(WaitForFile(dir_ + "/exited", "done")) << ReadHostText(dir_ + "/child.log");
}

}  // namespace
