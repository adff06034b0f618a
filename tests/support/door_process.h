// The built door as a child process, for end-to-end tests that talk to it while it runs.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace yaktest {

using EnvList = std::vector<std::pair<std::string, std::string>>;

// Starts the built yakrank with args (default: node 1), the environment additions, standard
// input and output on /dev/null and standard error into stderr_file; descriptors without
// close-on-exec (a keyboard pipe, a caller's socket) are inherited.
pid_t StartDoorProcess(const EnvList& env, const std::string& stderr_file,
                       const std::vector<std::string>& args = {"1"});
// The child's exit code; -2 when a signal ended it; -1 when it had to be stopped after the bound.
int WaitExit(pid_t pid, int limit_seconds = 60);

}  // namespace yaktest
