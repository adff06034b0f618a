// Loading the node configuration and the caller's drop record.
#include <cstring>

#include "bbs/door.h"
#include "platform/files.h"
#include "platform/process.h"
#include "text/text.h"

namespace {

constexpr uint8_t kFileModeReadOnly = 0;

// Opens a record file read-only, whatever open mode is in force: the loaders only read, so a
// board file that the sysop keeps write-protected still loads. The mode in force is kept.
int OpenForReading(platform::RecordFile& file) {
  uint8_t mode = platform::FileMode();
  platform::SetFileMode(kFileModeReadOnly);
  int error = file.Reset();
  platform::SetFileMode(mode);
  return error;
}

// Reads the one record of an open file into record; a file shorter than one record ends the
// door through the run-time error exit.
// The record is copied straight from the block read ahead: a copy on the stack first would bring
// in pages of its own (the configuration is 10 KB) at every start.
template <typename Record>
void ReadOneRecord(platform::RecordFile& file, Record& record) {
  const uint8_t* bytes = nullptr;
  int error = file.ReadView(bytes);
  if (error != 0) {
    file.Close();
    platform::CheckIo(error, file.Name());
  }
  std::memcpy(static_cast<void*>(&record), bytes, sizeof(Record));
  file.Close();
}

PString NodeFile(const PString& dir, const char* base) { return dir + "\\" + base + "." + LongToStr(CommandNode, 0); }

}  // namespace

uint8_t LoadBbsConfig() {
  platform::RecordFile file(sizeof(BbsConfig));
  file.Assign(NodeFile(platform::GetEnv("VELTOR"), "CONFIG"));
  int error = OpenForReading(file);
  if (error != 0) return static_cast<uint8_t>(error);
  ReadOneRecord(file, Config);
  return 0;
}

void LoadDoorRecord() {
  const PString node_dir = Config.NodeDir;
  {
    platform::RecordFile file(sizeof(DoorRecord));
    file.Assign(NodeFile(node_dir, "VELDOOR"));
    // A missing drop record is no error: the door runs with the record as it is.
    if (OpenForReading(file) == 0) ReadOneRecord(file, DoorRec);
  }
  if (Config.UseSxDoor == 0) return;
  const PString alternate = NodeFile(node_dir, "SXDOOR");
  if (!platform::FindFirst(alternate, platform::kAttrArchive)) return;
  platform::RecordFile file(sizeof(DoorRecord));
  file.Assign(alternate);
  if (OpenForReading(file) == 0) ReadOneRecord(file, DoorRec);
}
