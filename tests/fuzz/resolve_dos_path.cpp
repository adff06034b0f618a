// Arbitrary bytes as a DOS path given to the door's file layer: the path is taken apart and
// translated through the drive map to a host path, matching components case-insensitively on
// a real directory, without reading out of bounds.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "platform/dos_paths.h"
#include "support/scratch_board.h"

namespace {

// A scratch folder with a few names to match in other letter cases, in memory where the host
// has a tmpfs (every component is looked up in its directory, and on a disk the directory reads
// cost more than the translation); it goes with the process.
std::string ScratchFolder() {
  std::string pattern = "/dev/shm/fuzz-paths-XXXXXX";
  if (mkdtemp(pattern.data())) return pattern;
  return yaktest::MakeScratchBoard("fuzz-paths");
}

struct Board {
  Board() : dir(ScratchFolder()) {
    mkdir((dir + "/Node1").c_str(), 0700);
    mkdir((dir + "/Node1/Text").c_str(), 0700);
    yaktest::WriteBoardFile(dir, "Node1/Text/News.PCB", "x");
    yaktest::WriteBoardFile(dir, "CONFIG.1", "x");
  }
  ~Board() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string dir;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Board scratch;
  const std::string& board = scratch.dir;
  platform::SetDriveMap({{'C', board}, {'D', board + "/Node1"}});
  const std::string dos_path(reinterpret_cast<const char*>(data), size);
  std::string host;
  const int error = platform::ResolveDosPath(dos_path, host);
  // A path on a mapped drive stays inside that drive's folder.
  const platform::DosPathParts parts = platform::SplitDosPath(dos_path);
  if (error == 0 && (parts.drive == 'C' || parts.drive == 'D') && host.compare(0, board.size(), board) != 0)
    std::abort();
  return 0;
}
