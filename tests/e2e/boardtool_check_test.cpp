// boardtool check on the built program: a fresh board from init passes, and each fault a node
// can have is named on a line of its own with its fix, with exit code 1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/door_process.h"
#include "support/host_text.h"
#include "support/test_machine.h"

namespace {

using yaktest::EnvList;

// Runs the built boardtool as a child process against boards made by its own init, and judges
// check by exit code and printed lines. A test makes a board, may spoil it through the fixture's
// helpers, then runs check with an environment like the door's. One clock value goes to every run,
// so the times init or call writes and the time check compares them with agree. The faults form a
// table with a new board for each case; the other tests cover a board that passes outright and one
// that passes with notes.
class CheckTest : public yaktest::DoorTest {
 public:  // the cases of a table spoil the board through these
  yaktest::ChildResult Tool(const std::vector<std::string>& args, EnvList env = {}) {
    env.insert(env.begin(), {"DOOR_CLOCK", machine.clock_start});
    return yaktest::RunBinary(BOARDTOOL_BINARY, args, env, 30);
  }

  // A fresh board from boardtool init in a directory of its own.
  std::string NewBoard(const std::string& name) {
    const std::string dir = HostPathOf(name);
    auto r = Tool({"init", dir});
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which a function
    // returning a string cannot do.
    EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
    return dir;
  }

  // Changes a line of a binary file's text and writes the file again.
  void Edit(const std::string& file, const std::string& from, const std::string& to) {
    // Goes through print and write, so a case names a field's text and no byte offset. Only the
    // first match changes, and the .txt source that init left beside the file keeps its old text.
    auto printed = Tool({"print", file});
    std::string text = printed.stdout_text;
    const size_t at = text.find(from);
    // A failed ASSERT leaves only Edit: the test is marked failed, but its caller goes on with the
    // board unchanged.
    ASSERT_NE(at, std::string::npos) << from << "\n" << text;
    text.replace(at, from.size(), to);
    WriteFile("edit.txt", text);
    ASSERT_EQ(Tool({"write", HostPathOf("edit.txt"), file}).exit_code, 0);
  }

  // boardtool check as the sysop runs it beside the door, with the door's DOOR_DRIVES.
  yaktest::ChildResult Check(const std::string& dir, const std::vector<std::string>& args, EnvList env) {
    std::vector<std::string> all = {"check", dir};
    all.insert(all.end(), args.begin(), args.end());
    // Both defaults go in front of the case's own settings, so a case that sets VELTOR itself has
    // its entry later in the list, and the VELTOR case expects that later one to count.
    env.insert(env.begin(), {"VELTOR", "C:\\"});
    env.insert(env.begin(), {"DOOR_DRIVES", "C=" + dir});
    return Tool(all, env);
  }

  // Static, so that the table's lambdas, which capture nothing, can call it without a fixture
  // object.
  static void Cut(const std::string& file, off_t size) { ASSERT_EQ(truncate(file.c_str(), size), 0) << file; }
};

// The line a fresh board needs, as init gives node 1 a BaudRate of 38400, which makes it a remote
// node.
const EnvList kLine = {{"DOOR_COM1", "telnet-listen:127.0.0.1:2323"}};

TEST_F(CheckTest, AFreshBoardIsReadyForACaller) {
  const std::string dir = NewBoard("board");
  auto r = Check(dir, {"1"}, kLine);
  EXPECT_EQ(r.exit_code, 0) << r.stdout_text << r.stderr_text;
  // Compares the whole output, so a fresh board may not raise even a note.
  EXPECT_EQ(r.stdout_text, "node 1: ready for a caller\n");
  // A local node needs no line.
  Edit(dir + "/CONFIG.1", "BaudRate = 38400", "BaudRate = 0");
  r = Check(dir, {}, {});
  EXPECT_EQ(r.exit_code, 0) << r.stdout_text;
  EXPECT_EQ(r.stdout_text, "node 1: ready for a caller\n");
}

TEST_F(CheckTest, EachFaultIsNamedWithItsFix) {
  struct Case {
    const char* what;
    // Null where the board stays as init made it and the fault comes from args or env alone.
    std::function<void(CheckTest&, const std::string&)> spoil;
    EnvList env;
    std::vector<std::string> args;  // after the board's directory; default node 1
    // Part of the FAULT line, cut off before any path that differs from run to run.
    std::string fault;
    std::string fix;
  } cases[] = {
      {"no CONFIG for the node", nullptr, kLine, {"2"}, "no CONFIG.2 in ", "boardtool init "},
      {"NodeDir on a drive the map lacks",
       [](CheckTest& t, const std::string& dir) { t.Edit(dir + "/CONFIG.1", "NodeDir = C:\\", "NodeDir = D:\\NODE"); },
       kLine,
       {},
       "CONFIG.1: NodeDir D:\\NODE is on a drive that the drive map (C=",
       "map the drive in DOOR_DRIVES (or --drives)"},
      {"LogDir missing",
       [](CheckTest&, const std::string& dir) { ASSERT_EQ(rmdir((dir + "/LOGS").c_str()), 0); },
       kLine,
       {},
       "CONFIG.1: LogDir C:\\LOGS is /",
       "mkdir -p "},
      {"no drop record",
       [](CheckTest&, const std::string& dir) { std::remove((dir + "/VELDOOR.1").c_str()); },
       kLine,
       {},
       "no drop record VELDOOR.1 in ",
       "boardtool call "},
      {"a drop record cut short",
       [](CheckTest&, const std::string& dir) { Cut(dir + "/VELDOOR.1", 100); },
       kLine,
       {},
       "VELDOOR.1: 100 bytes, not one whole record of 1453",
       "boardtool write VELDOOR.1.txt "},
      {"a stale TimeOn",
       [](CheckTest& t, const std::string& dir) {
         // A call from 03:00:00 with 60 minutes is over at 04:00:00, six hours before the clock's
         // 10:00:00.
         ASSERT_EQ(t.Tool({"call", dir, "1", "--time-on", "03:00:00"}).exit_code, 0);
       },
       kLine,
       {},
       "TimeOn 03:00:00 with TimeLeft 60 min leaves no time at 10:00:00",
       "boardtool call "},
      {"users.dat a byte short",
       [](CheckTest&, const std::string& dir) { Cut(dir + "/users.dat", 13999); },
       kLine,
       {},
       "users.dat: 13999 bytes, not whole records of 1000",
       "boardtool write users.dat.txt "},
      {"a string table without its required entries",
       [](CheckTest&, const std::string& dir) { Cut(dir + "/TEXT/STRS1.1", 100 * 256); },
       kLine,
       {},
       "STRS1.1: 100 whole entries, fewer than the 150 the door needs",
       "boardtool write STRS1.1.txt "},
      {"NODE.1 is a directory",
       [](CheckTest&, const std::string& dir) { ASSERT_EQ(mkdir((dir + "/NODE.1").c_str(), 0755), 0); },
       kLine,
       {},
       "NODE.1 (the node's status) is not a regular file",
       "remove it"},
      {"the capture is a link",
       [](CheckTest&, const std::string& dir) {
         // The target is a regular file, so a check that followed the link would find nothing
         // wrong; the case passes only if the link itself is looked at.
         ASSERT_EQ(symlink("/etc/passwd", (dir + "/LOGS/VELCAP.1").c_str()), 0);
       },
       kLine,
       {},
       "VELCAP.1 (the capture) is not a regular file",
       "remove it"},
      {"no line for the remote node",
       nullptr,
       {},
       {},
       "no line is wired to COM1 (BaudRate 38400, a remote node)",
       "set DOOR_COM1, e.g. DOOR_COM1=telnet-listen:0.0.0.0:2323,auto"},
      {"a malformed line setting",
       nullptr,
       {{"DOOR_COM1", "telnet-listen:127.0.0.1"}},
       {},
       "DOOR_COM1",
       "correct that setting in the door's environment"},
      {"a serial device that is not there",
       nullptr,
       {{"DOOR_COM1", "tty:/dev/yak-no-such-device"}},
       {},
       "DOOR_COM1: the device /dev/yak-no-such-device does not exist",
       "plug the adapter in"},
      {"a FOSSIL node without its driver",
       [](CheckTest& t, const std::string& dir) {
         // The line stays wired through kLine, so the missing driver is the only thing wrong here.
         t.Edit(dir + "/CONFIG.1", "CommDriver = UART", "CommDriver = FOSSIL");
       },
       kLine,
       {},
       "CommDriver 1 uses a FOSSIL driver, and DOOR_FOSSIL is not 1",
       "set DOOR_FOSSIL=1"},
      {"VELTOR naming another directory",
       nullptr,
       {{"DOOR_COM1", "telnet-listen:127.0.0.1:2323"}, {"VELTOR", "C:\\TEXT"}},
       {},
       "VELTOR=C:\\TEXT is /",
       "set VELTOR to the DOS path of "},
      {"a drive folder that does not exist",
       nullptr,
       kLine,
       {"1", "--drives", "C=/yak-no-such-folder"},
       "drive C: is the folder /yak-no-such-folder, which does not exist",
       "create it"},
  };
  // Gives board1, board2 and so on: init refuses a directory that already holds CONFIG.1, and no
  // case inherits another's damage.
  int n = 0;
  for (const Case& c : cases) {
    const std::string dir = NewBoard("board" + std::to_string(++n));
    // Calling an empty std::function throws, hence the test for it.
    if (c.spoil) c.spoil(*this, dir);
    auto r = Check(dir, c.args, c.env);
    EXPECT_EQ(r.exit_code, 1) << c.what << "\n" << r.stdout_text << r.stderr_text;
    // The fault and its fix on one line.
    bool found = false;
    for (const std::string& line : yaktest::Lines(r.stdout_text)) {
      // Skips notes, the closing verdict and other faults, so a case may raise further faults and
      // still pass.
      if (line.rfind("FAULT ", 0) != 0 || line.find(c.fault) == std::string::npos) continue;
      found = true;
      const size_t fix = line.find("; fix: ");
      // Ends the whole table at the first fault without a fix, whereas the EXPECTs let the later
      // cases run.
      ASSERT_NE(fix, std::string::npos) << c.what << ": " << line;
      // Searches from the fix marker on, so the same words in the fault's own text do not count.
      EXPECT_NE(line.find(c.fix, fix), std::string::npos) << c.what << ": " << line;
    }
    EXPECT_TRUE(found) << c.what << "\n" << r.stdout_text;
    // The first of args must be the node: {"2"} expects "node 2: cannot take a caller", and the
    // --drives case spells out "1" for this reason.
    EXPECT_NE(r.stdout_text.find("node " + (c.args.empty() ? std::string("1") : c.args[0]) + ": cannot take a caller"),
              std::string::npos)
        << c.what << "\n"
        << r.stdout_text;
  }
}

// What does not keep a caller away is a note: the node still passes.
TEST_F(CheckTest, NotesLeaveTheNodeReady) {
  const std::string dir = NewBoard("board");
  // With the .ANS and .ASC gone, the .PCB written next is the one NOTIME screen left to report on.
  // Results of remove are ignored, so a file that was not there does no harm.
  std::remove((dir + "/TEXT/NOTIME.ANS").c_str());
  std::remove((dir + "/TEXT/NOTIME.ASC").c_str());
  WriteFile("board/TEXT/NOTIME.PCB", "@X0C  Your time is up.@X07\r\n");
  std::remove((dir + "/TEXT/SPLIT.PCB").c_str());
  auto r = Check(dir, {}, kLine);
  EXPECT_EQ(r.exit_code, 0) << r.stdout_text;
  EXPECT_NE(r.stdout_text.find("note  " + dir + "/TEXT/NOTIME.PCB holds @X colour codes"), std::string::npos)
      << r.stdout_text;
  EXPECT_NE(r.stdout_text.find("note  no SPLIT.PCB or SPLIT.ANS in " + dir + "/TEXT"), std::string::npos)
      << r.stdout_text;
  // A search and not an exact match, since the notes share the output with the verdict.
  EXPECT_NE(r.stdout_text.find("node 1: ready for a caller\n"), std::string::npos) << r.stdout_text;
}

}  // namespace
