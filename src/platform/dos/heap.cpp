// The door's heap: a fixed-size pool counted over the host's allocator, so that MemAvail goes
// down and up as the door takes and gives back blocks, and running out ends the program with
// run-time error 203 as on the PC.
#include "platform/heap.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/process.h"

namespace platform {

namespace {

constexpr size_t kHeapBytes = 384 * 1024;
constexpr int kErrHeapOverflow = 203;
// Freed blocks of a size the door takes again and again (a display's parts for every piece) are
// kept for the next request of that size instead of going back to the host's allocator.
constexpr size_t kKeptSizes = 8;
constexpr size_t kKeptPerSize = 16;

struct KeptBlocks {
  size_t bytes = 0;
  std::vector<void*> blocks;
};

struct Block {
  void* p;
  size_t bytes;
};

struct Heap {
  size_t used = 0;
  // The book of blocks given out, in the order they were taken. The door holds a few dozen
  // blocks at most and gives back the newest first, so the search from the end is short.
  std::vector<Block> blocks;
  KeptBlocks kept[kKeptSizes];
};

// Never destroyed: blocks the door still holds when the program ends stay reachable until the
// very end, as they would on a PC, where the whole heap goes with the program.
Heap& TheHeap() {
  static Heap* heap = new Heap;
  return *heap;
}

KeptBlocks* KeptFor(Heap& heap, size_t bytes, bool claim) {
  for (KeptBlocks& k : heap.kept) {
    if (k.bytes == bytes) return &k;
  }
  if (!claim) return nullptr;
  for (KeptBlocks& k : heap.kept) {
    if (k.blocks.empty()) {
      k.bytes = bytes;
      return &k;
    }
  }
  return nullptr;
}

}  // namespace

void* GetMem(size_t bytes) {
  Heap& heap = TheHeap();
  if (bytes > kHeapBytes - heap.used) RunError(kErrHeapOverflow);
  // A block of no bytes is still a distinct pointer.
  const size_t host_bytes = bytes == 0 ? 1 : bytes;
  void* p = nullptr;
  KeptBlocks* kept = KeptFor(heap, host_bytes, false);
  if (kept && !kept->blocks.empty()) {
    p = kept->blocks.back();
    kept->blocks.pop_back();
    std::memset(p, 0, host_bytes);
  } else {
    p = std::calloc(1, host_bytes);
  }
  if (!p) RunError(kErrHeapOverflow);
  heap.blocks.push_back({p, bytes});
  heap.used += bytes;
  return p;
}

void FreeMem(void* p, size_t /*bytes*/) {
  // The size recorded at GetMem counts, so a wrong size cannot make MemAvail drift; a pointer
  // the heap never gave out (or gave out before a reset) is left alone.
  Heap& heap = TheHeap();
  if (!p) return;
  auto it = heap.blocks.end();
  while (it != heap.blocks.begin() && (it - 1)->p != p) --it;
  if (it == heap.blocks.begin()) return;
  --it;
  const size_t bytes = it->bytes;
  heap.used -= bytes;
  heap.blocks.erase(it);
  KeptBlocks* kept = KeptFor(heap, bytes == 0 ? 1 : bytes, true);
  if (kept && kept->blocks.size() < kKeptPerSize) {
    kept->blocks.push_back(p);
  } else {
    std::free(p);
  }
}

void HeapTake(size_t bytes) {
  Heap& heap = TheHeap();
  if (bytes > kHeapBytes - heap.used) RunError(kErrHeapOverflow);
  heap.used += bytes;
}

void HeapGiveBack(size_t bytes) {
  Heap& heap = TheHeap();
  heap.used -= bytes < heap.used ? bytes : heap.used;
}

long MemAvail() { return static_cast<long>(kHeapBytes - TheHeap().used); }

void ResetHeap() {
  Heap& heap = TheHeap();
  for (const Block& b : heap.blocks) std::free(b.p);
  heap.blocks.clear();
  for (KeptBlocks& k : heap.kept) {
    for (void* p : k.blocks) std::free(p);
    k.blocks.clear();
  }
  heap.used = 0;
}

}  // namespace platform
