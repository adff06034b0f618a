// A stock xterm on an X server of the test's own (Xvfb on a display it picks itself), running a
// shell command, with keys typed into it as a sysop types them (xdotool through the XTEST
// extension: xterm ignores the synthetic events of `xdotool key --window` by default). xterm runs
// with its default resources: no -xrm, no resource file of the user's. Everything the session
// started, the programs the command runs included, is ended with the object.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace yaktest {

class XtermSession {
 public:
  // Xvfb, xterm and xdotool are on the PATH.
  static bool Installed();

  XtermSession() = default;
  XtermSession(const XtermSession&) = delete;
  XtermSession& operator=(const XtermSession&) = delete;
  ~XtermSession() { Stop(); }

  // Starts the X server and an 80x50 xterm whose shell runs command (sh -c), with the
  // environment additions; a value of "" removes the variable (LANG, LC_ALL). False with the
  // reason when something did not start.
  bool Start(const std::string& command, const std::vector<std::pair<std::string, std::string>>& env,
             std::string& error);
  // Types keys into the xterm, one xdotool key name each ("alt+h", "eacute", "Return").
  bool Keys(const std::vector<std::string>& keys);
  // Ends the command's processes, xterm and the X server; safe to call again.
  void Stop();

 private:
  std::string Xdotool(const std::string& args) const;

  pid_t xvfb_ = -1;
  pid_t xterm_ = -1;
  std::string display_;
  std::string window_;
  std::string dir_;  // the session's own files: the shell's process id, an empty HOME
};

}  // namespace yaktest
