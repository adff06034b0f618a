// The chat tests' fixture: a board with the chat colours in its string table and the chat
// texts in a language directory, and a caller whose typing (and the sysop's) follows a script
// in machine time, so that both parties can take turns while the chat runs.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "support/test_machine.h"
#include "support/vt_screen.h"

namespace chattest {

// PC attributes of the chat colours in the fixture's string table (@X0E and @X0B).
constexpr uint8_t kSysopAttr = 0x0E;
constexpr uint8_t kCallerAttr = 0x0B;

// Steps run at the door's idle waits: a step runs at the first idle wait at least delay_ms
// after the step before it ran (or after Start). The door waits idle only when it has taken
// everything that was typed, so each step follows the door's handling of the one before.
class Script {
 public:
  Script& Then(std::function<void()> action, int64_t delay_ms = 0);
  Script& CallerTypes(const std::string& bytes, int64_t delay_ms = 0);
  Script& SysopTypes(const std::string& key_names, int64_t delay_ms = 0);
  Script& CallerHangsUp(int64_t delay_ms = 0);
  // Keeps what the caller received so far (for a look at the screen before the chat clears it).
  Script& Snapshot(std::string& into, int64_t delay_ms = 0);

  // Wires the scripted caller to COM1 (call before the door starts).
  void Wire();
  // Arms the steps from this moment of machine time.
  void Start();
  bool Done() const { return steps_.empty() && hand_overs_.empty(); }

  // An action at the first hand-over of the door's output to the line at least at_ms after
  // Start: a delay hands the output over, so this lands inside a pass of the door's loop rather
  // than at an idle wait. Used to stage a byte that arrives in the middle of a key wait.
  Script& AtHandOver(std::function<void()> action, int64_t at_ms);

  // Runs the steps that are due; called by the line at every idle wait.
  void Poll();
  // Runs a hand-over action that is due; called by the line when the door's output is handed on.
  void HandOver();

 private:
  struct Step {
    int64_t delay_ms;
    std::function<void()> action;
  };
  std::deque<Step> steps_;
  std::deque<Step> hand_overs_;  // delay_ms is counted from Start
  bool started_ = false;
  int64_t last_ms_ = 0;
  int64_t start_ms_ = 0;
};

class ChatTest : public yaktest::DoorTest {
 protected:
  void SetUp() override;
  // The string table with the chat colours, WORDWRAP.CFG and the texts (CHATSTAR etc.).
  void WriteChatFiles();
  // The string table with the chat colours and the given texts (by number, 1..200).
  void WriteChatStrings(const std::map<int, std::string>& texts = {});
  void WriteWordWrap(const std::string& bytes) { WriteFile("WORDWRAP.CFG", bytes); }
  void WriteLanguageText(const std::string& name, const std::string& bytes) { WriteFile("LANG1/" + name, bytes); }
  // The log of node 1, "" when missing.
  std::string Log() const { return ReadFile("LOG1.TXT"); }
  // The activity code in NODE.1, -1 when there is no record.
  int NodeActivity() const;

  Script script;
};

// The row of the screen (1-based) whose text holds needle, 0 when none does.
int RowWith(const yaktest::VtScreen& screen, const std::string& needle);
// The same for the local screen.
int LocalRowWith(const std::string& needle);

}  // namespace chattest
