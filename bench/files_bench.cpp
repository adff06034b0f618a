// Text file reading throughput: ReadLn over a board-sized text file, and ReadChar the way the
// text display reads a screen, with the default and the conference files' 4000-byte buffer.
#include <benchmark/benchmark.h>
#include <unistd.h>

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

}  // namespace
