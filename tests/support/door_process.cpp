#include "support/door_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace yaktest {

namespace {
constexpr int kPollMs = 10;

// The child's end, not yet reaped (WNOWAIT): its pid stays the test's own until Reap.
bool Ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

int Reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// The test process adopts what its children leave behind (a listener's own children, a shell's
// commands), so that after a group is killed every member can be waited for: a member that is
// still dying holds its sockets and ports, which the next step of a test may want again. The
// machine's first process need not reap orphans at all.
void AdoptOrphans() {
  static const bool adopted = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
  (void)adopted;
}

// Waits until every member of the killed group has ended (the leader already reaped).
void ReapGroup(pid_t group) {
  int status = 0;
  while (waitpid(-group, &status, 0) > 0 || errno == EINTR) {
  }
}
}  // namespace

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    Stop();
    pid_ = other.pid_;
    own_group_ = other.own_group_;
    other.pid_ = -1;
  }
  return *this;
}

bool ChildProcess::Running() const { return pid_ > 0 && !Ended(pid_); }

bool ChildProcess::Signal(int sig) const { return pid_ > 0 && kill(pid_, sig) == 0; }

void ChildProcess::KillGroup() const {
  if (own_group_) kill(-pid_, SIGKILL);
}

int ChildProcess::Wait(int limit_seconds) {
  if (pid_ <= 0) return -1;
  for (int waited_ms = 0; waited_ms < limit_seconds * 1000; waited_ms += kPollMs) {
    if (Ended(pid_)) {
      KillGroup();  // what the child left running
      const int code = Reap(pid_);
      if (own_group_) ReapGroup(pid_);
      pid_ = -1;
      return code;
    }
    usleep(kPollMs * 1000);
  }
  Stop();
  return -1;
}

void ChildProcess::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  KillGroup();
  Reap(pid_);
  if (own_group_) ReapGroup(pid_);
  pid_ = -1;
}

ChildProcess ForkChild(const std::function<int()>& what) {
  AdoptOrphans();
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    _exit(what());
  }
  return ChildProcess(pid, true);
}

ChildProcess StartDoorProcess(const EnvList& env, const std::string& stderr_file,
                              const std::vector<std::string>& args) {
  AdoptOrphans();
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    const int err = open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(YAK_BINARY));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(YAK_BINARY, argv.data());
    _exit(127);
  }
  if (pid > 0) setpgid(pid, pid);  // also when the parent runs first
  return ChildProcess(pid, true);
}

ChildProcess StartProgram(std::vector<std::string> argv, const EnvList& env, const std::string& output_file) {
  AdoptOrphans();
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  if (pid > 0) setpgid(pid, pid);
  return ChildProcess(pid, true);
}

int WaitExit(ChildProcess& child, int limit_seconds) { return child.Wait(limit_seconds); }

}  // namespace yaktest
