// The files the built door and boardtool write, in directories where someone else has been: a
// device, a FIFO, a socket or a directory where the file should be, links planted at the file's
// name or at names a writer might use for its temporary file, a directory that is missing or
// takes no new file. Nothing outside the writer's own files may change, nothing that is not a
// regular file may be replaced, and a setting that cannot work is refused at start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "boardtool/board_files.h"
#include "support/test_machine.h"

namespace fs = std::filesystem;

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

constexpr int kLimitSeconds = 30;
const std::string kVictimText = "belongs to someone else\n";

// A descriptor the test closes whatever happens.
struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// Gives a directory its write permission back at the end of a case, whatever happens.
struct ReadOnlyDir {
  std::string path;
  explicit ReadOnlyDir(std::string p) : path(std::move(p)) { chmod(path.c_str(), 0555); }
  ~ReadOnlyDir() { chmod(path.c_str(), 0755); }
};

std::string HostFile(const std::string& path) {
  std::string bytes, error;
  boardfiles::ReadHostFile(path, bytes, error);
  return bytes;
}

bool IsLink(const std::string& path) { return fs::is_symlink(fs::symlink_status(path)); }

class SafeWritesTest : public yaktest::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    char dir[] = "/tmp/yak-outside-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    outside_ = dir;
    victim_ = outside_ + "/victim.txt";
    std::string error;
    ASSERT_TRUE(boardfiles::WriteHostFile(victim_, kVictimText, error)) << error;
    WriteChatTexts();
    WriteUsers({{"Ada Lovelace", 7200, 1800}});
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(outside_, ec);
    DoorTest::TearDown();
  }

  // The door on node 1 with the sysop's keys waiting (a line chat begun and ended, which
  // writes NODE.1 and the log, then a key for the report's prompt) and the local screen dumped
  // to dump (a path; screen.txt on the board by default). remote: the caller on a socket, so
  // that the call is logged. The door runs under the wrapper's command line when one is given.
  yaktest::ChildResult Door(const Env& extra = {}, bool remote = false, const std::vector<std::string>& wrapper = {}) {
    int keyboard[2];
    EXPECT_EQ(pipe(keyboard), 0);
    Fd keys_in(keyboard[0]), keys_out(keyboard[1]);
    fcntl(keyboard[1], F_SETFD, FD_CLOEXEC);
    const std::string keys = "{F1}{F1} ";
    EXPECT_EQ(write(keyboard[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    int line[2] = {-1, -1};
    if (remote) {
      EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
    }
    Fd door_end(line[0]), caller_end(line[1]);
    if (remote) fcntl(line[1], F_SETFD, FD_CLOEXEC);
    Env env = {{"VELTOR", "C:\\"},
               {"DOOR_DRIVES", "C=" + board_dir},
               {"DOOR_CLOCK", machine.clock_start},
               {"DOOR_SCREEN", "dump:" + HostPathOf("screen.txt")},
               {"DOOR_KEYBOARD", "fd:" + std::to_string(keyboard[0])}};
    if (remote) env.push_back({"DOOR_COM1", "fd:" + std::to_string(line[0])});
    for (const auto& [name, value] : extra) {
      bool replaced = false;
      for (auto& e : env)
        if (e.first == name) e.second = value, replaced = true;
      if (!replaced) env.emplace_back(name, value);
    }
    std::vector<std::string> args = wrapper;
    std::string binary = YAK_BINARY;
    if (!wrapper.empty()) {
      binary = wrapper[0];
      args.erase(args.begin());
      args.push_back(YAK_BINARY);
    }
    args.push_back("1");
    return yaktest::RunBinary(binary, args, env, kLimitSeconds);
  }

  yaktest::ChildResult Tool(const std::vector<std::string>& args) {
    return yaktest::RunBinary(BOARDTOOL_BINARY, args, {}, kLimitSeconds);
  }

  // The victim is untouched.
  void ExpectVictimIntact(const std::string& what) const { EXPECT_EQ(HostFile(victim_), kVictimText) << what; }

  std::string outside_;
  std::string victim_;
};

// What a screen dump shows at the end of the run: the report's top ten.
constexpr const char* kReportText = "Ada Lovelace";

// As root the door may replace anything in /dev: dump:/dev/null must stay the null device.
TEST_F(SafeWritesTest, ADumpIntoDevNullLeavesTheDeviceAsItIs) {
  WriteBoard();
  struct stat before {};
  ASSERT_EQ(lstat("/dev/null", &before), 0);
  ASSERT_TRUE(S_ISCHR(before.st_mode));
  auto r = Door({{"DOOR_SCREEN", "dump:/dev/null"}});
  EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
  EXPECT_EQ(r.stderr_text.find("DOOR_SCREEN"), std::string::npos) << r.stderr_text;
  struct stat after {};
  ASSERT_EQ(lstat("/dev/null", &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

// A character device of the test's own (the null device, where the test may make one) and a
// FIFO somebody reads are sinks: the screen goes into them and they stay what they were.
TEST_F(SafeWritesTest, ADumpIntoADeviceOrAFifoIsWrittenInPlace) {
  WriteBoard();
  const std::string device = HostPathOf("null-device");
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    auto r = Door({{"DOOR_SCREEN", "dump:" + device}});
    EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
    struct stat st {};
    ASSERT_EQ(lstat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, makedev(1, 3));
  }
  const std::string fifo = HostPathOf("screen.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Fd reader(open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
  ASSERT_GE(reader.fd, 0);
  auto r = Door({{"DOOR_SCREEN", "dump:" + fifo}});
  EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
  std::string seen;
  char buf[65536];
  for (ssize_t n; (n = read(reader.fd, buf, sizeof buf)) > 0;) seen.append(buf, static_cast<size_t>(n));
  EXPECT_NE(seen.find(kReportText), std::string::npos) << seen;
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
}

// A dump the door cannot write is a bad setting: refused before the door starts (no screen,
// no node status written), naming DOOR_SCREEN, and whatever is there stays as it was.
TEST_F(SafeWritesTest, ADumpOrATraceThatCannotBeWrittenIsRefusedAtStart) {
  WriteBoard();
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  Fd sock_guard(sock);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = HostPathOf("screen.sock");
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sock_path.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  fs::create_symlink(victim_, HostPathOf("screen-link.txt"));
  fs::create_directories(HostPathOf("screen-dir"));
  struct Case {
    const char* what;
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {"a directory that does not exist", HostPathOf("no-such-dir/screen.txt"), "does not exist"},
      {"a link to someone else's file", HostPathOf("screen-link.txt"), "symbolic link"},
      {"a directory", HostPathOf("screen-dir"), "directory"},
      {"a socket", sock_path, "socket"},
  };
  // The screen dump and the trace: both files of the sysop's outside the board.
  const std::pair<std::string, std::string> settings[] = {{"DOOR_SCREEN", "dump:"}, {"DOOR_TRACE", ""}};
  for (const auto& [variable, prefix] : settings) {
    for (const Case& c : cases) {
      std::remove(HostPathOf("NODE.1").c_str());
      auto r = Door({{variable, prefix + c.path}});
      EXPECT_EQ(r.exit_code, 1) << variable << ", " << c.what << "\n" << r.stderr_text;
      EXPECT_NE(r.stderr_text.find(variable), std::string::npos) << c.what << "\n" << r.stderr_text;
      EXPECT_NE(r.stderr_text.find(c.reason), std::string::npos) << c.what << "\n" << r.stderr_text;
      EXPECT_FALSE(Exists("NODE.1")) << variable << ", " << c.what << ": the door ran";
    }
  }
  ExpectVictimIntact("the dump's link");
  EXPECT_TRUE(IsLink(HostPathOf("screen-link.txt")));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(HostPathOf("screen-dir"))));
  EXPECT_TRUE(fs::is_socket(fs::symlink_status(sock_path)));
  EXPECT_FALSE(fs::exists(HostPathOf("no-such-dir")));
}

// Links planted beside the dump at the names a writer might use for its temporary file are not
// followed; the dump replaces the sysop's file whole, keeps its mode, and leaves nothing behind.
TEST_F(SafeWritesTest, LinksPlantedAtTemporaryNamesAreNotFollowed) {
  WriteBoard();
  fs::create_directories(HostPathOf("dump"));
  const std::string dump = HostPathOf("dump/screen.txt");
  std::string error;
  ASSERT_TRUE(boardfiles::WriteHostFile(dump, "the last screen\n", error)) << error;
  ASSERT_EQ(chmod(dump.c_str(), 0640), 0);
  const std::vector<std::string> planted = {"screen.txt.tmp", ".screen.txt.tmp", "screen.txt~",
                                            "screen.txt.new", ".screen.txt.swp", "screen.txt.tmp-000000"};
  for (const std::string& name : planted) fs::create_symlink(victim_, HostPathOf("dump/" + name));
  auto r = Door({{"DOOR_SCREEN", "dump:" + dump}});
  EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
  ExpectVictimIntact("a planted link");
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(HostPathOf("dump"))) left.insert(e.path().filename().string());
  std::set<std::string> expected(planted.begin(), planted.end());
  expected.insert("screen.txt");
  EXPECT_EQ(left, expected);
  for (const std::string& name : planted) EXPECT_TRUE(IsLink(HostPathOf("dump/" + name))) << name;
  struct stat st {};
  ASSERT_EQ(lstat(dump.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_NE(HostFile(dump).find(kReportText), std::string::npos) << HostFile(dump);
}

TEST_F(SafeWritesTest, AKeyboardOnADescriptorThatIsNotOpenForReadingIsRefusedAtStart) {
  WriteBoard();
  constexpr int kClosed = 777;
  ASSERT_EQ(fcntl(kClosed, F_GETFD), -1);
  // Open for writing only, and passed on to the door.
  Fd write_only(open("/dev/null", O_WRONLY));
  ASSERT_GE(write_only.fd, 0);
  struct Case {
    int fd;
    const char* reason;
  };
  for (const Case& c : {Case{kClosed, "is not open"}, Case{write_only.fd, "not open for reading"}}) {
    auto r = Door({{"DOOR_KEYBOARD", "fd:" + std::to_string(c.fd)}});
    EXPECT_EQ(r.exit_code, 1) << c.fd << "\n" << r.stderr_text;
    EXPECT_NE(r.stderr_text.find("DOOR_KEYBOARD: descriptor " + std::to_string(c.fd)), std::string::npos)
        << r.stderr_text;
    EXPECT_NE(r.stderr_text.find(c.reason), std::string::npos) << r.stderr_text;
    EXPECT_FALSE(Exists("screen.txt")) << c.fd << ": the door ran";
  }
}

// The board's files that the door writes (the node status, the log, the capture) replaced by
// links to a file outside: the outside file never changes, the links stay, and the call goes
// on where it can do without the file. A regular file stays the board's own and is written as
// before, in place when its directory takes no new file.
TEST_F(SafeWritesTest, BoardFilesBehindLinksAreNotWrittenThrough) {
  // The node directory of its own, so that it can be made read-only.
  config.NodeDir = "C:\\NODES";
  UseRemoteCaller();
  const std::string users = ReadFile("users.dat");
  WriteFile("NODES/users.dat", users);
  struct Case {
    const char* what;
    const char* file;      // the link, relative to the board
    bool read_only_nodes;  // NODES takes no new file
    bool capture;          // the caller's capture is on
    int code;              // the door's exit code
  };
  const Case cases[] = {
      {"NODE.1 a link", "NODES/NODE.1", false, false, 0},
      {"NODE.1 a link in a directory that takes no new file", "NODES/NODE.1", true, false, 0},
      {"the log a link", "LOG1.TXT", false, false, 0},
      {"the capture a link", "VELCAP.1", false, true, 5},
  };
  // Root writes into a read-only directory all the same: the door runs without that power.
  std::vector<std::string> wrapper;
  bool read_only_works = true;
  if (geteuid() == 0) {
    wrapper = {"/usr/bin/setpriv", "--bounding-set", "-dac_override,-dac_read_search,-fowner", "--"};
    std::vector<std::string> probe(wrapper.begin() + 1, wrapper.end());
    probe.emplace_back("/bin/true");
    read_only_works = yaktest::RunBinary(wrapper[0], probe, {}, kLimitSeconds).exit_code == 0;
  }
  for (const Case& c : cases) {
    if (c.read_only_nodes && !read_only_works) {
      std::printf("note: %s: not tried, setpriv cannot drop root's power over permissions here\n", c.what);
      continue;
    }
    std::string error;
    ASSERT_TRUE(boardfiles::WriteHostFile(victim_, kVictimText, error)) << error;  // whatever the last case did
    door.CaptureOn = c.capture ? 1 : 0;
    WriteBoard();
    WriteFile("NODES/VELDOOR.1", boardfiles::RecordBytesOf(door));  // the drop record is in NodeDir
    std::remove(HostPathOf("NODES/NODE.1").c_str());
    std::remove(HostPathOf("LOG1.TXT").c_str());
    fs::create_symlink(victim_, HostPathOf(c.file));
    yaktest::ChildResult r;
    {
      std::optional<ReadOnlyDir> guard;
      if (c.read_only_nodes) guard.emplace(HostPathOf("NODES"));
      r = Door({}, true, c.read_only_nodes ? wrapper : std::vector<std::string>{});
    }
    EXPECT_EQ(r.exit_code, c.code) << c.what << "\n" << r.stderr_text << ReadFile("screen.txt");
    if (c.code == 5) {
      EXPECT_NE(r.stderr_text.find("Runtime error 5"), std::string::npos) << r.stderr_text;
    }
    ExpectVictimIntact(c.what);
    EXPECT_TRUE(IsLink(HostPathOf(c.file))) << c.what;
    // The files that are no links were written as ever.
    if (std::string(c.file) != "LOG1.TXT" && c.code == 0) {
      EXPECT_NE(ReadFile("LOG1.TXT").find("Sysop started linechat."), std::string::npos) << c.what;
    }
    if (std::string(c.file) != "NODES/NODE.1" && c.code == 0) {
      EXPECT_EQ(ReadFile("NODES/NODE.1").size(), 106u) << c.what;
    }
    std::remove(HostPathOf(c.file).c_str());
  }

  // The board's own regular files: the log keeps what it held and gets the new lines; NODE.1
  // in a directory that takes no new file is rewritten in place.
  door.CaptureOn = 0;
  WriteBoard();
  WriteFile("NODES/VELDOOR.1", boardfiles::RecordBytesOf(door));
  WriteFile("LOG1.TXT", "an earlier call\r\n");
  WriteFile("NODES/NODE.1", std::string(106, 'x'));
  {
    std::optional<ReadOnlyDir> guard;
    if (read_only_works) guard.emplace(HostPathOf("NODES"));
    auto r = Door({}, true, read_only_works ? wrapper : std::vector<std::string>{});
    EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
  }
  const std::string log = ReadFile("LOG1.TXT");
  EXPECT_EQ(log.rfind("an earlier call\r\n", 0), 0u) << log;
  EXPECT_NE(log.find("Sysop ended linechat."), std::string::npos) << log;
  const std::string node = ReadFile("NODES/NODE.1");
  EXPECT_EQ(node.size(), 106u);
  EXPECT_NE(node.find("Test Caller"), std::string::npos);
}

// boardtool's outputs: a link at the name is refused (naming the file) and stays, an existing
// file keeps its mode (a CONFIG with passwords stays private), a FIFO or a device is written in
// place; init and call, which write many files, stop at the first link.
TEST_F(SafeWritesTest, BoardtoolWritesOnlyItsOwnFiles) {
  WriteFile("config.txt", "BoardName = Yak\nSystemPassword1 = S3CRET\n");
  const std::string text = HostPathOf("config.txt");

  fs::create_symlink(victim_, HostPathOf("CONFIG.9"));
  auto r = Tool({"write", text, HostPathOf("CONFIG.9")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.stderr_text.find(HostPathOf("CONFIG.9") + " is a symbolic link"), std::string::npos) << r.stderr_text;
  ExpectVictimIntact("write");
  EXPECT_TRUE(IsLink(HostPathOf("CONFIG.9")));

  WriteFile("CONFIG.1", "old");
  ASSERT_EQ(chmod(HostPathOf("CONFIG.1").c_str(), 0600), 0);
  r = Tool({"write", text, HostPathOf("CONFIG.1")});
  EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
  struct stat st {};
  ASSERT_EQ(lstat(HostPathOf("CONFIG.1").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadFile("CONFIG.1").size(), boardfiles::RecordBytes(boardfiles::FileKind::kConfig));

  const std::string fifo = HostPathOf("config.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    Fd reader(open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    ASSERT_GE(reader.fd, 0);
    r = Tool({"write", "--as", "config", text, fifo});
    EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
    std::string got(65536, '\0');
    const ssize_t n = read(reader.fd, got.data(), got.size());
    EXPECT_EQ(n, static_cast<ssize_t>(boardfiles::RecordBytes(boardfiles::FileKind::kConfig)));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
  }
  const std::string device = HostPathOf("null-device");
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    r = Tool({"write", "--as", "config", text, device});
    EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
    ASSERT_EQ(lstat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }

  // init into a directory where someone planted a link at a name init writes.
  const std::string dir = HostPathOf("board");
  fs::create_directories(dir);
  fs::create_symlink(victim_, dir + "/EVENTS.1");
  r = Tool({"init", dir});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.stderr_text.find(dir + "/EVENTS.1 is a symbolic link"), std::string::npos) << r.stderr_text;
  ExpectVictimIntact("init");
  EXPECT_TRUE(IsLink(dir + "/EVENTS.1"));

  // call on a board whose drop record was replaced by a link.
  // The victim is someone's drop record, which call reads through the link as it may.
  const std::string board = HostPathOf("board2");
  r = Tool({"init", board});
  ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
  std::string error;
  ASSERT_TRUE(boardfiles::WriteHostFile(victim_, HostFile(board + "/VELDOOR.1"), error)) << error;
  const std::string victim_before = HostFile(victim_);
  fs::remove(board + "/VELDOOR.1");
  fs::remove(board + "/VELDOOR.1.txt");
  fs::create_symlink(victim_, board + "/VELDOOR.1");
  r = Tool({"call", board, "1", "--name", "Someone Else"});
  EXPECT_EQ(r.exit_code, 1) << r.stdout_text;
  EXPECT_NE(r.stderr_text.find(board + "/VELDOOR.1 is a symbolic link"), std::string::npos) << r.stderr_text;
  EXPECT_EQ(HostFile(victim_), victim_before);
  EXPECT_TRUE(IsLink(board + "/VELDOOR.1"));
}

// write takes the UTF-8 text a sysop types (and print shows) back to code page 437.
TEST_F(SafeWritesTest, BoardtoolWriteStoresCodePage437) {
  WriteFile("config.txt", "BoardName = Café Ω ░▒▓\n");
  auto r = Tool({"write", HostPathOf("config.txt"), HostPathOf("CONFIG.1")});
  ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
  BbsConfig config_read{};
  const std::string bytes = ReadFile("CONFIG.1");
  ASSERT_EQ(bytes.size(), sizeof config_read);
  std::memcpy(&config_read, bytes.data(), sizeof config_read);
  EXPECT_EQ(config_read.BoardName.Get().Str(), "Caf\x82 \xEA \xB0\xB1\xB2");

  // Every byte of a text, printed and written back, comes back as it was: bytes 80h-FFh, the
  // control bytes, NUL, "{" and spaces at the ends included.
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  std::vector<std::string> entries = {all, std::string(" \0{x} ", 6), "plain"};
  WriteFile("STRS1.1", boardfiles::StringsBytes(entries));
  r = Tool({"print", HostPathOf("STRS1.1")});
  ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
  WriteFile("strings.txt", r.stdout_text);
  r = Tool({"write", HostPathOf("strings.txt"), HostPathOf("again.1"), "--as", "strings"});
  ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
  EXPECT_TRUE(ReadFile("again.1") == ReadFile("STRS1.1"));
}

TEST_F(SafeWritesTest, BoardtoolWriteRefusesBadTextNamingTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"BoardName = 5 \xE2\x82\xAC a night\n",
       "line 1: BoardName: the character \xE2\x82\xAC (U+20AC) is not in code page 437"},
      {"# the board\nBoardName = caf\xE9\n", "line 2: BoardName: byte E9 is no UTF-8"},
      {"BoardName = Yak\nBaudRate = 0\n\nBoardName = Other\n", "line 4: BoardName given twice (first on line 1)"},
      {"SysopMacros[1] = a\nSysopMacros[01] = b\n", "line 2: SysopMacros[01] given twice (first on line 1)"},
      {"", "line 1: the text is empty"},
      {"# nothing but a comment\n\n", "line 2: the text is empty"},
  };
  for (const Case& c : cases) {
    WriteFile("config.txt", c.text);
    std::remove(HostPathOf("CONFIG.1").c_str());
    auto r = Tool({"write", HostPathOf("config.txt"), HostPathOf("CONFIG.1")});
    EXPECT_EQ(r.exit_code, 1) << c.text;
    EXPECT_NE(r.stderr_text.find(c.message), std::string::npos) << c.text << " gave: " << r.stderr_text;
    EXPECT_FALSE(Exists("CONFIG.1")) << c.text;
  }
  // The same record twice in a file of several is no field twice.
  WriteFile("users.txt", "[user]\nUserName = Ann\n[user]\nUserName = Bob\nUserName = Bob again\n");
  auto r = Tool({"write", HostPathOf("users.txt"), HostPathOf("users.dat")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.stderr_text.find("line 5: UserName given twice (first on line 4)"), std::string::npos) << r.stderr_text;
}

}  // namespace
