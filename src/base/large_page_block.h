#pragma once
// One mapping for a conversion's large stores that the kernel may back with
// 2 MiB pages. The first touch of each 4 KiB page is a page fault, and where
// page tables are virtualised a fault costs more than filling the page: the
// stores of a DVD conversion took over two thousand of them at its start.
#include <cstddef>

namespace tovik {

class LargePageBlock {
 public:
  LargePageBlock() = default;
  ~LargePageBlock() { Unmap(); }
  LargePageBlock(const LargePageBlock&) = delete;
  LargePageBlock& operator=(const LargePageBlock&) = delete;

  // Maps `bytes`, rounded up to whole large pages, after unmapping any
  // earlier block; false when the system has no room.
  bool Map(size_t bytes);
  // The next `bytes` of the block, 64-byte aligned, or nullptr when the
  // block is not mapped or the rest is too small.
  void* Take(size_t bytes);
  bool Holds(const void* p) const;
  void Unmap();

 private:
  char* base_ = nullptr;
  size_t size_ = 0;
  size_t used_ = 0;
};

}  // namespace tovik
