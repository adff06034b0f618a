// Text file reading throughput: ReadLn over a board-sized text file, and ReadChar the way the
// text display reads a screen, with the default and the conference files' 4000-byte buffer.
// Record file reading: a user file read from the first record to the last, as the ranking reads
// it, beside one plain read() pass over the same file (the yardstick it should stay close to).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <vector>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/files.h"

namespace {

constexpr int kLines = 20000;

// The sample lives in /tmp for the length of the run.
struct Sample {
  std::string path;
  ~Sample() { unlink(path.c_str()); }
};

const std::string& SampleFile() {
  static Sample sample{[] {
    char tmpl[] = "/tmp/yak-bench-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    std::ofstream out(tmpl, std::ios::binary);
    for (int i = 0; i < kLines; ++i)
      out << "@X0F" << i << " a line of a board screen with some text on it, about seventy bytes\r\n";
    return std::string(tmpl);
  }()};
  return sample.path;
}

void BM_ReadLn(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    platform::TextFile f;
    f.Assign(PString(SampleFile()));
    f.SetTextBuf(static_cast<size_t>(state.range(0)));
    if (f.Reset() != 0) state.SkipWithError("cannot open the sample");
    PString line;
    while (!f.Eof()) {
      f.ReadLn(line);
      bytes += static_cast<size_t>(line.Length()) + 2;
    }
    f.Close();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ReadLn)->Arg(128)->Arg(4000);

void BM_ReadChar(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    platform::TextFile f;
    f.Assign(PString(SampleFile()));
    f.SetTextBuf(static_cast<size_t>(state.range(0)));
    if (f.Reset() != 0) state.SkipWithError("cannot open the sample");
    uint8_t c = 0;
    while (!f.Eof()) {
      f.ReadChar(c);
      ++bytes;
    }
    benchmark::DoNotOptimize(c);
    f.Close();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ReadChar)->Arg(128)->Arg(4000);

constexpr int kUserRecordBytes = 1000;

// A user file of the given size in /tmp, made once per size, warm in the page cache.
const std::string& UserFile(int64_t megabytes) {
  static std::map<int64_t, Sample> files;
  if (auto it = files.find(megabytes); it != files.end()) return it->second.path;
  char tmpl[] = "/tmp/yak-bench-users-XXXXXX";
  int fd = mkstemp(tmpl);
  std::vector<char> block(1000 * kUserRecordBytes, 'u');
  const int64_t bytes = megabytes * 1000 * 1000;
  for (int64_t written = 0; fd >= 0 && written < bytes; written += static_cast<int64_t>(block.size()))
    if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) break;
  if (fd >= 0) close(fd);
  Sample& sample = files[megabytes];
  sample.path = tmpl;
  return sample.path;
}

void BM_RecordFileSequential(benchmark::State& state) {
  const std::string& path = UserFile(state.range(0));
  char record[kUserRecordBytes];
  int64_t bytes = 0;
  for (auto _ : state) {
    platform::RecordFile f(kUserRecordBytes);
    f.Assign(PString(path));
    if (f.Reset() != 0) state.SkipWithError("cannot open the sample");
    const long records = f.FileSize();
    for (long i = 0; i < records; ++i) {
      if (f.Read(record) != 0) state.SkipWithError("read failed");
      benchmark::DoNotOptimize(record);
    }
    f.Close();
    bytes += records * kUserRecordBytes;
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_RecordFileSequential)->Arg(200)->Unit(benchmark::kMillisecond);

// The yardstick: what `dd bs=1M` does with the same file.
void BM_PlainReadOfTheSameFile(benchmark::State& state) {
  const std::string& path = UserFile(state.range(0));
  std::vector<char> block(1 << 20);
  int64_t bytes = 0;
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDONLY);
    ssize_t n;
    while ((n = read(fd, block.data(), block.size())) > 0) bytes += n;
    benchmark::DoNotOptimize(block.data());
    close(fd);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PlainReadOfTheSameFile)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
