// The door heap: zero-filled blocks, an honest MemAvail and run-time error 203 when it is full.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/heap.h"
#include "platform/process.h"
#include "platform/testing.h"

using namespace platform;

namespace {

class HeapTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::testing::BootTestMachine(); }
};

TEST_F(HeapTest, BlocksAreZeroFilledAndMemAvailFollowsThem) {
  const long start = MemAvail();
  EXPECT_GE(start, 300 * 1024L);  // room for the door's blocks (about 52 KB) and more
  auto* a = static_cast<unsigned char*>(GetMem(12800));
  std::memset(a, 0xAA, 12800);
  EXPECT_EQ(MemAvail(), start - 12800);
  FreeMem(a, 12800);
  EXPECT_EQ(MemAvail(), start);
  auto* b = static_cast<unsigned char*>(GetMem(12800));
  EXPECT_EQ(MemAvail(), start - 12800);
  for (int i = 0; i < 12800; ++i) ASSERT_EQ(b[i], 0) << "byte " << i;
  void* c = GetMem(256);
  EXPECT_EQ(MemAvail(), start - 12800 - 256);
  FreeMem(b, 12800);
  FreeMem(c, 256);
  EXPECT_EQ(MemAvail(), start);
  FreeMem(nullptr, 10);  // nothing to give back
  EXPECT_EQ(MemAvail(), start);
}

TEST_F(HeapTest, ExhaustionEndsWithRunTimeError203) {
  std::vector<void*> blocks;
  ::testing::internal::CaptureStderr();
  int code = RunHalting({}, [&] {
    for (int i = 0; i < 1000; ++i) blocks.push_back(GetMem(16 * 1024));
  });
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 203);
  EXPECT_NE(err.find("203"), std::string::npos) << err;
  EXPECT_LT(MemAvail(), 16 * 1024);
  // Every block that was given out fits the heap; the one that did not fit was refused.
  EXPECT_EQ(MemAvail() + static_cast<long>(blocks.size()) * 16 * 1024, 384 * 1024L);
  ResetHeap();
  EXPECT_EQ(MemAvail(), 384 * 1024L);
}

// Bytes counted for a block kept on the stack move MemAvail as a GetMem block of that size does,
// and run out at the same point, with run-time error 203.
TEST_F(HeapTest, CountedBytesMoveMemAvailAndRunOutAsBlocksDo) {
  const long start = MemAvail();
  HeapTake(1536);
  EXPECT_EQ(MemAvail(), start - 1536);
  void* a = GetMem(256);
  EXPECT_EQ(MemAvail(), start - 1792);
  FreeMem(a, 256);
  HeapGiveBack(1536);
  EXPECT_EQ(MemAvail(), start);

  void* most = GetMem(static_cast<size_t>(start) - 1000);
  ::testing::internal::CaptureStderr();
  int code = RunHalting({}, [] {
    HeapTake(1000);  // exactly what is left
    HeapTake(1);
  });
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 203);
  EXPECT_EQ(MemAvail(), 0);
  FreeMem(most, static_cast<size_t>(start) - 1000);
}

TEST_F(HeapTest, AFreshMachineStartsWithAnEmptyHeap) {
  GetMem(1000);
  platform::testing::BootTestMachine();
  EXPECT_EQ(MemAvail(), 384 * 1024L);
}

}  // namespace
