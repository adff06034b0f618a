// Any program as a child of an end-to-end test, for runs that the test talks to while they go
// on (a script that starts the door, the door from an unpacked package).
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace yaktest {

// Starts argv[0] (a full path) with the environment additions; standard input is /dev/null,
// standard output and error go to output_file. Descriptors without close-on-exec are inherited.
inline pid_t StartProgram(std::vector<std::string> argv, const std::vector<std::pair<std::string, std::string>>& env,
                          const std::string& output_file) {
  const pid_t pid = fork();
  if (pid == 0) {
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
  return pid;
}

}  // namespace yaktest
