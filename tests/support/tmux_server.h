// A tmux server of the test's own, for runs on a real terminal: its own socket name (other
// programs' tmux servers never meet it) and no configuration file; the test starts sessions on
// it, types into their panes and reads them back. The server is killed with the object, and
// with it whatever still runs in its panes.
#pragma once

#include <string>

namespace yaktest {

class TmuxServer {
 public:
  static bool Installed();

  TmuxServer() = default;
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;
  ~TmuxServer() { Stop(); }

  // Goes over to a server of that name, after killing the one in use: a new session on a server
  // that is still shutting down can fail, so a test may take a fresh server for every run.
  void Use(const std::string& name);
  void Stop();
  bool used() const { return !name_.empty(); }

  // The shell command of a tmux command on this server.
  std::string Command(const std::string& args) const;
  // Runs a tmux command without its output; its exit status (0: done).
  int Run(const std::string& args) const;
  // What a tmux command prints.
  std::string Output(const std::string& args) const;
  // The text of a pane (with its colours as escape sequences when colours is set).
  std::string Pane(const std::string& target = "door", bool colours = false) const;
  // Waits (about ten seconds at most) until the pane shows the text, or no longer shows it.
  bool WaitForPane(const std::string& text, const std::string& target = "door", bool shown = true) const;

 private:
  std::string name_;
};

}  // namespace yaktest
