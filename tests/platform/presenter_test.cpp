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
#include "platform/internal/seams.h"
#include "platform/internal/video_model.h"
#include "platform/machine.h"

namespace {

using namespace platform;

constexpr const char* kChildDirVariable = "PRESENTER_TEST_DIR";
constexpr const char* kChildScreenVariable = "PRESENTER_TEST_SCREEN";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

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
    std::ofstream rows(std::string(dir) + "/rows");
    rows << ScreenRowsAvailable() << " " << ScreenRows() << "\n";
  }
  TextColor(14);
  TextBackground(1);
  WriteText("\xC9\xCD\xCD\xBB Box \x01 \xB0\xB1\xB2\xDB \xFE");
  GotoXY(1, ScreenRows());
  NormVideo();
  WriteText("bottom row");
  GotoXY(5, 2);
  std::ofstream keys(std::string(dir) + "/keys");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (KeyPressed()) {
      uint8_t k = ReadKey();
      if (k == 'q') break;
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
    if (system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    char pattern[] = "/tmp/presenter_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    socket_ = "presenter_test_" + std::to_string(getpid());
  }
  void TearDown() override {
    if (!socket_.empty()) Shell(Tmux("kill-server") + " 2>/dev/null");
    if (!dir_.empty()) Shell("rm -rf '" + dir_ + "'");
  }
  std::string Tmux(const std::string& args) const { return "tmux -L " + socket_ + " -f /dev/null " + args; }
  std::string Capture() const { return Shell(Tmux("capture-pane -p -t door")); }
  // Waits (a bounded number of rounds) until the pane shows text.
  bool WaitForPane(const std::string& text) {
    for (int i = 0; i < 250; ++i) {
      if (Capture().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool WaitForFile(const std::string& path, const std::string& text) {
    for (int i = 0; i < 250; ++i) {
      if (ReadAll(path).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void Start(int columns, int rows, const std::string& screen = "terminal") {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    std::string command = std::string("env ") + kChildDirVariable + "=" + dir_ + " " +
                          kChildScreenVariable + "=" + screen +
                          " ASAN_OPTIONS=detect_leaks=0 " + self +
                          " --gtest_also_run_disabled_tests --gtest_filter=Presenter.DISABLED_ChildInTerminal" +
                          " > " + dir_ + "/child.log 2>&1; stty -a > " + dir_ + "/stty; echo done > " + dir_ +
                          "/exited; sleep 30";
    std::string start = Tmux("new-session -d -s door -x " + std::to_string(columns) + " -y " +
                             std::to_string(rows) + " \"" + command + "\"");
    ASSERT_EQ(system(start.c_str()), 0) << start;
  }

  std::string dir_;
  std::string socket_;
};

TEST_F(PresenterInTmux, DrawsGlyphsAndFiftyRowsAndDecodesKeys) {
  Start(90, 52);
  ASSERT_TRUE(WaitForPane("Box")) << Capture();
  ASSERT_TRUE(WaitForPane("bottom row")) << Capture();
  EXPECT_EQ(ReadAll(dir_ + "/rows"), "52 50\n");
  std::string screen = Capture();
  EXPECT_NE(screen.find("\u2554\u2550\u2550\u2557 Box \u263A \u2591\u2592\u2593\u2588 \u25A0"), std::string::npos)
      << screen;
  std::vector<std::string> lines;
  std::stringstream s(screen);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 50u);
  EXPECT_EQ(lines[49].substr(0, 10), "bottom row");

  // Colours: yellow on blue is bright (bold or a bright colour) foreground on blue.
  std::string coloured = Shell(Tmux("capture-pane -p -e -t door"));
  EXPECT_NE(coloured.find("44m"), std::string::npos) << coloured;

  Shell(Tmux("send-keys -t door a F1 S-F1 C-F5 M-x M-0 PageUp Down BSpace Enter Escape"));
  ASSERT_TRUE(WaitForFile(dir_ + "/keys", "27 ")) << ReadAll(dir_ + "/keys");
  Shell(Tmux("send-keys -t door q"));
  ASSERT_TRUE(WaitForFile(dir_ + "/exited", "done")) << ReadAll(dir_ + "/child.log");
  EXPECT_EQ(ReadAll(dir_ + "/keys"), "97 0 59 0 84 0 98 0 45 0 129 0 73 0 80 8 13 27 end\n");
  // The terminal's own modes are back: line editing and echo.
  std::string modes = ReadAll(dir_ + "/stty");
  EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
  EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
  // The terminal is given back with the last screen left readable on it.
  ASSERT_TRUE(WaitForPane("Closing banner")) << Capture();
  EXPECT_NE(Capture().find("bottom row"), std::string::npos);
}

TEST_F(PresenterInTmux, KeysFromTheTerminalWithoutDrawingOnIt) {
  Start(80, 25, "dump");
  ASSERT_TRUE(WaitForFile(dir_ + "/rows", "\n"));
  EXPECT_EQ(ReadAll(dir_ + "/rows"), "50 50\n");  // nothing shows on the terminal
  ASSERT_TRUE(WaitForFile(dir_ + "/dump", "Box"));
  EXPECT_EQ(Capture().find("Box"), std::string::npos);
  Shell(Tmux("send-keys -t door F10 M-a"));
  ASSERT_TRUE(WaitForFile(dir_ + "/keys", "30 ")) << ReadAll(dir_ + "/keys");
  Shell(Tmux("send-keys -t door q"));
  ASSERT_TRUE(WaitForFile(dir_ + "/exited", "done")) << ReadAll(dir_ + "/child.log");
  EXPECT_EQ(ReadAll(dir_ + "/keys"), "0 68 0 30 end\n");
  std::string modes = ReadAll(dir_ + "/stty");
  EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
  EXPECT_NE(ReadAll(dir_ + "/dump").find("Closing banner"), std::string::npos);
}

TEST_F(PresenterInTmux, ASmallTerminalReportsItsRows) {
  Start(80, 30);
  ASSERT_TRUE(WaitForFile(dir_ + "/rows", "\n"));
  EXPECT_EQ(ReadAll(dir_ + "/rows"), "30 25\n");
  ASSERT_TRUE(WaitForPane("bottom row")) << Capture();
  Shell(Tmux("send-keys -t door q"));
  ASSERT_TRUE(WaitForFile(dir_ + "/exited", "done")) << ReadAll(dir_ + "/child.log");
}

}  // namespace
