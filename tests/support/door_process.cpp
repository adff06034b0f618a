#include "support/door_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace yaktest {

namespace {
constexpr int kPollMs = 10;
}  // namespace

pid_t StartDoorProcess(const EnvList& env, const std::string& stderr_file, const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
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
  return pid;
}

int WaitExit(pid_t pid, int limit_seconds) {
  if (pid <= 0) return -1;  // no child to wait for: kill(-1) would reach every process there is
  for (int waited_ms = 0; waited_ms < limit_seconds * 1000; waited_ms += kPollMs) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    usleep(kPollMs * 1000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

}  // namespace yaktest
