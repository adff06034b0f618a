// DOS file services over POSIX: record files, text files, find-first, the path split and the
// open mode.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dos_paths.h"

namespace platform {

namespace {

constexpr uint8_t kCtrlZ = 26;
constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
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

// Opens a DOS path; on failure returns -1 and sets error to the DOS number.
int OpenDos(const PString& dos_path, int flags, int& error, std::string* host_out = nullptr) {
  std::string host;
  error = ResolveDosPath(dos_path.View(), host);
  if (error) return -1;
  if (host_out) *host_out = host;
  int fd = open(host.c_str(), flags | O_CLOEXEC, kNewFilePermissions);
  if (fd < 0) {
    error = DosErrorFromErrno(errno, host);
    return -1;
  }
  // A directory opens on the host but is no file to DOS.
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    error = kErrAccessDenied;
    return -1;
  }
  return fd;
}

int AccessMode(int fd) { return fcntl(fd, F_GETFL) & O_ACCMODE; }

// Writes all of data; returns the DOS error of a failure (short writes are retried).
int WriteAll(int fd, const char* data, size_t bytes) {
  while (bytes > 0) {
    ssize_t n = write(fd, data, bytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EBADF) return kErrFileNotOpen;
      return kErrDiskWrite;
    }
    if (n == 0) return kErrDiskWrite;
    data += n;
    bytes -= static_cast<size_t>(n);
  }
  return 0;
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
  std::string host_dir;
  if (dir.Empty()) {
    host_dir = ".";
  } else if (ResolveDosPath(dir.View(), host_dir) != 0) {
    return false;
  }
  if (host_dir.empty()) host_dir = ".";
  DIR* d = opendir(host_dir.c_str());
  if (!d) return false;
  bool found = false;
  while (!found) {
    struct dirent* e = readdir(d);
    if (!e) break;
    std::string name = e->d_name;
    if (!WildcardMatch(pattern, name)) continue;
    struct stat st;
    std::string full = host_dir + (host_dir.back() == '/' ? "" : "/") + name;
    if (stat(full.c_str(), &st) != 0) continue;  // a dangling link names nothing
    // Ordinary files always match; the special kinds only when attr asks for them.
    bool hidden = name[0] == '.';
    if (hidden && !(attr & kAttrHidden)) continue;
    if (S_ISDIR(st.st_mode)) {
      if (!(attr & kAttrDirectory)) continue;
    } else if (!S_ISREG(st.st_mode)) {
      if (!(attr & kAttrSystem)) continue;  // devices, pipes and sockets are no ordinary files
    }
    found = true;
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

int WriteWholeFile(const PString& dos_path, const void* data, size_t bytes) {
  std::string host;
  int error = ResolveDosPath(dos_path.View(), host);
  if (error) return error;
  size_t slash = host.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : host.substr(0, slash == 0 ? 1 : slash);
  std::string base = slash == std::string::npos ? host : host.substr(slash + 1);
  std::string temp = dir + "/." + base + ".XXXXXX";
  std::vector<char> temp_name(temp.begin(), temp.end());
  temp_name.push_back('\0');
  int fd = mkstemp(temp_name.data());
  if (fd < 0) return DosErrorFromErrno(errno, host);
  // mkstemp makes a private file; the board's other programs must read it like any other.
  struct stat st;
  mode_t mode;
  if (stat(host.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = kNewFilePermissions & ~mask;
  }
  error = WriteAll(fd, static_cast<const char*>(data), bytes);
  if (!error && fchmod(fd, mode) != 0) error = kErrAccessDenied;
  if (close(fd) != 0 && !error) error = kErrDiskWrite;
  if (!error && rename(temp_name.data(), host.c_str()) != 0) error = DosErrorFromErrno(errno, host);
  if (error) unlink(temp_name.data());
  return error;
}

// ---- record files ----

RecordFile::~RecordFile() { Close(); }

void RecordFile::Assign(const PString& dos_path) {
  Close();
  name_ = dos_path;
}

int RecordFile::Reset() {
  Close();
  int flags;
  switch (file_mode & kModeAccessMask) {
    case kModeRead:
      flags = O_RDONLY;
      break;
    case kModeWrite:
      flags = O_WRONLY;
      break;
    default:
      flags = O_RDWR;  // 2 and 42h: read/write; the sharing bits never lock here
      break;
  }
  int error;
  fd_ = OpenDos(name_, flags, error);
  return fd_ < 0 ? error : 0;
}

int RecordFile::Rewrite() {
  Close();
  int error;
  fd_ = OpenDos(name_, O_RDWR | O_CREAT | O_TRUNC, error);
  return fd_ < 0 ? error : 0;
}

int RecordFile::Read(void* record) {
  if (fd_ < 0) return kErrFileNotOpen;
  if (AccessMode(fd_) == O_WRONLY) return kErrNotOpenForInput;
  size_t got = 0;
  auto* out = static_cast<char*>(record);
  while (got < static_cast<size_t>(record_size_)) {
    ssize_t n = read(fd_, out + got, static_cast<size_t>(record_size_) - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return kErrReadPastEnd;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  // A part of a record is no record. As on DOS the position stays after the bytes that were
  // there, so a loop that reads until Eof ends even when it ignores the error.
  return got < static_cast<size_t>(record_size_) ? kErrReadPastEnd : 0;
}

int RecordFile::Write(const void* record) {
  if (fd_ < 0) return kErrFileNotOpen;
  if (AccessMode(fd_) == O_RDONLY) return kErrNotOpenForOutput;
  off_t start = lseek(fd_, 0, SEEK_CUR);
  // One write() call for the record, so a reader never sees half of it replaced.
  ssize_t n;
  do {
    n = write(fd_, record, static_cast<size_t>(record_size_));
  } while (n < 0 && errno == EINTR);
  if (n == record_size_) return 0;
  // A short write (disk full): take back what was written past the old end.
  if (n > 0) {
    struct stat st;
    if (fstat(fd_, &st) == 0 && st.st_size == start + n) {
      if (ftruncate(fd_, start) != 0) {
        // Nothing more can be done; the caller gets the write error all the same.
      }
    }
  }
  lseek(fd_, start, SEEK_SET);
  return kErrDiskWrite;
}

int RecordFile::Seek(long record) {
  if (fd_ < 0) return kErrFileNotOpen;
  if (record < 0) return kErrReadPastEnd;
  if (lseek(fd_, static_cast<off_t>(record) * record_size_, SEEK_SET) < 0) return kErrReadPastEnd;
  return 0;
}

long RecordFile::FileSize() {
  if (fd_ < 0) return 0;
  struct stat st;
  if (fstat(fd_, &st) != 0) return 0;
  return static_cast<long>(st.st_size / record_size_);
}

bool RecordFile::Eof() {
  if (fd_ < 0) return true;
  struct stat st;
  if (fstat(fd_, &st) != 0) return true;
  // Counted in bytes: a piece of a record at the end is not the end yet, and reading it fails.
  return lseek(fd_, 0, SEEK_CUR) >= st.st_size;
}

int RecordFile::Close() {
  if (fd_ < 0) return kErrFileNotOpen;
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
  fd_ = OpenDos(name_, O_WRONLY | O_CREAT | O_TRUNC, error);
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
  fd_ = OpenDos(name_, O_RDWR | O_APPEND | extra_flags, error);
  if (fd_ < 0) {
    // A file the door may only write to still takes appends.
    if (error != kErrAccessDenied) return error;
    fd_ = OpenDos(name_, O_WRONLY | O_APPEND | extra_flags, error);
    if (fd_ < 0) return error;
  }
  writing_ = true;
  out_.clear();
  // A DOS editor may have ended the file with ^Z; what is appended after it would be invisible
  // to every reader, so the ^Z and anything after it in the last block goes.
  struct stat st;
  if (AccessMode(fd_) == O_RDWR && fstat(fd_, &st) == 0 && st.st_size > 0) {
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
      if (b == kCr || b == kLf || b == kCtrlZ) break;
      ++run;
    }
    line.AppendBytes(reinterpret_cast<const uint8_t*>(start), run);  // beyond 255 is dropped
    in_pos_ += run;
    if (run == avail) continue;
    uint8_t end = static_cast<uint8_t>(in_[in_pos_]);
    if (end == kCtrlZ) return 0;
    ++in_pos_;
    if (end == kCr) {
      // CR LF is one line end; so is a lone CR.
      if (in_pos_ >= in_.size() && !at_end_) {
        int error = Fill();
        if (error) return error;
      }
      if (in_pos_ < in_.size() && static_cast<uint8_t>(in_[in_pos_]) == kLf) ++in_pos_;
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
  return b == kCr || b == kLf;
}

int TextFile::Write(const PString& text) {
  if (fd_ < 0) return kErrFileNotOpen;
  if (!writing_) return kErrNotOpenForOutput;
  out_.append(text.CharData(), static_cast<size_t>(text.Length()));
  // Whole lines go out in one write() each time a line is complete, so appends of several
  // writers to one file never mix inside a line.
  size_t last_lf = out_.find_last_of(static_cast<char>(kLf));
  if (last_lf != std::string::npos) {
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
