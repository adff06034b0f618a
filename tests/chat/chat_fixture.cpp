/*
 * Drives both chat parties from a queue of timed actions and writes the board files that the chat
 * reads. Wire puts a ScriptedLine on COM1, whose Poll and Flush call back into the Script, so
 * actions run inside the door's own waits and need no second thread. Nothing runs until Start, and
 * all delays are in machine time.
 */
#include "chat_fixture.h"

#include <memory>
#include <vector>

#include "boardtool/board_files.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/testing.h"

namespace chattest {

namespace {

// How long a finished script waits before the caller goes away, so that a chat that the
// script failed to end still ends (with a lost carrier) instead of running on.
constexpr int64_t kRunawayMs = 15 * 60 * 1000;

// The loopback caller that runs a script whenever the door waits idle.
class ScriptedLine : public platform::testing::LoopbackLine {
 public:
  ScriptedLine(int com, Script* script) : LoopbackLine(com), script_(script) {}
  void Flush() override {
    LoopbackLine::Flush();
    script_->HandOver();
  }
  void Poll() override {
    LoopbackLine::Poll();
    script_->Poll();
    if (script_->Done()) {
      // An empty script counts as done too, so the 15 minutes also run in tests that queue no
      // steps.
      if (done_at_ms_ < 0) done_at_ms_ = platform::MonotonicMs();
      if (platform::MonotonicMs() - done_at_ms_ > kRunawayMs) HangUp();
    }
  }

 private:
  // Not owned: the Script must outlive the line and stay at its address.
  Script* script_;
  int64_t done_at_ms_ = -1;
};

}  // namespace

Script& Script::Then(std::function<void()> action, int64_t delay_ms) {
  steps_.push_back({delay_ms, std::move(action)});
  return *this;
}

Script& Script::CallerTypes(const std::string& bytes, int64_t delay_ms) {
  return Then([bytes] { platform::testing::CallerType(1, bytes); }, delay_ms);
}

Script& Script::SysopTypes(const std::string& key_names, int64_t delay_ms) {
  return Then([key_names] { platform::testing::PushKeys(key_names); }, delay_ms);
}

Script& Script::CallerHangsUp(int64_t delay_ms) {
  return Then([] { platform::testing::CallerHangUp(1); }, delay_ms);
}

Script& Script::Snapshot(std::string& into, int64_t delay_ms) {
  // The target is held by reference and must live until the step has run; several snapshots add up
  // in it.
  return Then([&into] { into += platform::testing::CallerReceived(1); }, delay_ms);
}

void Script::Wire() { platform::testing::WireLine(1, std::make_unique<ScriptedLine>(1, this)); }

Script& Script::AtHandOver(std::function<void()> action, int64_t at_ms) {
  hand_overs_.push_back({at_ms, std::move(action)});
  return *this;
}

// May be called again for newly queued steps, whose delays then count from the new moment.
void Script::Start() {
  started_ = true;
  last_ms_ = platform::MonotonicMs();
  start_ms_ = last_ms_;
}

void Script::HandOver() {
  if (!started_ || hand_overs_.empty()) return;
  // Only the front entry is looked at, so entries must be queued in order of their times.
  if (platform::MonotonicMs() - start_ms_ < hand_overs_.front().delay_ms) return;
  Step step = std::move(hand_overs_.front());
  hand_overs_.pop_front();
  step.action();
}

void Script::Poll() {
  if (!started_ || steps_.empty()) return;
  const int64_t now = platform::MonotonicMs();
  if (now - last_ms_ < steps_.front().delay_ms) return;
  Step step = std::move(steps_.front());
  // Taken off the queue before it runs, so an action that leads to another poll cannot run the
  // same step twice.
  steps_.pop_front();
  // The next delay counts from when this step really ran: with delays 100 and 50, a first step run
  // at 130 puts the second at 180 or later.
  last_ms_ = now;
  step.action();
}

void ChatTest::SetUp() {
  DoorTest::SetUp();
  config.LanguageDirs[0] = "C:\\LANG1";
  // Assigning keeps the member's address and drops steps left from an earlier SetUp in the same
  // test.
  script = Script();
  script.Wire();
}

void ChatTest::WriteChatStrings(const std::map<int, std::string>& texts) {
  std::vector<std::string> strings(200);
  strings[9] = "@X0E Sysop's colour";
  strings[10] = "@X0B Caller's colour";
  // Entry numbers start at 1, so index 9 above is entry 10. The given texts go in last and may
  // replace the colours; each call rewrites the whole table.
  for (const auto& [number, text] : texts) strings[static_cast<size_t>(number - 1)] = text;
  WriteFile("STRS1.1", boardfiles::StringsBytes(strings));
}

void ChatTest::WriteChatFiles() {
  WriteChatStrings();
  WriteLanguageText("CHATSTAR.PCB", "@X07Chat begins.\r\n");
  WriteLanguageText("CHATSTA1.PCB", "@X07The sysop is here.\r\n");
  WriteLanguageText("CHATEND.PCB", "@X07\r\nChat ends.\r\n");
}

int ChatTest::NodeActivity() const {
  const std::string bytes = ReadFile("NODE.1");
  if (bytes.size() != 106) return -1;
  // The unsigned cast keeps codes from 128 up apart from the -1 for no record.
  return static_cast<uint8_t>(bytes[71]);
}

int RowWith(const yaktest::VtScreen& screen, const std::string& needle) {
  for (int row = 1; row <= screen.Rows(); ++row)
    if (screen.Row(row).find(needle) != std::string::npos) return row;
  return 0;
}

int LocalRowWith(const std::string& needle) {
  for (int row = 1; row <= platform::ScreenRows(); ++row)
    if (platform::testing::ScreenRow(row).find(needle) != std::string::npos) return row;
  return 0;
}

}  // namespace chattest
