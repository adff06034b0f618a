// The door's heap: a fixed-size pool counted over the host's allocator, so that MemAvail goes
// down and up as the door takes and gives back blocks, and running out ends the program with
// run-time error 203 as on the PC.
#include "platform/heap.h"

#include <cstdlib>
#include <unordered_map>

#include "platform/process.h"

namespace platform {

namespace {

constexpr size_t kHeapBytes = 384 * 1024;
constexpr int kErrHeapOverflow = 203;

struct Heap {
  size_t used = 0;
  std::unordered_map<void*, size_t> blocks;
};

// Never destroyed: blocks the door still holds when the program ends stay reachable until the
// very end, as they would on a PC, where the whole heap goes with the program.
Heap& TheHeap() {
  static Heap* heap = new Heap;
  return *heap;
}

}  // namespace

void* GetMem(size_t bytes) {
  Heap& heap = TheHeap();
  if (bytes > kHeapBytes - heap.used) RunError(kErrHeapOverflow);
  // A block of no bytes is still a distinct pointer.
  void* p = std::calloc(1, bytes == 0 ? 1 : bytes);
  if (!p) RunError(kErrHeapOverflow);
  heap.blocks[p] = bytes;
  heap.used += bytes;
  return p;
}

void FreeMem(void* p, size_t /*bytes*/) {
  // The size recorded at GetMem counts, so a wrong size cannot make MemAvail drift; a pointer
  // the heap never gave out (or gave out before a reset) is left alone.
  Heap& heap = TheHeap();
  auto it = heap.blocks.find(p);
  if (it == heap.blocks.end()) return;
  heap.used -= it->second;
  heap.blocks.erase(it);
  std::free(p);
}

long MemAvail() { return static_cast<long>(kHeapBytes - TheHeap().used); }

void ResetHeap() {
  Heap& heap = TheHeap();
  for (auto& [p, bytes] : heap.blocks) std::free(p);
  heap.blocks.clear();
  heap.used = 0;
}

}  // namespace platform
