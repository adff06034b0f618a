// A stock xterm on the test's own X server.
#include "support/xterm_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/host_text.h"

namespace yaktest {
namespace {

constexpr int kStartLimitMs = 10000;
constexpr int kPollMs = 20;
constexpr int kEndLimitMs = 3000;

// Ends a child of the test: asked first, then killed.
void EndChild(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int waited = 0; waited < kEndLimitMs; waited += kPollMs) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    usleep(kPollMs * 1000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

// The child's standard input on /dev/null and its output into log.
void RedirectChild(const std::string& log) {
  const int null_fd = open("/dev/null", O_RDWR);
  const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(null_fd, 0);
  dup2(log_fd, 1);
  dup2(log_fd, 2);
}

bool Exited(pid_t& pid) {
  if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid) pid = -1;
  return pid <= 0;
}

}  // namespace

bool XtermSession::Installed() {
  return std::system(
             "command -v Xvfb >/dev/null 2>&1 && command -v xterm >/dev/null 2>&1 && "
             "command -v xdotool >/dev/null 2>&1") == 0;
}

bool XtermSession::Start(const std::string& command, const std::vector<std::pair<std::string, std::string>>& env,
                         std::string& error) {
  Stop();
  char pattern[] = "/tmp/xterm_session_XXXXXX";
  if (!mkdtemp(pattern)) {
    error = "no temporary directory";
    return false;
  }
  dir_ = pattern;

  // The X server on the first free display; it writes the display's number when it is ready. It
  // never resets (by default it does when its last client leaves, and a client that connects
  // meanwhile is refused: xterm, while the test's xdotool looks for its window).
  int ready[2];
  if (pipe(ready) != 0) {
    error = "no pipe";
    return false;
  }
  fcntl(ready[0], F_SETFD, FD_CLOEXEC);
  xvfb_ = fork();
  if (xvfb_ == 0) {
    RedirectChild(dir_ + "/xvfb.log");
    const std::string fd = std::to_string(ready[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-noreset", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  std::string number;
  for (int waited = 0; waited < kStartLimitMs && number.find('\n') == std::string::npos;) {
    pollfd p{ready[0], POLLIN, 0};
    if (poll(&p, 1, kPollMs) <= 0) {
      waited += kPollMs;
      continue;
    }
    char c = 0;
    if (read(ready[0], &c, 1) != 1) break;
    number += c;
  }
  close(ready[0]);
  if (number.empty() || number.find('\n') == std::string::npos) {
    error = "Xvfb did not start: " + ReadHostText(dir_ + "/xvfb.log");
    return false;
  }
  number.pop_back();
  display_ = ":" + number;

  // xterm with its default resources: no resource file of the user's reaches it.
  xterm_ = fork();
  if (xterm_ == 0) {
    RedirectChild(dir_ + "/xterm.log");
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("HOME", dir_.c_str(), 1);
    setenv("XENVIRONMENT", (dir_ + "/no-resources").c_str(), 1);
    unsetenv("XAPPLRESDIR");
    unsetenv("XUSERFILESEARCHPATH");
    for (const auto& [name, value] : env) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    // The shell notes its process id: it leads the session of everything it runs.
    const std::string shell = "echo $$ > '" + dir_ + "/shell.pid'; " + command;
    execlp("xterm", "xterm", "-geometry", "80x50", "-e", "/bin/sh", "-c", shell.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int waited = 0; waited < kStartLimitMs && window_.empty(); waited += kPollMs) {
    if (Exited(xterm_)) break;
    const std::vector<std::string> found = Lines(Xdotool("search --onlyvisible --pid " + std::to_string(xterm_)));
    if (!found.empty()) window_ = found.front();
    if (window_.empty()) usleep(kPollMs * 1000);
  }
  if (window_.empty()) {
    error = "xterm did not show its window on " + display_ + ": " + ReadHostText(dir_ + "/xterm.log") +
            "\nXvfb: " + ReadHostText(dir_ + "/xvfb.log");
    return false;
  }
  return true;
}

bool XtermSession::Keys(const std::vector<std::string>& keys) {
  if (window_.empty()) return false;
  // No window manager gives the focus: the test gives it before every key.
  for (const std::string& key : keys) {
    const std::string run = "DISPLAY=" + display_ + " timeout 10 xdotool windowfocus --sync " + window_ + " key " +
                            key + " >/dev/null 2>&1";
    if (std::system(run.c_str()) != 0) return false;
  }
  return true;
}

std::string XtermSession::Xdotool(const std::string& args) const {
  return ShellOutput("DISPLAY=" + display_ + " timeout 10 xdotool " + args + " 2>/dev/null");
}

void XtermSession::Stop() {
  if (!dir_.empty()) {
    // What the shell runs goes first (the door among it), then xterm, then the X server.
    const pid_t shell = static_cast<pid_t>(std::atoi(ReadHostText(dir_ + "/shell.pid").c_str()));
    if (shell > 1 && getpgid(shell) == shell) kill(-shell, SIGKILL);
  }
  EndChild(xterm_);
  EndChild(xvfb_);
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  dir_.clear();
  display_.clear();
  window_.clear();
}

}  // namespace yaktest
