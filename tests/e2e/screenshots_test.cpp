// The README's pictures are the door's current output: the captures of what the caller received
// and the sysop's screen dumps are made again from the built door on the demo board and must
// equal the committed ones, and each committed picture must be the rendering of its capture.
#include <gtest/gtest.h>

#include <string>

#include "support/test_machine.h"

namespace {

constexpr const char* kRegenerate =
    "the README's pictures are out of date: run `make screenshots` and commit docs/screenshots/";

class ScreenshotsTest : public yaktest::DoorTest {
 protected:
  static std::string Committed(const std::string& name) {
    std::string bytes, error;
    FILE* f = std::fopen((std::string(SOURCE_DIR) + "/docs/screenshots/" + name).c_str(), "rb");
    if (!f) return "";
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
    return bytes;
  }
};

TEST_F(ScreenshotsTest, ThePicturesShowWhatTheDoorSendsToday) {
  const std::string binary = YAK_BINARY;
  const std::string build = binary.substr(0, binary.find_last_of('/'));
  auto run = yaktest::RunBinary(
      "/bin/bash",
      {std::string(SOURCE_DIR) + "/docs/screenshots/make-screenshots", "--capture-only", build, HostPathOf("shots")},
      {}, 120);
  ASSERT_EQ(run.exit_code, 0) << run.stdout_text << run.stderr_text;
  for (const char* capture : {"league.ans", "split.ans", "sysop-league.txt", "sysop-split.txt"}) {
    const std::string now = ReadFile(std::string("shots/") + capture);
    ASSERT_FALSE(now.empty()) << capture;
    EXPECT_EQ(now, Committed(capture)) << capture << ": " << kRegenerate;
  }
  // The league as the caller sees it, in the capture that the picture is made from.
  EXPECT_NE(ReadFile("shots/league.ans").find("Zymrak"), std::string::npos);

  // Each committed picture is what ansilove makes of its committed capture.
  for (const char* shot : {"league", "split"}) {
    const std::string png = HostPathOf(std::string(shot) + ".png");
    auto render = yaktest::RunBinary(
        "/bin/sh",
        {"-c", std::string("ansilove -q -o '") + png + "' '" + SOURCE_DIR + "/docs/screenshots/" + shot + ".ans'"}, {},
        60);
    ASSERT_EQ(render.exit_code, 0) << "ansilove is missing or failed (scripts/install-deps installs it): "
                                   << render.stderr_text;
    EXPECT_EQ(ReadFile(std::string(shot) + ".png"), Committed(std::string(shot) + ".png"))
        << shot << ": " << kRegenerate;
  }
  for (const char* shot : {"sysop-league", "sysop-split"}) {
    const std::string png = HostPathOf(std::string(shot) + ".png");
    auto render =
        yaktest::RunBinary("/bin/sh",
                           {"-c", std::string("iconv -f UTF-8 -t CP437 '") + SOURCE_DIR + "/docs/screenshots/" + shot +
                                      ".txt' > '" + HostPathOf("screen.asc") + "' && ansilove -q -t ans -o '" + png +
                                      "' '" + HostPathOf("screen.asc") + "'"},
                           {}, 60);
    ASSERT_EQ(render.exit_code, 0) << render.stderr_text;
    EXPECT_EQ(ReadFile(std::string(shot) + ".png"), Committed(std::string(shot) + ".png"))
        << shot << ": " << kRegenerate;
  }
}

}  // namespace
