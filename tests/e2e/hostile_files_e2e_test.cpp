// The built door on a board whose files are not what they seem: a FIFO or a device where a
// board file is expected, names with bytes DOS forbids, a directory rooted without a drive.
// Nothing may hang; each file is taken as missing, or the door ends with access denied where
// it cannot do without the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "boardtool/board_files.h"
#include "support/test_machine.h"

namespace fs = std::filesystem;

namespace {

class HostileFilesEndToEndTest : public yaktest::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    config.LanguageDirs[0] = "C:\\LANG1";
    config.MapConfNumbers = 1;
    door.ConfAccess = "A";
    door.Conference = 1;
    WriteUsers({{"Ada Lovelace", 7200, 1800}, {"Alan Turing", 600, 300}});
    // The press-a-key prompt at the end of the report reaches the conference readers.
    std::vector<std::string> strings(200);
    strings[70] = "[@CONFNUM@ @CONFNAME@ @LASTDIR@] press a key";
    WriteFile("STRS1.1", boardfiles::StringsBytes(strings));
    WriteFile("CONFCFG.1", "CONFERENCE     1   Main_Board C:\\CONF\r\n");
    WriteFile("CONF/CONFDATA.1", "CONF_FILEPATH 4\r\n");
    WriteFile("A.NFO", "CONFERENCE 1\r\n");
    WriteFile("WORDWRAP.CFG", "brb be_right_back\r\n");
    WriteFile("EVENTS.1", "; no events tonight\r\n");
    WriteFile("YAKRANK.INI", "; the report's colours\r\n@X0F\r\n");
    WriteFile("LANG1/CHATSTAR.PCB", "Chat begins.\r\n");
    WriteFile("LANG1/CHATEND.PCB", "Chat ends.\r\n");
  }

  // Runs the door from the board's directory (YAKRANK.INI is read from the current directory)
  // with the sysop's keys waiting: a line chat begun and ended with F1, then a key for the
  // report's prompt.
  yaktest::ChildResult Run(const std::string& keys = "{F1}{F1} ") {
    int keyboard[2];
    EXPECT_EQ(pipe(keyboard), 0);
    fcntl(keyboard[1], F_SETFD, FD_CLOEXEC);
    EXPECT_EQ(write(keyboard[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    const std::string old_cwd = fs::current_path();
    fs::current_path(board_dir);
    auto result = yaktest::RunBinary(YAK_BINARY, {"1"},
                                     {{"VELTOR", "C:\\"},
                                      {"DOOR_DRIVES", "C=" + board_dir},
                                      {"DOOR_CLOCK", "2026-12-22T10:00:30"},
                                      {"DOOR_SCREEN", "dump:" + HostPathOf("screen.txt")},
                                      {"DOOR_KEYBOARD", "fd:" + std::to_string(keyboard[0])}},
                                     kLimitSeconds);
    fs::current_path(old_cwd);
    close(keyboard[0]);
    close(keyboard[1]);
    return result;
  }

  // Puts a FIFO or the zero device where the board file was.
  void Replace(const std::string& file, bool fifo) {
    const std::string host = HostPathOf(file);
    std::remove(host.c_str());
    if (fifo)
      ASSERT_EQ(mkfifo(host.c_str(), 0666), 0) << host;
    else
      fs::create_symlink("/dev/zero", host);
  }

  static constexpr int kLimitSeconds = 30;
};

TEST_F(HostileFilesEndToEndTest, TheBoardAsItShouldBeReachesEveryReader) {
  WriteBoard();
  auto r = Run();
  EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
  const std::string screen = ReadFile("screen.txt");
  EXPECT_NE(screen.find("[1 Main Board 4] press a key"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Chat begins."), std::string::npos) << screen;
}

TEST_F(HostileFilesEndToEndTest, AFifoOrADeviceIsAMissingFileAndNothingHangs) {
  struct Case {
    const char* file;
    int code;  // 0: handled as missing; 5: the door cannot do without it
  };
  const Case cases[] = {
      {"STRS1.1", 0},  {"VELDOOR.1", 0},    {"YAKRANK.INI", 0}, {"CONFCFG.1", 0},          {"CONF/CONFDATA.1", 0},
      {"A.NFO", 0},    {"WORDWRAP.CFG", 0}, {"EVENTS.1", 0},    {"LANG1/CHATSTAR.PCB", 0}, {"users.dat", 5},
      {"VELCAP.1", 5},
  };
  for (const Case& c : cases) {
    for (bool fifo : {true, false}) {
      SetUp();  // a fresh board each time
      if (std::string(c.file) == "VELCAP.1") door.CaptureOn = 1;
      WriteBoard();
      Replace(c.file, fifo);
      const std::string what = std::string(c.file) + (fifo ? " as a FIFO" : " as /dev/zero");
      auto r = Run();
      EXPECT_EQ(r.exit_code, c.code) << what << "\n" << r.stderr_text;
      if (c.code == 5) {
        EXPECT_NE(r.stderr_text.find("Runtime error 5"), std::string::npos) << what << r.stderr_text;
      }
      // Whatever it was stays as it was.
      struct stat st;
      ASSERT_EQ(lstat(HostPathOf(c.file).c_str(), &st), 0) << what;
      EXPECT_EQ(fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode), true) << what;
      TearDown();
    }
  }
  SetUp();
}

TEST_F(HostileFilesEndToEndTest, AConfigThatIsAFifoIsNoConfig) {
  WriteBoard();
  Replace("CONFIG.1", true);
  auto r = yaktest::RunBinary(YAK_BINARY, {"1"},
                              {{"VELTOR", "C:\\"},
                               {"DOOR_DRIVES", "C=" + board_dir},
                               {"DOOR_SCREEN", "dump:" + HostPathOf("screen.txt")},
                               {"DOOR_KEYBOARD", "none"}},
                              kLimitSeconds);
  EXPECT_EQ(r.exit_code, 1) << r.stderr_text;
  EXPECT_NE(ReadFile("screen.txt").find("C:\\CONFIG.1 does not exist!"), std::string::npos);
}

// LogDir = "C:\victim.txt" whose length byte takes in the NUL padding after it: the capture
// file's name would be cut at the NUL and the capture appended to victim.txt.
TEST_F(HostileFilesEndToEndTest, ANulInADirectoryFieldNamesNoFile) {
  WriteFile("victim.txt", "precious\r\n");
  config.LogDir = PString("C:\\victim.txt\0\0\0\0", 17);
  ASSERT_EQ(config.LogDir.length, 17);
  door.CaptureOn = 1;
  WriteBoard();
  auto r = Run(" ");
  EXPECT_EQ(r.exit_code, 3) << r.stderr_text;
  EXPECT_NE(r.stderr_text.find("Runtime error 3"), std::string::npos) << r.stderr_text;
  EXPECT_EQ(ReadFile("victim.txt"), "precious\r\n");
}

// NodeDir = "\" is the root of the current drive: here drive C:, the board, where the door was
// started; not the host's root directory.
TEST_F(HostileFilesEndToEndTest, ADirectoryRootedWithoutADriveIsOnTheCurrentDrive) {
  config.NodeDir = "\\";
  WriteBoard();
  auto r = Run();
  EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
  EXPECT_NE(ReadFile("screen.txt").find("Ada Lovelace"), std::string::npos);
  EXPECT_EQ(ReadFile("NODE.1").size(), 106u);  // written when the chat began
}

}  // namespace
