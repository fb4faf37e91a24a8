/*
 * Hands out blocks of one area in whole paragraphs, taking the first free block from the lowest
 * offset that fits, and tracks free and used blocks in two maps keyed by offset. A release merges
 * the block with the free blocks touching it on either side. InitPool must run before TakeBlock or
 * ReleaseBlock, since both index into the area it allocates.
 */
#include "flikka/platform/MemoryPool.h"

#include <algorithm>
#include <cassert>

// Under AddressSanitizer the free parts of the pool, and the slack behind each
// block, are marked unaddressable: a screen copy that overruns its buffer is
// caught here instead of quietly spoiling the neighbouring screen.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace platform {

namespace {

// Rounds up to whole paragraphs, never below one: size 0 gives 16, 17 gives 32.
std::size_t Paragraphs(std::size_t size) {
  return std::max<std::size_t>(1, (size + kParagraph - 1) / kParagraph) * kParagraph;
}

// lower_bound finds the first free block at or after `offset`; it is joined first if it begins
// where this one ends, then the preceding one if it ends where this begins. Example: with 0:16 and
// 48:16 free, releasing 16:32 absorbs 48:16 and leaves one block 0:64.
void InsertFree(MemoryPool& pool, std::size_t offset, std::size_t length) {
  auto next = pool.free_blocks.lower_bound(offset);
  if (next != pool.free_blocks.end() && offset + length == next->first) {
    length += next->second;
    next = pool.free_blocks.erase(next);
  }
  if (next != pool.free_blocks.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == offset) {
      prev->second += length;
      return;
    }
  }
  pool.free_blocks.emplace(offset, length);
}

}  // namespace

void PoolAreaDeleter::operator()(std::uint8_t* area) const {
  POOL_UNPOISON(area, size);
  delete[] area;
}

void InitPool(MemoryPool& pool, std::size_t size) {
  // Rounded down, so 100 bytes gives a pool of 96.
  pool.size = size / kParagraph * kParagraph;
  // Not zeroed: a large pool costs nothing until its pages are used.
  pool.bytes = std::unique_ptr<std::uint8_t[], PoolAreaDeleter>(
      new std::uint8_t[std::max<std::size_t>(pool.size, 1)], PoolAreaDeleter{pool.size});
  pool.free_blocks.clear();
  pool.used_blocks.clear();
  if (pool.size > 0) pool.free_blocks.emplace(0, pool.size);
  // All of the area starts unaddressable; TakeBlock opens only what it hands out.
  POOL_POISON(pool.bytes.get(), pool.size);
}

void* TakeBlock(MemoryPool& pool, std::size_t size) {
  const std::size_t length = Paragraphs(size);
  // The map is ordered by offset, so the first block large enough is the lowest one.
  for (auto it = pool.free_blocks.begin(); it != pool.free_blocks.end(); ++it) {
    if (it->second < length) continue;
    const std::size_t offset = it->first;
    const std::size_t rest = it->second - length;
    pool.free_blocks.erase(it);
    // The remainder above the taken block stays free at its own offset.
    if (rest > 0) pool.free_blocks.emplace(offset + length, rest);
    pool.used_blocks.emplace(offset, length);
    std::uint8_t* block = pool.bytes.get() + offset;
    // Only the bytes asked for are opened; the slack up to the paragraph end stays poisoned.
    POOL_UNPOISON(block, size);
    return block;
  }
  return nullptr;
}

void ReleaseBlock(MemoryPool& pool, void* block) {
  if (block == nullptr) return;
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  const auto base = reinterpret_cast<std::uintptr_t>(pool.bytes.get());
  // A pointer that did not come from TakeBlock, or one already released, finds no entry.
  const auto it = pool.used_blocks.find(address - base);
  assert(it != pool.used_blocks.end() && "released a block the pool did not give out");
  // With assertions off, such a pointer is ignored rather than freed.
  if (it == pool.used_blocks.end()) return;
  const std::size_t offset = it->first;
  const std::size_t length = it->second;
  pool.used_blocks.erase(it);
  // The whole paragraph length, slack included, is closed again before it joins the free blocks.
  POOL_POISON(pool.bytes.get() + offset, length);
  InsertFree(pool, offset, length);
}

std::size_t LargestFree(const MemoryPool& pool) {
  std::size_t largest = 0;
  for (const auto& [offset, length] : pool.free_blocks) largest = std::max(largest, length);
  return largest;
}

}  // namespace platform
