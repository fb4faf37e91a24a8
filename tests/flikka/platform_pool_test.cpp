// The memory pool's blocks and its largest-free-block figure, which the
// engine uses to decide when to clear its screens and prints at the end.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "flikka/platform/MemoryPool.h"
#include "flikka/platform/Settings.h"

namespace platform {
namespace {

constexpr std::size_t kHerculesBuffer = 32500;
constexpr std::size_t kHerculesBlock = 32512;  // in whole paragraphs

TEST(MemoryPool, SizeIsWholeParagraphs) {
  MemoryPool pool;
  InitPool(pool, 1000);
  EXPECT_EQ(LargestFree(pool), 992u);
  void* block = TakeBlock(pool, 1);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(LargestFree(pool), 976u) << "the smallest block is one paragraph";
  InitPool(pool, 0);
  EXPECT_EQ(LargestFree(pool), 0u);
  EXPECT_EQ(TakeBlock(pool, 1), nullptr);
}

// Released blocks merge with free neighbours on both sides; without that the
// largest free block would stay small after a clearing, and every screen
// after it would clear again.
TEST(MemoryPool, ReleasesMergeWithNeighbours) {
  MemoryPool pool;
  InitPool(pool, 4 * kHerculesBlock + 100);
  void* a = TakeBlock(pool, kHerculesBuffer);
  void* b = TakeBlock(pool, kHerculesBuffer);
  void* c = TakeBlock(pool, kHerculesBuffer);
  void* d = TakeBlock(pool, kHerculesBuffer);
  ASSERT_TRUE(a && b && c && d);
  EXPECT_EQ(TakeBlock(pool, kHerculesBuffer), nullptr);
  EXPECT_EQ(LargestFree(pool), 96u);
  ReleaseBlock(pool, b);
  EXPECT_EQ(LargestFree(pool), kHerculesBlock);
  ReleaseBlock(pool, d);  // merges with the tail
  EXPECT_EQ(LargestFree(pool), kHerculesBlock + 96);
  ReleaseBlock(pool, c);  // merges with b's hole and the tail
  EXPECT_EQ(LargestFree(pool), 3 * kHerculesBlock + 96);
  ReleaseBlock(pool, a);
  EXPECT_EQ(LargestFree(pool), 4 * kHerculesBlock + 96);
}

// Free bytes in pieces are not a free block: the figure is what one request
// can get.
TEST(MemoryPool, FragmentsAreNotOneBlock) {
  MemoryPool pool;
  InitPool(pool, 10 * 112);
  std::vector<void*> blocks;
  for (int i = 0; i < 10; ++i) blocks.push_back(TakeBlock(pool, 100));
  for (int i = 0; i < 10; i += 2) ReleaseBlock(pool, blocks[static_cast<std::size_t>(i)]);
  EXPECT_EQ(LargestFree(pool), 112u);
  EXPECT_EQ(TakeBlock(pool, 200), nullptr);
  // First fit: the lowest hole large enough is used.
  EXPECT_EQ(TakeBlock(pool, 100), blocks[0]);
}

TEST(MemoryPool, BlocksDoNotOverlap) {
  MemoryPool pool;
  InitPool(pool, 3 * kHerculesBlock);
  auto* a = static_cast<std::uint8_t*>(TakeBlock(pool, kHerculesBuffer));
  auto* b = static_cast<std::uint8_t*>(TakeBlock(pool, kHerculesBuffer));
  ASSERT_TRUE(a && b);
  std::memset(a, 0xAA, kHerculesBuffer);
  std::memset(b, 0x55, kHerculesBuffer);
  EXPECT_EQ(a[kHerculesBuffer - 1], 0xAA);
  EXPECT_EQ(b[0], 0x55);
}

// The default leaves room for the engine's 74 slots of Hercules screens, so
// a normal show is held in memory whole.
TEST(MemoryPool, DefaultHoldsEverySlot) {
  MemoryPool pool;
  InitPool(pool, kDefaultPoolSize);
  for (int i = 0; i < 74; ++i) ASSERT_NE(TakeBlock(pool, kHerculesBuffer), nullptr) << i;
  EXPECT_GE(LargestFree(pool), kHerculesBuffer);
}

#if defined(__SANITIZE_ADDRESS__)
// The pool is one allocation, so without help AddressSanitizer could not see
// a screen copy running past its buffer into the next, or a write into a
// released one. The pool marks what is not handed out.
TEST(MemoryPoolDeathTest, OverrunsAreCaughtUnderAddressSanitizer) {
  MemoryPool pool;
  InitPool(pool, 3 * kHerculesBlock);
  auto* a = static_cast<volatile std::uint8_t*>(TakeBlock(pool, kHerculesBuffer));
  auto* b = static_cast<volatile std::uint8_t*>(TakeBlock(pool, kHerculesBuffer));
  a[kHerculesBuffer - 1] = 1;
  EXPECT_DEATH(a[kHerculesBuffer] = 1, "use-after-poison");
  ReleaseBlock(pool, const_cast<std::uint8_t*>(b));
  EXPECT_DEATH(b[0] = 1, "use-after-poison");
}
#endif

}  // namespace
}  // namespace platform
