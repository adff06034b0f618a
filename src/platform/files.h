// DOS file services of the virtual PC over POSIX. DOS paths are translated to host paths:
// backslashes, drive letters through the drive map (DOOR_DRIVES), and each path component
// matched case-insensitively when the exact name is missing. Every operation returns the DOS
// error number of its failure (0 = success); CheckIo turns one into the run-time error exit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/pstring.h"

namespace platform {

// DOS error numbers the door meets.
constexpr int kErrFileNotFound = 2;
constexpr int kErrPathNotFound = 3;
constexpr int kErrTooManyFiles = 4;
constexpr int kErrAccessDenied = 5;
constexpr int kErrInvalidHandle = 6;
constexpr int kErrReadPastEnd = 100;
constexpr int kErrDiskWrite = 101;
constexpr int kErrFileNotAssigned = 102;
constexpr int kErrFileNotOpen = 103;
constexpr int kErrNotOpenForInput = 104;
constexpr int kErrNotOpenForOutput = 105;

// Open mode for Reset of record files: 0 read, 1 write, 2 read/write (default), 42h read/write
// deny none. It stays in force for every later open.
constexpr uint8_t kFileModeReadWrite = 2;
constexpr uint8_t kFileModeShared = 0x42;
void SetFileMode(uint8_t mode);
uint8_t FileMode();

// The host path for a DOS path (for tests, tools and error reports).
std::string HostPath(const PString& dos_path);

// Attributes for FindFirst.
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;
// True when an entry matching path (the name may hold * and ?) exists whose attributes fit attr:
// with kAttrArchive alone, ordinary files only (no directories, no hidden files).
bool FindFirst(const PString& path, uint8_t attr);

// Splits a DOS path into directory (with its final backslash), name and extension (with dot).
void FSplit(const PString& path, PString& dir, PString& name, PString& ext);

// Writes a host file whole, as a careful Unix tool does. A regular file (or a missing one) is
// replaced through a temporary file created new beside it (mkstemp) and a rename, so that a
// reader sees the old contents or the new, never a short file; where the directory takes no new
// file (or the disk has no room for a second copy), a regular file is rewritten in place in one
// write. A character device or a FIFO (/dev/null, a pipe someone reads) is written in place as a
// sink and never replaced. A symbolic link is neither followed nor replaced, and a directory, a
// socket or a block device is refused. Returns 0 or the errno of the failure; why then says
// what is wrong, for a message.
int WriteHostFileWhole(const std::string& host, const void* data, size_t bytes, std::string& why);
// Whether WriteHostFileWhole can write host at all (the directory there and taking a new file,
// or the file itself writable, and nothing there that is refused), so that a setting naming it
// can be refused at start instead of at the first write. False with why set when it cannot.
bool HostFileWritable(const std::string& host, std::string& why);

// WriteHostFileWhole for a DOS path. Returns the DOS error number.
int WriteWholeFile(const PString& dos_path, const void* data, size_t bytes);

// A file of fixed-size records. Reads come from a block read ahead of them, so reading a file
// from the first record to the last costs a read of the host per block instead of one per
// record; the DOS rules stay as they are: a part of a record is no record, a failed read leaves
// the position after the bytes that were there, and a write through the handle is seen by the
// next read through it. Writes by others are seen at the latest when the file is opened again.
class RecordFile {
 public:
  explicit RecordFile(int record_size) : record_size_(record_size) {}
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  void Assign(const PString& dos_path);
  const PString& Name() const { return name_; }
  int Reset();             // open an existing file with FileMode()
  int Rewrite();           // create or truncate, read/write
  int Read(void* record);  // next record; kErrReadPastEnd when a whole record is not there
  // The same read without the copy, for a scan that only looks: record points at the record's
  // bytes in the block read ahead, valid until the next operation on the file. On an error it
  // is null, and the position moves as it does for Read.
  int ReadView(const uint8_t*& record) {
    // The usual case of a scan, kept inline: the record lies whole in the block read ahead.
    const int64_t end = pos_ + record_size_;
    if (ahead_bytes_ > 0 && pos_ >= ahead_start_ && end <= ahead_start_ + static_cast<int64_t>(ahead_bytes_) &&
        fd_ >= 0 && access_ != kHostWriteOnly) {
      record = ahead_block_ + (pos_ - ahead_start_);
      pos_ = end;
      return 0;
    }
    return ReadViewSlow(record);
  }
  // Up to count records one after another straight into records, as count calls of Read would
  // leave them (stopping at the first that fails), in one read of the host and without the
  // block read ahead. whole: how many whole records came; returns the error of the Read that
  // failed, or 0.
  int ReadInPlace(void* records, int count, int& whole);
  int Write(const void* record);  // one record, written whole
  int Seek(long record);
  long FilePos() const;  // the current record number
  long FileSize();       // whole records
  bool Eof();
  int Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  size_t Fetch(size_t bytes, const uint8_t*& data, int& error);
  int Take(const uint8_t*& data, size_t& got);
  int ReadViewSlow(const uint8_t*& record);
  uint8_t* AheadBlock(size_t bytes);  // room for bytes, or nullptr when there is none
  static const int kHostWriteOnly;
  int64_t RefreshSize();

  int record_size_;
  PString name_;
  int fd_ = -1;
  int access_ = 0;          // O_RDONLY, O_WRONLY or O_RDWR, as opened
  int64_t pos_ = 0;         // the file position in bytes
  int64_t known_size_ = 0;  // the file's length when last asked
  void ReleaseAhead();
  // The block read ahead, in a mapping of its own (page-aligned, and given back whole when the
  // file is closed): the file's bytes from ahead_start_ on.
  uint8_t* ahead_block_ = nullptr;
  size_t ahead_capacity_ = 0;
  int64_t ahead_start_ = 0;
  size_t ahead_bytes_ = 0;
};

// A DOS text file: lines end in CR LF; ^Z ends input. Output is buffered and written in whole
// lines (a file opened with Append gets each line in one write, so several writers do not mix).
class TextFile {
 public:
  TextFile() = default;
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  void Assign(const PString& dos_path);
  const PString& Name() const { return name_; }
  void SetTextBuf(size_t bytes) { buffer_size_ = bytes; }
  int Reset();           // open for reading
  int Rewrite();         // create or truncate for writing
  int Append();          // open an existing file for writing at the end (O_APPEND)
  int AppendOrCreate();  // the same, creating a missing file without ever truncating one
  int Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Reading. ReadLn reads up to 255 characters of the line (the rest is skipped) and the line
  // end (CR LF, CR or LF). ReadChar gives the next byte as it is (CR and LF included); at the end
  // of the file or at ^Z it gives 26 and leaves the position there.
  int ReadLn(PString& line);
  int ReadChar(uint8_t& c);
  bool Eof();   // at the end of the file or at ^Z
  bool Eoln();  // Eof, or the next byte is CR or LF
  // The bytes buffered from the position on, read in when none are, for a reader that scans
  // runs of them (^Z included: the reader stops there itself); n is 0 at the physical end.
  // Skip moves the position past n of them.
  int ReadAhead(const uint8_t*& data, size_t& n);
  void Skip(size_t n) { in_pos_ += n; }

  // Writing.
  int Write(const PString& text);
  int WriteLn(const PString& text);
  int WriteLn();
  int Flush();

 private:
  int Fill();
  int OpenForAppend(int extra_flags);
  PString name_;
  int fd_ = -1;
  bool writing_ = false;
  size_t buffer_size_ = 128;
  std::string in_;  // read buffer
  size_t in_pos_ = 0;
  bool at_end_ = false;
  std::string out_;  // pending output
};

}  // namespace platform
