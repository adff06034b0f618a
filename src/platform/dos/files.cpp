// DOS file services over POSIX: record files, text files, find-first, the path split and the
// open mode.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ascii.h"
#include "platform/dos_paths.h"

namespace platform {

namespace {

constexpr uint8_t kCtrlZ = 26;
constexpr int kModeAccessMask = 0x03;  // the access part of a DOS open mode; the rest is sharing
constexpr int kModeRead = 0;
constexpr int kModeWrite = 1;
constexpr mode_t kNewFilePermissions = 0666;  // narrowed by the umask
// The host reads at least this much at a time; a smaller buffer asked for by the door would only
// cost system calls.
constexpr size_t kMinTextBuffer = 4096;
// A line longer than this is written out before its end arrives, so that output without line
// ends cannot grow without bound.
constexpr size_t kMaxPendingOutput = 64 * 1024;
// Like DOS, Append looks for a ^Z in the file's last 128 bytes and writes over it.
constexpr off_t kAppendCtrlZWindow = 128;

uint8_t file_mode = kFileModeReadWrite;

// Opens a DOS path; on failure returns -1 and sets error to the DOS number. Only regular files
// are files to DOS: a directory, a pipe, a device or a socket where a file is expected is refused
// with access denied, and the open never waits for one (a FIFO without a writer would block it).
// With O_NOFOLLOW (the opens that create, truncate or append) a symbolic link at the name is
// refused with access denied as well, and nothing but a regular file is opened at all.
int OpenHost(const std::string& host, int flags) {
  int fd;
  do {
    fd = open(host.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, kNewFilePermissions);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int OpenDos(const PString& dos_path, int flags, int& error, struct stat* st_out = nullptr) {
  std::string host;
  int fd = -1;
  // An open of an existing file (a board file at start-up) first tries the path as written,
  // which spares a look at every component: when that file is there it is the one the full
  // resolution names. An open that may create, or that must not follow a link, resolves first.
  if (!(flags & (O_CREAT | O_NOFOLLOW))) {
    error = DosPathAsWritten(dos_path.View(), host);
    if (error) return -1;
    fd = OpenHost(host, flags);
  }
  if (fd < 0) {
    error = ResolveDosPath(dos_path.View(), host);
    if (error) return -1;
    struct stat seen;
    if ((flags & O_NOFOLLOW) && lstat(host.c_str(), &seen) == 0 && !S_ISREG(seen.st_mode)) {
      // A writer's open: a link at the name or a file of another kind is not opened at all.
      error = kErrAccessDenied;
      return -1;
    }
    fd = OpenHost(host, flags);
  }
  if (fd < 0) {
    error = errno == ELOOP && (flags & O_NOFOLLOW) ? kErrAccessDenied : DosErrorFromErrno(errno, host);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    error = kErrAccessDenied;
    return -1;
  }
  // A regular file never waits anyway; the flag goes so that no file system sees it.
  if (fcntl(fd, F_SETFL, flags & O_APPEND) != 0) {
    close(fd);
    error = kErrAccessDenied;
    return -1;
  }
  if (st_out) *st_out = st;
  return fd;
}

// Writes all of data, or none of it: a write that stops part-way (a full disk, a file-size
// limit) is taken back, so that a file never keeps a torn line or record that the next writer
// would continue. Returns the DOS error of a failure.
int WriteAll(int fd, const char* data, size_t bytes) {
  size_t written = 0;
  int error = 0;
  while (written < bytes) {
    ssize_t n = write(fd, data + written, bytes - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 && errno == EBADF ? kErrFileNotOpen : kErrDiskWrite;
      break;
    }
    written += static_cast<size_t>(n);
  }
  if (error && written > 0) {
    // The piece lies just before the position (an appending write moves it to the end first).
    // It goes only while nobody has written after it.
    off_t end = lseek(fd, 0, SEEK_CUR);
    struct stat st;
    if (end >= static_cast<off_t>(written) && fstat(fd, &st) == 0 && st.st_size == end) {
      if (ftruncate(fd, end - static_cast<off_t>(written)) == 0) lseek(fd, end - static_cast<off_t>(written), SEEK_SET);
    }
  }
  return error;
}

bool IsSeparator(uint8_t c) { return c == '\\' || c == ':' || c == '/'; }

}  // namespace

void SetFileMode(uint8_t mode) { file_mode = mode; }
uint8_t FileMode() { return file_mode; }

std::string HostPath(const PString& dos_path) {
  std::string host;
  ResolveDosPath(dos_path.View(), host);
  return host;
}

bool FindFirst(const PString& path, uint8_t attr) {
  // The pattern is the last component; the directory before it is translated as usual.
  int split = path.Length();
  while (split > 0 && !IsSeparator(path.At(split))) --split;
  PString dir = path.Copy(1, split);
  std::string pattern = path.Copy(split + 1, path.Length()).Str();
  if (pattern.empty()) return false;
  // Wildcards aside, a pattern takes only what a name may hold, so that nothing is found that
  // an open would then refuse.
  for (char c : pattern)
    if (c != '*' && c != '?' && ForbiddenInDosName(static_cast<uint8_t>(c))) return false;
  std::string host_dir;
  if (dir.Empty()) {
    host_dir = ".";
  } else if (ResolveDosPath(dir.View(), host_dir) != 0) {
    return false;
  }
  if (host_dir.empty()) host_dir = ".";
  // Whether the entry name is one that attr takes.
  auto takes = [&](const std::string& name) {
    struct stat st;
    std::string full = host_dir + (host_dir.back() == '/' ? "" : "/") + name;
    if (stat(full.c_str(), &st) != 0) return false;  // a dangling link names nothing
    // Ordinary files always match; the special kinds only when attr asks for them.
    bool hidden = name[0] == '.';
    if (hidden && !(attr & kAttrHidden)) return false;
    if (S_ISDIR(st.st_mode)) return (attr & kAttrDirectory) != 0;
    if (!S_ISREG(st.st_mode)) return (attr & kAttrSystem) != 0;  // devices, pipes and sockets
    return true;
  };
  // A name without wildcards is most often there as written (a board file looked for at
  // start-up): that entry is one the search would take, and the directory need not be read.
  // Another spelling of it is looked for in the directory as for any pattern.
  if (pattern.find_first_of("*?") == std::string::npos && takes(pattern)) return true;
  DIR* d = opendir(host_dir.c_str());
  if (!d) return false;
  bool found = false;
  while (!found) {
    struct dirent* e = readdir(d);
    if (!e) break;
    std::string name = e->d_name;
    if (!WildcardMatch(pattern, name)) continue;
    found = takes(name);
  }
  closedir(d);
  return found;
}

void FSplit(const PString& path, PString& dir, PString& name, PString& ext) {
  int split = path.Length();
  while (split > 0 && !IsSeparator(path.At(split))) --split;
  PString d = path.Copy(1, split);
  PString rest = path.Copy(split + 1, path.Length());
  int dot = rest.Length();
  while (dot > 0 && rest.At(dot) != '.') --dot;
  PString n = dot > 0 ? rest.Copy(1, dot - 1) : rest;
  PString e = dot > 0 ? rest.Copy(dot, rest.Length()) : PString();
  dir = d;
  name = n;
  ext = e;
}

namespace {

std::string DirectoryOf(const std::string& host) {
  size_t slash = host.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return host.substr(0, slash == 0 ? 1 : slash);
}

// What stands at a path a writer is given, as a writer must take it.
enum class Target { kMissing, kRegular, kSink, kRefused };

// lstat's view: a link is never looked through. why names what is refused.
Target TargetAt(const std::string& host, struct stat& st, int& err, std::string& why) {
  err = 0;
  if (lstat(host.c_str(), &st) != 0) {
    err = errno;
    if (err == ENOENT) return Target::kMissing;
    why = host + ": " + std::strerror(err);
    return Target::kRefused;
  }
  if (S_ISREG(st.st_mode)) return Target::kRegular;
  if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return Target::kSink;
  const char* what = S_ISLNK(st.st_mode)    ? "a symbolic link, which is not followed"
                     : S_ISDIR(st.st_mode)  ? "a directory"
                     : S_ISSOCK(st.st_mode) ? "a socket"
                     : S_ISBLK(st.st_mode)  ? "a block device"
                                            : "no regular file";
  err = S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? EISDIR : EPERM;
  why = host + " is " + what;
  return Target::kRefused;
}

// Opens what lstat saw at host, without following a link, and only when it is still that very
// file; -1 with err set otherwise.
int OpenSame(const std::string& host, int flags, const struct stat& seen, int& err) {
  int fd;
  do {
    fd = open(host.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    err = errno;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino) {
    close(fd);
    err = EAGAIN;
    return -1;
  }
  return fd;
}

// Writes data to a device or a FIFO as it is: nothing truncated, nothing replaced.
int WriteSink(const std::string& host, const void* data, size_t bytes, const struct stat& seen) {
  int err = 0;
  int fd = OpenSame(host, O_WRONLY, seen, err);
  if (fd < 0) return err;
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < bytes) {
    ssize_t n = write(fd, p + done, bytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;  // a FIFO whose reader takes no more fails here instead of waiting
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0 && !err) err = errno;
  return err;
}

// Replaces the contents of a regular file in one write at its start, for a directory that
// takes no new file (no temporary file can be made beside it) while the file itself may be
// written. Returns the errno of a failure; a write that fails part-way puts the old bytes back.
int RewriteInPlace(const std::string& host, const void* data, size_t bytes, const struct stat& seen) {
  int err = 0;
  int fd = OpenSame(host, O_RDWR, seen, err);
  if (fd < 0) return err;
  std::vector<char> old(bytes);
  ssize_t old_bytes = pread(fd, old.data(), bytes, 0);
  ssize_t n;
  do {
    n = pwrite(fd, data, bytes, 0);
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(bytes)) {
    err = n < 0 ? errno : ENOSPC;
    if (n > 0 && old_bytes > 0 && pwrite(fd, old.data(), static_cast<size_t>(old_bytes), 0) != old_bytes) {
      // The old contents cannot be put back either; the caller gets the write error.
    }
  } else if (seen.st_size > static_cast<off_t>(bytes) && ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    err = errno;
  }
  if (close(fd) != 0 && !err) err = errno;
  return err;
}

// The new file: a temporary file made new and exclusively beside host (mkstemp), with the mode
// (and, where the door may, the owner) of the file it replaces, renamed over it. A missing file
// is put in place only while the name is still free, so that nothing that appeared there in the
// meantime is replaced. Returns the errno of a failure; temp_made tells whether it got as far as
// a temporary file.
int ReplaceThroughTemporary(const std::string& host, const void* data, size_t bytes, Target target,
                            const struct stat& seen, bool& temp_made) {
  temp_made = false;
  const std::string dir = DirectoryOf(host);
  const size_t slash = host.find_last_of('/');
  const std::string base = slash == std::string::npos ? host : host.substr(slash + 1);
  std::string temp = dir + "/." + base + ".XXXXXX";
  std::vector<char> temp_name(temp.begin(), temp.end());
  temp_name.push_back('\0');
  int fd = mkostemp(temp_name.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  temp_made = true;
  mode_t mode;
  if (target == Target::kRegular) {
    mode = seen.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = kNewFilePermissions & ~mask;
  }
  int err = WriteAll(fd, static_cast<const char*>(data), bytes) == 0 ? 0 : ENOSPC;
  if (!err && target == Target::kRegular && (seen.st_uid != geteuid() || seen.st_gid != getegid()) &&
      fchown(fd, seen.st_uid, seen.st_gid) != 0) {
    // Only a privileged door can keep another owner; the file is the door's own then.
  }
  if (!err && fchmod(fd, mode) != 0) err = errno;
  if (close(fd) != 0 && !err) err = errno;
  if (!err) {
    int rc;
    if (target == Target::kMissing) {
      rc = renameat2(AT_FDCWD, temp_name.data(), AT_FDCWD, host.c_str(), RENAME_NOREPLACE);
      // A file system without the no-replace rename takes the plain one.
      if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) rc = rename(temp_name.data(), host.c_str());
    } else {
      rc = rename(temp_name.data(), host.c_str());
    }
    if (rc != 0) err = errno;
  }
  if (err) unlink(temp_name.data());
  return err;
}

}  // namespace

int WriteHostFileWhole(const std::string& host, const void* data, size_t bytes, std::string& why) {
  why.clear();
  int err = 0;
  // A name taken between the look and the rename is looked at again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    struct stat st;
    const Target target = TargetAt(host, st, err, why);
    if (target == Target::kRefused) return err;
    if (target == Target::kSink) {
      err = WriteSink(host, data, bytes, st);
    } else {
      bool temp_made = false;
      err = ReplaceThroughTemporary(host, data, bytes, target, st, temp_made);
      if (err == EEXIST && target == Target::kMissing && temp_made) continue;
      // No new file in the directory, or no room for a second copy: a regular file may still be
      // written over.
      if (err && target == Target::kRegular && err != ENOENT && err != ENOTDIR &&
          RewriteInPlace(host, data, bytes, st) == 0)
        err = 0;
    }
    if (err) why = host + ": " + std::strerror(err);
    return err;
  }
  why = host + ": " + std::strerror(err);
  return err;
}

bool HostFileWritable(const std::string& host, std::string& why) {
  struct stat st;
  int err = 0;
  const Target target = TargetAt(host, st, err, why);
  if (target == Target::kRefused) return false;
  if (target == Target::kSink) {
    if (faccessat(AT_FDCWD, host.c_str(), W_OK, AT_EACCESS) == 0) return true;
    why = host + ": " + std::strerror(errno);
    return false;
  }
  const std::string dir = DirectoryOf(host);
  struct stat dir_st;
  if (stat(dir.c_str(), &dir_st) != 0 || !S_ISDIR(dir_st.st_mode)) {
    why = "the directory " + dir + " of " + host + " does not exist";
    return false;
  }
  if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return true;
  const int dir_err = errno;
  // A regular file in a directory that takes no new file is still rewritten in place.
  if (target == Target::kRegular && faccessat(AT_FDCWD, host.c_str(), W_OK, AT_EACCESS) == 0) return true;
  why = "the directory " + dir + " of " + host + " takes no new file: " + std::strerror(dir_err);
  return false;
}

int WriteWholeFile(const PString& dos_path, const void* data, size_t bytes) {
  std::string host;
  int error = ResolveDosPath(dos_path.View(), host);
  if (error) return error;
  std::string why;
  const int err = WriteHostFileWhole(host, data, bytes, why);
  if (err == ELOOP) return kErrAccessDenied;  // a link at the name itself, not on the way there
  return DosErrorFromErrno(err, host);
}

// ---- record files ----

namespace {

// Reads of a record file come from a block of this size (or the rest of the file when that is
// smaller): a pass over a user file of many thousand records costs a read of the host per
// megabyte, not one per record.
constexpr size_t kReadAheadBytes = 1024 * 1024;
constexpr size_t kAheadAlignment = 4096;
// Blocks up to this size come from the host's heap, larger ones from a mapping of their own.
constexpr size_t kHeapAheadBytes = 64 * 1024;

// The last heap block a closed file gave back, kept for the next file that reads: the board's
// small files read at every start (the configuration, the drop record, the users) take turns in
// the same pages instead of each bringing in fresh ones, which the heap would not give back once
// smaller pieces have been cut from the freed block.
struct SpareAhead {
  uint8_t* block = nullptr;
  size_t capacity = 0;
};
SpareAhead spare_ahead;

int OpenFlags(uint8_t mode) {
  switch (mode & kModeAccessMask) {
    case kModeRead:
      return O_RDONLY;
    case kModeWrite:
      return O_WRONLY;
    default:
      return O_RDWR;  // 2 and 42h: read/write; the sharing bits never lock here
  }
}

}  // namespace

RecordFile::~RecordFile() {
  Close();
  ReleaseAhead();
}

void RecordFile::Assign(const PString& dos_path) {
  Close();
  name_ = dos_path;
}

int RecordFile::Reset() {
  Close();
  int flags = OpenFlags(file_mode);
  int error;
  struct stat st;
  fd_ = OpenDos(name_, flags, error, &st);
  if (fd_ < 0) return error;
  access_ = flags;
  pos_ = 0;
  known_size_ = st.st_size;
  return 0;
}

int RecordFile::Rewrite() {
  Close();
  int error;
  fd_ = OpenDos(name_, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, error);
  if (fd_ < 0) return error;
  access_ = O_RDWR;
  pos_ = 0;
  known_size_ = 0;
  return 0;
}

int64_t RecordFile::RefreshSize() {
  struct stat st;
  if (fstat(fd_, &st) == 0) known_size_ = st.st_size;
  return known_size_;
}

// The block starts on a page boundary, which makes the host's copy markedly faster. A large
// block lives in its own mapping, so that a door that has read a big file leaves none of it
// behind in its heap; a small one (a board file of a few records, read at every start) comes
// from the host's heap, which spares a mapping and an unmapping per file.
uint8_t* RecordFile::AheadBlock(size_t bytes) {
  if (ahead_capacity_ >= bytes) return ahead_block_;
  ReleaseAhead();
  const size_t capacity = (std::max<size_t>(bytes, 1) + kAheadAlignment - 1) / kAheadAlignment * kAheadAlignment;
  void* block = nullptr;
  if (capacity <= kHeapAheadBytes && spare_ahead.capacity >= capacity) {
    ahead_block_ = spare_ahead.block;
    ahead_capacity_ = spare_ahead.capacity;
    spare_ahead = SpareAhead{};
    return ahead_block_;
  }
  if (capacity <= kHeapAheadBytes) {
    block = std::aligned_alloc(kAheadAlignment, capacity);
    if (block == nullptr) return nullptr;
  } else {
    block = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
  }
  ahead_block_ = static_cast<uint8_t*>(block);
  ahead_capacity_ = capacity;
  return ahead_block_;
}

void RecordFile::ReleaseAhead() {
  ahead_bytes_ = 0;
  if (ahead_block_ && ahead_capacity_ <= kHeapAheadBytes) {
    // The larger of this block and the spare is kept as the spare.
    if (ahead_capacity_ > spare_ahead.capacity) {
      std::free(spare_ahead.block);
      spare_ahead = SpareAhead{ahead_block_, ahead_capacity_};
    } else {
      std::free(ahead_block_);
    }
  } else if (ahead_block_) {
    munmap(ahead_block_, ahead_capacity_);
  }
  ahead_block_ = nullptr;
  ahead_capacity_ = 0;
}

// Points data at up to bytes bytes of the file from the position on and returns how many are
// there (fewer at the end of the file); error is set when the host could not read.
size_t RecordFile::Fetch(size_t bytes, const uint8_t*& data, int& error) {
  error = 0;
  const int64_t at = pos_;
  if (ahead_bytes_ > 0 && at >= ahead_start_ &&
      at + static_cast<int64_t>(bytes) <= ahead_start_ + static_cast<int64_t>(ahead_bytes_)) {
    data = ahead_block_ + (at - ahead_start_);
    return bytes;
  }
  // What is wanted is not at hand: read the next block. Its size follows the file's length as
  // last known; a file that has grown since still gives every whole record that is there.
  const int64_t left = known_size_ - at;
  const size_t block =
      std::max(bytes, static_cast<size_t>(std::clamp<int64_t>(left, 0, static_cast<int64_t>(kReadAheadBytes))));
  ahead_bytes_ = 0;
  uint8_t* const ahead = AheadBlock(block);
  if (ahead == nullptr) {
    error = kErrReadPastEnd;
    return 0;
  }
  size_t got = 0;
  while (got < block) {
    ssize_t n = pread(fd_, ahead + got, block - got, static_cast<off_t>(at + static_cast<int64_t>(got)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = kErrReadPastEnd;
      break;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ahead_start_ = at;
  ahead_bytes_ = got;
  known_size_ = std::max(known_size_, at + static_cast<int64_t>(got));
  data = ahead;
  return std::min(got, bytes);
}

int RecordFile::ReadInPlace(void* records, int count, int& whole) {
  whole = 0;
  if (fd_ < 0) return kErrFileNotOpen;
  if (access_ == O_WRONLY) return kErrNotOpenForInput;
  if (count <= 0) return 0;
  const size_t size = static_cast<size_t>(record_size_);
  const size_t wanted = size * static_cast<size_t>(count);
  auto* const into = static_cast<uint8_t*>(records);
  size_t got = 0;
  bool failed = false;
  while (got < wanted) {
    const ssize_t n = pread(fd_, into + got, wanted - got, static_cast<off_t>(pos_ + static_cast<int64_t>(got)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  whole = static_cast<int>(got / size);
  // As Read: a part of a record the host did give moves the position past it; a failed read
  // of the host leaves it after the last whole record.
  pos_ += static_cast<int64_t>(failed ? static_cast<size_t>(whole) * size : got);
  known_size_ = std::max(known_size_, pos_);
  return whole < count ? kErrReadPastEnd : 0;
}

int RecordFile::Read(void* record) {
  const uint8_t* data = nullptr;
  size_t got = 0;
  const int error = Take(data, got);
  // The bytes that were there land in the record even when they are only a part of one.
  if (got) std::memcpy(record, data, got);
  return error;
}

const int RecordFile::kHostWriteOnly = O_WRONLY;

int RecordFile::ReadViewSlow(const uint8_t*& record) {
  size_t got = 0;
  const int error = Take(record, got);
  if (error) record = nullptr;
  return error;
}

// The next record's bytes in the block read ahead (got of them, fewer at the end of the file),
// and the position moved past them.
int RecordFile::Take(const uint8_t*& data, size_t& got) {
  data = nullptr;
  got = 0;
  if (fd_ < 0) return kErrFileNotOpen;
  if (access_ == O_WRONLY) return kErrNotOpenForInput;
  const size_t wanted = static_cast<size_t>(record_size_);
  int error = 0;
  got = Fetch(wanted, data, error);
  if (error) {
    got = 0;
    return error;
  }
  // A part of a record is no record. As on DOS the position stays after the bytes that were
  // there, so a loop that reads until Eof ends even when it ignores the error.
  pos_ += static_cast<int64_t>(got);
  return got < wanted ? kErrReadPastEnd : 0;
}

int RecordFile::Write(const void* record) {
  if (fd_ < 0) return kErrFileNotOpen;
  if (access_ == O_RDONLY) return kErrNotOpenForOutput;
  // The next read through this handle sees the record: what was read ahead is read again.
  ahead_bytes_ = 0;
  const int64_t start = pos_;
  // One write() call for the record, so a reader never sees half of it replaced.
  ssize_t n;
  do {
    n = pwrite(fd_, record, static_cast<size_t>(record_size_), static_cast<off_t>(start));
  } while (n < 0 && errno == EINTR);
  if (n == record_size_) {
    pos_ = start + n;
    known_size_ = std::max(known_size_, pos_);
    return 0;
  }
  // A short write (disk full): take back what was written past the old end.
  if (n > 0) {
    struct stat st;
    if (fstat(fd_, &st) == 0 && st.st_size == start + n) {
      if (ftruncate(fd_, static_cast<off_t>(start)) != 0) {
        // Nothing more can be done; the caller gets the write error all the same.
      }
    }
  }
  if (n < 0 && errno == EBADF) return kErrFileNotOpen;
  return kErrDiskWrite;
}

int RecordFile::Seek(long record) {
  if (fd_ < 0) return kErrFileNotOpen;
  if (record < 0) return kErrReadPastEnd;
  pos_ = static_cast<int64_t>(record) * record_size_;
  return 0;
}

long RecordFile::FilePos() const { return fd_ < 0 ? 0 : static_cast<long>(pos_ / record_size_); }

long RecordFile::FileSize() {
  if (fd_ < 0) return 0;
  return static_cast<long>(RefreshSize() / record_size_);
}

bool RecordFile::Eof() {
  if (fd_ < 0) return true;
  // Counted in bytes: a piece of a record at the end is not the end yet, and reading it fails.
  if (pos_ < known_size_) return false;
  return pos_ >= RefreshSize();
}

int RecordFile::Close() {
  if (fd_ < 0) return kErrFileNotOpen;
  ReleaseAhead();
  int rc = close(fd_);
  fd_ = -1;
  return rc == 0 ? 0 : kErrDiskWrite;
}

// ---- text files ----

TextFile::~TextFile() { Close(); }

void TextFile::Assign(const PString& dos_path) {
  Close();
  name_ = dos_path;
}

int TextFile::Reset() {
  Close();
  int error;
  fd_ = OpenDos(name_, O_RDONLY, error);
  if (fd_ < 0) return error;
  writing_ = false;
  in_.clear();
  in_pos_ = 0;
  at_end_ = false;
  return 0;
}

int TextFile::Rewrite() {
  Close();
  int error;
  fd_ = OpenDos(name_, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, error);
  if (fd_ < 0) return error;
  writing_ = true;
  out_.clear();
  return 0;
}

int TextFile::Append() { return OpenForAppend(0); }

// Several nodes append to the same log: creating a missing file here, in the same open, means
// that no writer ever truncates what another has just created.
int TextFile::AppendOrCreate() { return OpenForAppend(O_CREAT); }

int TextFile::OpenForAppend(int extra_flags) {
  Close();
  int error;
  bool readable = true;
  fd_ = OpenDos(name_, O_RDWR | O_APPEND | O_NOFOLLOW | extra_flags, error);
  if (fd_ < 0) {
    // A file the door may only write to still takes appends.
    if (error != kErrAccessDenied) return error;
    readable = false;
    fd_ = OpenDos(name_, O_WRONLY | O_APPEND | O_NOFOLLOW | extra_flags, error);
    if (fd_ < 0) return error;
  }
  writing_ = true;
  out_.clear();
  // A DOS editor may have ended the file with ^Z; what is appended after it would be invisible
  // to every reader, so the ^Z and anything after it in the last block goes.
  struct stat st;
  if (readable && fstat(fd_, &st) == 0 && st.st_size > 0) {
    off_t from = std::max<off_t>(0, st.st_size - kAppendCtrlZWindow);
    char tail[kAppendCtrlZWindow];
    ssize_t n = pread(fd_, tail, static_cast<size_t>(st.st_size - from), from);
    for (ssize_t i = 0; i < n; ++i) {
      if (static_cast<uint8_t>(tail[i]) == kCtrlZ) {
        if (ftruncate(fd_, from + i) != 0) {
          // The ^Z stays; the appended lines are written all the same.
        }
        break;
      }
    }
  }
  return 0;
}

int TextFile::Close() {
  if (fd_ < 0) return kErrFileNotOpen;
  int error = writing_ ? Flush() : 0;
  if (close(fd_) != 0 && !error && writing_) error = kErrDiskWrite;
  fd_ = -1;
  writing_ = false;
  in_.clear();
  in_pos_ = 0;
  at_end_ = false;
  out_.clear();
  return error;
}

int TextFile::Fill() {
  in_.erase(0, in_pos_);
  in_pos_ = 0;
  size_t chunk = std::max(buffer_size_, kMinTextBuffer);
  size_t old = in_.size();
  in_.resize(old + chunk);
  ssize_t n;
  do {
    n = read(fd_, in_.data() + old, chunk);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    in_.resize(old);
    return kErrReadPastEnd;
  }
  in_.resize(old + static_cast<size_t>(n));
  if (n == 0) at_end_ = true;
  return 0;
}

int TextFile::ReadChar(uint8_t& c) {
  c = kCtrlZ;
  if (fd_ < 0) return kErrFileNotOpen;
  if (writing_) return kErrNotOpenForInput;
  if (in_pos_ >= in_.size() && !at_end_) {
    int error = Fill();
    if (error) return error;
  }
  if (in_pos_ >= in_.size()) return 0;  // the end of the file reads as ^Z
  uint8_t b = static_cast<uint8_t>(in_[in_pos_]);
  if (b == kCtrlZ) return 0;  // ^Z ends the input and stays where it is
  c = b;
  ++in_pos_;
  return 0;
}

int TextFile::ReadAhead(const uint8_t*& data, size_t& n) {
  data = nullptr;
  n = 0;
  if (fd_ < 0) return kErrFileNotOpen;
  if (writing_) return kErrNotOpenForInput;
  if (in_pos_ >= in_.size() && !at_end_) {
    int error = Fill();
    if (error) return error;
  }
  data = reinterpret_cast<const uint8_t*>(in_.data()) + in_pos_;
  n = in_.size() - in_pos_;
  return 0;
}

int TextFile::ReadLn(PString& line) {
  line.Clear();
  if (fd_ < 0) return kErrFileNotOpen;
  if (writing_) return kErrNotOpenForInput;
  for (;;) {
    if (in_pos_ >= in_.size() && !at_end_) {
      int error = Fill();
      if (error) return error;
    }
    if (in_pos_ >= in_.size()) return 0;
    // Take the rest of the buffer up to a line end in one step.
    const char* start = in_.data() + in_pos_;
    size_t avail = in_.size() - in_pos_;
    size_t run = 0;
    while (run < avail) {
      uint8_t b = static_cast<uint8_t>(start[run]);
      if (b == ascii::kCr || b == ascii::kLf || b == kCtrlZ) break;
      ++run;
    }
    line.AppendBytes(reinterpret_cast<const uint8_t*>(start), run);  // beyond 255 is dropped
    in_pos_ += run;
    if (run == avail) continue;
    uint8_t end = static_cast<uint8_t>(in_[in_pos_]);
    if (end == kCtrlZ) return 0;
    ++in_pos_;
    if (end == ascii::kCr) {
      // CR LF is one line end; so is a lone CR.
      if (in_pos_ >= in_.size() && !at_end_) {
        int error = Fill();
        if (error) return error;
      }
      if (in_pos_ < in_.size() && static_cast<uint8_t>(in_[in_pos_]) == ascii::kLf) ++in_pos_;
    }
    return 0;
  }
}

bool TextFile::Eof() {
  if (fd_ < 0 || writing_) return true;
  // A failed read is no end of file: the next read reports it, so that a reader's loop ends
  // through its error handling instead of quietly taking the rest of the file as missing.
  if (in_pos_ >= in_.size() && !at_end_ && Fill() != 0) return false;
  return in_pos_ >= in_.size() || static_cast<uint8_t>(in_[in_pos_]) == kCtrlZ;
}

bool TextFile::Eoln() {
  if (Eof()) return true;
  if (in_pos_ >= in_.size()) return false;  // a read failed; the next read reports it
  uint8_t b = static_cast<uint8_t>(in_[in_pos_]);
  return b == ascii::kCr || b == ascii::kLf;
}

int TextFile::Write(const PString& text) {
  if (fd_ < 0) return kErrFileNotOpen;
  if (!writing_) return kErrNotOpenForOutput;
  const size_t pending = out_.size();
  out_.append(text.CharData(), static_cast<size_t>(text.Length()));
  // Whole lines go out in one write() each time a line is complete, so appends of several
  // writers to one file never mix inside a line. What was pending holds no line end (each
  // write sends up to its last one), so only the new text is searched: a long unfinished line
  // costs each write its own length, not the whole line's.
  const void* lf = memrchr(out_.data() + pending, ascii::kLf, out_.size() - pending);
  if (lf) {
    const size_t last_lf = static_cast<size_t>(static_cast<const char*>(lf) - out_.data());
    int error = WriteAll(fd_, out_.data(), last_lf + 1);
    out_.erase(0, last_lf + 1);
    if (error) return error;
  }
  if (out_.size() > kMaxPendingOutput) return Flush();
  return 0;
}

int TextFile::WriteLn(const PString& text) {
  if (fd_ < 0) return kErrFileNotOpen;
  if (!writing_) return kErrNotOpenForOutput;
  out_.append(text.CharData(), static_cast<size_t>(text.Length()));
  return Write(PString("\r\n"));
}

int TextFile::WriteLn() { return Write(PString("\r\n")); }

int TextFile::Flush() {
  if (fd_ < 0) return kErrFileNotOpen;
  if (!writing_) return 0;
  if (out_.empty()) return 0;
  int error = WriteAll(fd_, out_.data(), out_.size());
  out_.clear();
  return error;
}

}  // namespace platform
