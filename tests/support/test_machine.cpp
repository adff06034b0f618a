// The test machine: a freshly booted virtual PC, a clean door and a temporary board directory.
#include "support/test_machine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "bbs/records.h"
#include "boardtool/board_files.h"
#include "comm/uart_driver.h"
#include "door/reset.h"
#include "door/startup.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/process.h"

namespace yaktest {

namespace {

// The time of day hh:mm:ss of a YYYY-MM-DDTHH:MM:SS clock start.
std::string ClockTimeOfDay(const std::string& clock_start) {
  // For 2024-05-06T10:20:30, which is 19 characters, the eight from index 11 on are 10:20:30; a
  // shorter text counts as midnight.
  if (clock_start.size() >= 19) return clock_start.substr(11, 8);
  return "00:00:00";
}

}  // namespace

void DoorTest::SetUp() {
  char pattern[] = "/tmp/yak-board-XXXXXX";
  // A failure returns from SetUp with board_dir still empty, which is what TearDown checks before
  // it removes anything.
  ASSERT_NE(mkdtemp(pattern), nullptr) << std::strerror(errno);
  board_dir = pattern;

  // Drive C: is the board directory. The machine reads the drive map from its settings; a
  // platform without one still finds the board through host paths.
  setenv("DOOR_DRIVES", ("C=" + board_dir).c_str(), 1);
  platform::testing::BootTestMachine(machine);
  ResetDoor();

  std::string root = "C:\\";
  // Asking where C:\CONFIG.1 lies shows whether the drive map took effect: if the answer is not
  // the file in board_dir, VELTOR and the directories below get the host path instead of C:\.
  if (platform::HostPath(PString("C:\\CONFIG.1")) != board_dir + "/CONFIG.1") root = board_dir + "/";
  setenv("VELTOR", root.c_str(), 1);

  config = BbsConfig{};
  config.BoardName = "Test Board";
  config.SysopName = "Test Sysop";
  config.BoardLocation = "Testville";
  config.TextDir = PString(root);
  config.NodeDir = PString(root);
  config.LogDir = PString(root);
  config.ConfInfoDir = PString(root);
  config.BaudRate = 0;
  config.Lines25 = 1;
  config.StatusForeground = 15;
  config.StatusBackground = 1;
  config.StatusAlertForeground = 14;

  door = DoorRecord{};
  door.UserName = "Test Caller";
  door.Location = "Testville";
  door.RealName = "Test Caller";
  door.StatusLineShown = 1;
  door.Emulation = "ANS";
  door.ScreenLines = 24;
  door.TimeLeft = 3600;
  door.TimeOn = PString(ClockTimeOfDay(machine.clock_start));
  door.NodeNumber = 1;
  door.Language = 1;
  door.SecurityLevel = 10;
}

void DoorTest::TearDown() {
  platform::PowerOff();
  std::error_code ec;
  if (!board_dir.empty()) std::filesystem::remove_all(board_dir, ec);
}

// Both LANG1\CHATEND.PCB and \LANG1/CHATEND.PCB become LANG1/CHATEND.PCB under board_dir. Letter
// case is kept and a drive prefix is not taken off, so paths are given from the board root.
std::string DoorTest::HostPathOf(const std::string& relative_path) const {
  std::string rel = relative_path;
  for (char& c : rel)
    if (c == '\\') c = '/';
  while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
  return board_dir + "/" + rel;
}

void DoorTest::WriteFile(const std::string& relative_path, const std::string& bytes) {
  std::string path = HostPathOf(relative_path);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::string error;
  ASSERT_TRUE(boardfiles::WriteHostFile(path, bytes, error)) << error;
}

std::string DoorTest::ReadFile(const std::string& relative_path) const {
  std::string bytes, error;
  if (!boardfiles::ReadHostFile(HostPathOf(relative_path), bytes, error)) return "";
  return bytes;
}

bool DoorTest::Exists(const std::string& relative_path) const {
  return std::filesystem::exists(HostPathOf(relative_path));
}

std::string DoorTest::WaitForFile(const std::string& relative_path) const {
  std::string text;
  // 400 tries 25 ms apart make the ten seconds. An empty file counts as not there yet, and the
  // first non-empty read ends the wait, so a file still being written may come back in part;
  // WaitForFileText waits for given content.
  for (int attempt = 0; attempt < 400 && text.empty(); ++attempt) {
    text = ReadFile(relative_path);
    if (text.empty()) usleep(25 * 1000);
  }
  return text;
}

bool DoorTest::WaitForFileText(const std::string& relative_path, const std::string& text) const {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (ReadFile(relative_path).find(text) != std::string::npos) return true;
    usleep(10 * 1000);
  }
  return false;
}

void DoorTest::WriteChatTexts() {
  config.LanguageDirs[0] = "C:\\LANG1";
  std::vector<std::string> strings(200);
  strings[9] = "@X0E sysop";
  strings[10] = "@X0B caller";
  WriteFile("STRS1.1", boardfiles::StringsBytes(strings));
  WriteFile("LANG1/CHATSTAR.PCB", "@X07Chat begins.\r\n");
  WriteFile("LANG1/CHATEND.PCB", "@X07\r\nChat ends.\r\n");
}

// The files are a snapshot of config and door: a field changed later reaches them only through
// another call.
void DoorTest::WriteBoard(int node) {
  WriteFile("CONFIG." + std::to_string(node), boardfiles::RecordBytesOf(config));
  WriteFile("VELDOOR." + std::to_string(node), boardfiles::RecordBytesOf(door));
}

void DoorTest::WriteUsers(const std::vector<UserSpec>& users) {
  std::vector<UserRecord> records;
  for (const UserSpec& u : users)
    records.push_back(boardfiles::MakeUser(u.name, u.chat_total_seconds, u.chat_record_seconds));
  WriteFile("users.dat", boardfiles::UsersBytes(records));
}

// Start-up and body run inside the same RunHalting call, so a halt in either one ends up as the
// returned exit code. An empty body runs start-up alone.
int DoorTest::RunDoor(const std::function<void()>& body, const std::vector<std::string>& params) {
  return platform::RunHalting(params, [&] {
    UartReset();
    DoorStartUp();
    if (body) body();
  });
}

int DoorTest::StartDoor(const std::vector<std::string>& params) {
  // RunHalting sets the command line (and runs what an earlier run left in the exit chain); the
  // start-up then runs outside it, so that what it opened stays open for the test.
  platform::RunHalting(params, [] {});
  try {
    UartReset();
    DoorStartUp();
  } catch (const platform::HaltSignal& halt) {
    return halt.code;
  }
  return -1;
}

void DoorTest::UseRemoteCaller() {
  // Only config in memory changes, so this has to come before WriteBoard to reach the board's
  // files.
  config.BaudRate = 38400;
  config.CommDriver = 2;
  config.ComPort = 1;
}

ScopedEnv::ScopedEnv(const std::string& name, const std::string& value) : name_(name) {
  const char* old = std::getenv(name.c_str());
  // An unset variable and one set to an empty text are kept apart, so that the destructor removes
  // the first and restores the second. The old value is copied, since the setenv below may
  // invalidate the pointer from getenv.
  had_ = old != nullptr;
  if (had_) old_ = old;
  setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

ChildResult RunBinary(const std::string& binary, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env, int timeout_seconds, int input_fd) {
  ChildResult result;
  int out_pipe[2], err_pipe[2];
  // With close-on-exec the started program keeps only the copies that dup2 makes on 1 and 2, not
  // the pipes' original descriptors.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return result;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return result;
  }
  std::vector<std::string> argv_text{binary};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    // The child: its own process group (so a timeout ends all of it), the pipes as stdout and
    // stderr, stdin from the given descriptor or /dev/null.
    setpgid(0, 0);
    int in = input_fd >= 0 ? input_fd : open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    execv(binary.c_str(), argv.data());
    std::fprintf(stderr, "exec %s: %s\n", binary.c_str(), std::strerror(errno));
    // _exit leaves without running the test program's exit handlers or flushing its copied stdio
    // buffers; 127 is also the shell's code for a command not found.
    _exit(127);
  }
  // If the parent kept a write end itself, the reads below would never see end-of-file and the
  // loop would run into the timeout.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return result;
  }

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  bool timed_out = false;
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  // Both pipes are drained in one loop, because a child blocked on a full stderr pipe would never
  // finish its stdout. The loop ends at end-of-file on both, so it also waits for a descendant
  // that still holds a write end.
  while (open_fds > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    int n = poll(fds, 2, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        (i == 0 ? result.stdout_text : result.stderr_text).append(buf, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips a negative descriptor, so the slot can stay in the array while the other pipe
        // is read.
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  if (timed_out) {
    // The minus sign addresses the process group that the child made with setpgid, so what it
    // started there is killed too.
    kill(-pid, SIGKILL);
    result.stderr_text += "\n[killed after " + std::to_string(timeout_seconds) + " s]\n";
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The timeout is tested first: the SIGKILL sent above would otherwise be reported as 128 + 9 =
  // 137. A child ended by SIGSEGV, signal 11, gives 139.
  if (timed_out)
    result.exit_code = -1;
  else if (WIFEXITED(status))
    result.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.exit_code = 128 + WTERMSIG(status);
  return result;
}

}  // namespace yaktest
