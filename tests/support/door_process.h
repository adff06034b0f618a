// The built door as a child process, for end-to-end tests that talk to it while it runs, and the
// guard that owns every child a test starts.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace yaktest {

using EnvList = std::vector<std::pair<std::string, std::string>>;

// A child process the test started. The guard ends it whatever ends the test (a failed assertion
// in the middle included): when it goes, a child still running is killed and reaped. A child
// started in a process group of its own (own_group) takes that whole group with it, so that what
// it started in turn goes too, also after the child itself has ended.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(pid_t pid, bool own_group) : pid_(pid), own_group_(own_group) {}
  ~ChildProcess() { Stop(); }
  ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The child's pid while it has not been reaped, else -1.
  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }
  // Started, and not ended yet.
  bool Running() const;
  // Sends a signal to the child (false: no child, or it was reaped already).
  bool Signal(int sig) const;
  // Waits for the child to end and reaps it: its exit code, -2 when a signal ended it, or -1
  // when it had to be killed after limit_seconds.
  int Wait(int limit_seconds = 60);
  // Kills the child (and its group) and reaps it; nothing when it is reaped already.
  void Stop();

 private:
  // Kills what is left of the child's group; the child is ended but not reaped, so its pid (the
  // group's number) is still the test's own.
  void KillGroup() const;
  pid_t pid_ = -1;
  bool own_group_ = false;
};

// Forks a child of the test in a session (and so a process group) of its own: the child runs
// what and _exits with its result; the parent gets the guard.
ChildProcess ForkChild(const std::function<int()>& what);

// Starts the built yakrank with args (default: node 1), the environment additions, standard
// input and output on /dev/null and standard error into stderr_file; descriptors without
// close-on-exec (a keyboard pipe, a caller's socket) are inherited. The door runs in a process
// group of its own.
ChildProcess StartDoorProcess(const EnvList& env, const std::string& stderr_file,
                              const std::vector<std::string>& args = {"1"});
// Starts argv[0] (a full path) with the environment additions, in a process group of its own;
// standard input is /dev/null, standard output and error go to output_file. Descriptors without
// close-on-exec are inherited.
ChildProcess StartProgram(std::vector<std::string> argv, const EnvList& env, const std::string& output_file);
// child.Wait(limit_seconds).
int WaitExit(ChildProcess& child, int limit_seconds = 60);

}  // namespace yaktest
