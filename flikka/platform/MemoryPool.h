#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

// The memory the show's screen buffers come from, kept as a DOS program's
// heap was: one contiguous area handed out in 16-byte paragraphs, first fit
// from the bottom, freed blocks merged with free neighbours. How much can
// still be had in one piece (the largest free block) thus depends on the
// order of takes and releases, not just on their sum.

namespace platform {

constexpr std::size_t kParagraph = 16;

// Frees the pool's area, marking it addressable again first.
struct PoolAreaDeleter {
  std::size_t size = 0;
  void operator()(std::uint8_t* area) const;
};

struct MemoryPool {
  std::size_t size = 0;  // whole paragraphs
  std::unique_ptr<std::uint8_t[], PoolAreaDeleter> bytes;
  std::map<std::size_t, std::size_t> free_blocks;  // offset -> length
  std::map<std::size_t, std::size_t> used_blocks;  // offset -> length
};

// Sets the pool up with `size` bytes (rounded down to whole paragraphs), all
// free. Any earlier blocks are forgotten.
void InitPool(MemoryPool& pool, std::size_t size);
// A block of at least `size` bytes, or nullptr when no free block is large
// enough. Only the `size` bytes asked for may be used.
void* TakeBlock(MemoryPool& pool, std::size_t size);
// Returns a block from TakeBlock to the pool; nullptr is ignored.
void ReleaseBlock(MemoryPool& pool, void* block);
std::size_t LargestFree(const MemoryPool& pool);

}  // namespace platform
