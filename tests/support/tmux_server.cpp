// A tmux server of the test's own.
#include "support/tmux_server.h"

#include <unistd.h>

#include <cstdlib>

#include "support/host_text.h"

namespace yaktest {

bool TmuxServer::Installed() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

void TmuxServer::Use(const std::string& name) {
  Stop();
  name_ = name;
}

// An empty name means no server in use, so a repeated Stop does nothing. The name is cleared last
// because the kill command is built from it.
void TmuxServer::Stop() {
  if (name_.empty()) return;
  Run("kill-server");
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
