// The board's binary files as readable text and back: the node configuration (CONFIG.n), the
// drop records (VELDOOR.n, SXDOOR.n), the user file (users.dat), the node status record
// (NODE.n) and the string table (STRSl.n). Used by the boardtool program, the tests and the demo.
//
// The text form is one "Field = value" line per field, each field once per record; "[user]" in
// the user file, "[string]" in a string table (or "[record]" in either) starts the next record,
// and a file of one record may open with one such line. Lines starting with "#" are comments.
// Text values are UTF-8, stored in code page 437. In text values a byte is written {HH} (two
// hex digits) where it would not survive as text: control bytes, bytes from 7Fh up, "{"
// itself, and spaces at either end. Raw[offset] = HH HH ... sets bytes
// of the record that no named field covers, so any record prints and reads back byte for byte.
// A string table has a compact form as well: "Entries = N" (the number of records) and
// "Entry[k] = text" for entry k (from 1); it is printed so whenever it holds the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bbs/records.h"

namespace boardfiles {

enum class FileKind { kConfig, kDoor, kUsers, kNode, kStrings };

constexpr size_t kStringRecordBytes = 256;

// The kind a board file name stands for (CONFIG.3, VELDOOR.3, SXDOOR.3, users.dat, NODE.3,
// STRS1.3; any letter case, with or without a directory), or the kind named by "config", "door",
// "users", "node", "strings". False when it is none of them.
bool KindFromName(const std::string& name, FileKind& kind);
// Size of one record of the kind.
size_t RecordBytes(FileKind kind);

// Text to file bytes: the records of the kind one after another. False with a message that
// names the line on a malformed text, and on a text with no field and no section line.
bool TextToBytes(FileKind kind, const std::string& text, std::string& bytes, std::string& error);
// Whether the passwords of a record (the board's four, the caller's) are printed.
enum class Secrets { kShown, kHidden };

// Whether each field is printed with a comment line that says what it is and its unit (for a
// file of several records, once at the top).
enum class Descriptions { kShown, kHidden };

// File bytes to text. False when the length is not a whole number of records (or, for files of
// one record, not exactly one). Hidden passwords print as a comment with their length only, and
// a text printed so writes them back empty.

bool BytesToText(FileKind kind, const std::string& bytes, std::string& text, std::string& error,
                 Secrets secrets = Secrets::kShown, Descriptions descriptions = Descriptions::kShown);

// Record text for a single record (the kinds of one record only).
std::string ConfigText(const BbsConfig& config);
std::string DoorText(const DoorRecord& door);
std::string NodeText(const NodeStatusRecord& node);

// The user file from names and chat figures (seconds).
UserRecord MakeUser(const std::string& name, int32_t chat_total_seconds, int32_t chat_record_seconds);
std::string UsersBytes(const std::vector<UserRecord>& users);
// A string table of the given entries (entry 1 first), one 256-byte record each.
std::string StringsBytes(const std::vector<std::string>& entries);

// Host files. A file is written whole as the door writes its own (platform::WriteHostFileWhole):
// a regular file replaced through a new temporary file and a rename, a device or FIFO written
// in place, a symbolic link neither followed nor replaced; error names the file.
bool WriteHostFile(const std::string& path, const std::string& bytes, std::string& error);
bool ReadHostFile(const std::string& path, std::string& bytes, std::string& error);

// The bytes of a record as a string, and a record from a string of its exact size.
template <typename Record>
std::string RecordBytesOf(const Record& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof(Record));
}

}  // namespace boardfiles
