// A tmux server of the test's own.
#include "support/tmux_server.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "support/host_text.h"

namespace yaktest {

bool TmuxServer::Installed() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

void TmuxServer::Use(const std::string& name) {
  Stop();
  name_ = name;
}

void TmuxServer::Stop() {
  if (name_.empty()) return;
  // The server and the panes' processes (and what those started in the panes' process groups):
  // the panes get their hang-up from the server's end; whatever is left of them a moment later
  // is killed, so that no door stays behind, listening, after a failed check.
  const pid_t server = std::atoi(Output("display-message -p '#{pid}'").c_str());
  std::vector<pid_t> panes;
  for (const std::string& line : Lines(Output("list-panes -a -F '#{pane_pid}'")))
    if (const pid_t pane = std::atoi(line.c_str()); pane > 0) panes.push_back(pane);
  Run("kill-server");
  for (int i = 0; i < 200 && server > 0 && kill(server, 0) == 0; ++i) usleep(25 * 1000);
  if (server > 0 && kill(server, 0) == 0) kill(server, SIGKILL);
  for (const pid_t pane : panes) {
    kill(-pane, SIGKILL);
    kill(pane, SIGKILL);
  }
  name_.clear();
}

// args reaches the shell as it stands, so the caller does any quoting.
std::string TmuxServer::Command(const std::string& args) const { return "tmux -L " + name_ + " -f /dev/null " + args; }

// system returns a wait status: an exit code of 1 reads as 256 on Linux, so compare with 0.
int TmuxServer::Run(const std::string& args) const { return std::system((Command(args) + " >/dev/null 2>&1").c_str()); }

std::string TmuxServer::Output(const std::string& args) const { return ShellOutput(Command(args) + " 2>/dev/null"); }

std::string TmuxServer::Pane(const std::string& target, bool colours) const {
  return Output(std::string("capture-pane -p ") + (colours ? "-e " : "") + "-t " + target);
}

bool TmuxServer::WaitForPane(const std::string& text, const std::string& target, bool shown) const {
  for (int attempt = 0; attempt < 400; ++attempt) {
    // With shown false, a capture that prints nothing also counts as the text being gone.
    if ((Pane(target).find(text) != std::string::npos) == shown) return true;
    usleep(25 * 1000);
  }
  return false;
}

}  // namespace yaktest
