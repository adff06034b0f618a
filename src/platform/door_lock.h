// Whether a door runs on a node. A running door holds a shared lock on its node's CONFIG.n
// (an open file description lock on a descriptor it keeps open) until it ends. The kernel drops
// the lock with the process, however it ends (a crash or SIGKILL included), so the lock says
// what is true now where NODE.n says only what the door last wrote.
#pragma once

#include <string>

#include "platform/pstring.h"

namespace platform {

// Takes the lock on the file at the DOS path for the rest of the run (a second call moves it).
// False when the file cannot be opened or locked; the door runs on, only unseen by boardtool.
bool HoldDoorLock(const PString& dos_path);

enum class DoorLock { kFree, kHeld, kUnknown };
// Whether a process holds the lock on the host file, without taking it; kUnknown with error
// set when the file cannot be opened or asked.
DoorLock DoorLockOn(const std::string& host_path, std::string& error);

}  // namespace platform
