// The running door's lock on its node's CONFIG.n, and the question boardtool asks about it.
#include "platform/door_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_paths.h"

namespace platform {
namespace {

int held_fd = -1;

// The whole file, from its first byte to any end.
struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

}  // namespace

bool HoldDoorLock(const PString& dos_path) {
  if (held_fd >= 0) ::close(held_fd);
  held_fd = -1;
  std::string host;
  if (ResolveDosPath(dos_path.View(), host) != 0) return false;
  // Read-only, as the door reads the file; closed across exec so that a program the door runs
  // does not keep the node marked busy after the door itself has ended.
  const int fd = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // An open file description lock, unlike a process's record lock, is not dropped when the
  // door opens and closes the same file again to read it.
  struct flock lock = WholeFile(F_RDLCK);
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    ::close(fd);
    return false;
  }
  held_fd = fd;
  return true;
}

DoorLock DoorLockOn(const std::string& host_path, std::string& error) {
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = host_path + ": " + std::strerror(errno);
    return DoorLock::kUnknown;
  }
  // Asks whether a write lock could be taken: any shared lock held on the file says no.
  struct flock lock = WholeFile(F_WRLCK);
  const int asked = ::fcntl(fd, F_OFD_GETLK, &lock);
  const int ask_errno = errno;
  ::close(fd);
  if (asked != 0) {
    error = host_path + ": cannot ask for its lock: " + std::strerror(ask_errno);
    return DoorLock::kUnknown;
  }
  return lock.l_type == F_UNLCK ? DoorLock::kFree : DoorLock::kHeld;
}

}  // namespace platform
