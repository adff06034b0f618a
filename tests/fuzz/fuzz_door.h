// What the fuzz targets that need a started door share: one scratch board and one machine per
// process, the door started on it once, and each input run on that door, so that an input costs
// what it exercises and not a whole boot and start. An input that ends the program (a close, a
// run-time error) makes the next one boot the machine and start the door again.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "bbs/door.h"
#include "door/reset.h"
#include "door/startup.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "support/scratch_board.h"

namespace fuzzdoor {

class Door {
 public:
  // prepare writes the board's files (CONFIG.1 and VELDOOR.1 at least) before the first start;
  // machine is the test machine to boot.
  Door(const char* prefix, std::function<void(Door&)> prepare, platform::testing::TestMachineConfig machine = Local())
      : prepare_(std::move(prepare)), machine_(std::move(machine)) {
    board_ = MakeBoard(prefix);
    prepare_(*this);
  }

  // The scratch board goes with the process.
  ~Door() {
    std::error_code ignored;
    std::filesystem::remove_all(board_, ignored);
  }
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  static platform::testing::TestMachineConfig Local() {
    platform::testing::TestMachineConfig machine;
    machine.caller_on_com1 = false;
    return machine;
  }

  // The scratch board, in memory where the host has a tmpfs: every input writes board files,
  // and on a disk the truncates and renames would cost more than the door's work.
  static std::string MakeBoard(const char* prefix) {
    std::error_code error;
    if (!std::filesystem::is_directory("/dev/shm", error)) return yaktest::MakeScratchBoard(prefix);
    std::string pattern = std::string("/dev/shm/") + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data())) return yaktest::MakeScratchBoard(prefix);
    setenv("DOOR_DRIVES", ("C=" + pattern).c_str(), 1);
    setenv("VELTOR", "C:\\", 1);
    return pattern;
  }

  const std::string& board() const { return board_; }
  std::string HostPath(const std::string& name) const { return board_ + "/" + name; }
  void Write(const std::string& name, const void* data, size_t size) const {
    yaktest::WriteBoardFile(board_, name, data, size);
  }
  void Write(const std::string& name, const std::string& bytes) const { yaktest::WriteBoardFile(board_, name, bytes); }
  void Remove(const std::string& name) const { std::remove(HostPath(name).c_str()); }

  // Runs body on the started door. Returns -1 when body returned, else the exit code of the
  // program's end inside it (start-up included).
  int Run(const std::function<void()>& body) {
    if (!started_) {
      platform::testing::BootTestMachine(machine_);
      ResetDoor();
      platform::testing::SetParams({"FUZZ", "1"});
      try {
        DoorStartUp();
      } catch (const platform::HaltSignal& halt) {
        return halt.code;
      }
      started_ = true;
    }
    // Every input starts at the machine's start time, so that time does not run out for the
    // caller over thousands of inputs.
    platform::SetVirtualClock(2026, 12, 22, 10, 0, 0, 0);
    try {
      body();
    } catch (const platform::HaltSignal& halt) {
      started_ = false;
      return halt.code;
    }
    return -1;
  }

 private:
  std::function<void(Door&)> prepare_;
  platform::testing::TestMachineConfig machine_;
  std::string board_;
  bool started_ = false;
};

// The local node and caller of the scratch board, written as CONFIG.1 and VELDOOR.1.
inline void WriteLocalNode(const Door& door, BbsConfig config = yaktest::LocalNodeConfig(),
                           DoorRecord caller = yaktest::LocalCaller("Fuzz Caller")) {
  door.Write("CONFIG.1", &config, sizeof config);
  door.Write("VELDOOR.1", &caller, sizeof caller);
}

// Local keys for bytes of the input: the bytes from 0x80 on name the given extended keys, one
// each, up to most_sysop_keys of them in an input; printable characters are typed as they are
// and a few control keys by name; every other byte types the printable character of its low
// bits. A sysop key costs a redraw of the status line or more, as much as twenty typed
// characters, and the fuzzer likes to repeat a key hundreds of times, which reaches nothing
// the first few repeats do not: with the sysop keys rare and bounded, they still come in every
// order and mix, and an input's length goes mostly on typing, which fills, wraps and scrolls.
// Enter, too, counts only kMostEnters times (then types its letter): a split half's scroll
// reprints the whole half, and two of them show all there is to see.
constexpr int kMostSysopKeys = 16;
constexpr int kMostEnters = 12;

inline std::string KeyNames(const uint8_t* data, size_t size, const char* const* extended, size_t extended_count,
                            int most_sysop_keys = kMostSysopKeys) {
  std::string keys;
  int sysop_keys = 0;
  int enters = 0;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t c = data[i];
    if (c >= 0x80 && c - 0x80u < extended_count && sysop_keys < most_sysop_keys) {
      keys += extended[c - 0x80];
      ++sysop_keys;
      continue;
    }
    if (c == 13 && enters < kMostEnters) {
      keys += "{Enter}";
      ++enters;
    } else if (c == 8) {
      keys += "{Bksp}";
    } else if (c == 27) {
      keys += "{Esc}";
    } else {
      uint8_t typed = c & 0x7F;
      if (typed < 32) typed = static_cast<uint8_t>(typed + 64);
      if (typed == 127) typed = ' ';
      keys += typed == '{' ? std::string("{{") : std::string(1, static_cast<char>(typed));
    }
  }
  return keys;
}

// After a chat: its log lines and the caller's chat time would pile up over a fuzzing run. The
// log goes only once it has grown, as making it anew costs more than appending to it.
inline void ForgetChat(const Door& door) {
  constexpr std::uintmax_t kLogKept = 1 << 20;
  std::error_code error;
  const std::uintmax_t log_size = std::filesystem::file_size(door.HostPath("LOG1.TXT"), error);
  if (!error && log_size > kLogKept) door.Remove("LOG1.TXT");
  DoorRec.ChatTotal = 0;
  DoorRec.ChatRecord = 0;
}

// An input that ended the door where nothing may end it: a finding.
inline void ExpectStillRunning(int code) {
  if (code == -1) return;
  std::fprintf(stderr, "the door ended with %d\n", code);
  std::abort();
}

// Takes every local key still queued, so that the next input starts with an empty keyboard.
inline void DrainKeys() {
  while (platform::KeyPressed()) platform::ReadKey();
}

}  // namespace fuzzdoor
