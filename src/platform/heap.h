// The door's heap: a fixed-size pool. Exhaustion ends the program with run-time error 203.
#pragma once

#include <cstddef>

namespace platform {

void* GetMem(size_t bytes);  // zero-filled
void FreeMem(void* p, size_t bytes);
// A block the caller keeps itself (on its stack) but counts against the heap, so that MemAvail
// and running out are exactly as if the block had come from GetMem; for blocks taken and given
// back on every call of a hot path. HeapGiveBack returns what HeapTake counted.
void HeapTake(size_t bytes);
void HeapGiveBack(size_t bytes);
long MemAvail();   // free bytes
void ResetHeap();  // tests: forget every block

}  // namespace platform
