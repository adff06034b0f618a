// The door's heap: a fixed-size pool. Exhaustion ends the program with run-time error 203.
#pragma once

#include <cstddef>

namespace platform {

void* GetMem(size_t bytes);  // zero-filled
void FreeMem(void* p, size_t bytes);
long MemAvail();   // free bytes
void ResetHeap();  // tests: forget every block

}  // namespace platform
