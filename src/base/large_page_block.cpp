/*
 * Maps one block starting on a 2 MiB boundary and hands out consecutive 64-byte-aligned pieces of
 * it, never freeing a piece on its own. Map must come before Take, and Unmap or a further Map
 * drops every piece at once.
 */
#include "base/large_page_block.h"

#include <sys/mman.h>

#include <cstdint>

namespace tovik {
namespace {

constexpr size_t kLargePage = size_t{2} << 20;
constexpr size_t kAlignment = 64;

}  // namespace

bool LargePageBlock::Map(size_t bytes) {
  Unmap();
  // The limit keeps the round-up and the extra page below from overflowing size_t.
  if (bytes == 0 || bytes > SIZE_MAX - 2 * kLargePage) return false;
  const size_t size = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  // One page more, so that the block can start on a large page's boundary.
  const size_t mapped = size + kLargePage;
  void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return false;
  // Rounds up to the next 2 MiB boundary, and the unused head and tail are unmapped. For example,
  // raw lying 1 MiB past a boundary leaves a 1 MiB head and a 1 MiB tail.
  const uintptr_t start = (reinterpret_cast<uintptr_t>(raw) + kLargePage - 1) & ~(kLargePage - 1);
  const size_t head = start - reinterpret_cast<uintptr_t>(raw);
  if (head > 0) munmap(raw, head);
  if (mapped - head > size) munmap(reinterpret_cast<char*>(start) + size, mapped - head - size);
  base_ = reinterpret_cast<char*>(start);
  size_ = size;
  used_ = 0;
  // Only advice: without large pages the block works as any other memory.
  madvise(base_, size_, MADV_HUGEPAGE);
  return true;
}

void* LargePageBlock::Take(size_t bytes) {
  if (!base_ || bytes > size_ - used_) return nullptr;
  void* p = base_ + used_;
  const size_t rounded = (bytes + kAlignment - 1) / kAlignment * kAlignment;
  // A last piece whose rounding would pass the end uses up the block, so used_ never exceeds
  // size_.
  used_ = rounded > size_ - used_ ? size_ : used_ + rounded;
  return p;
}

bool LargePageBlock::Holds(const void* p) const {
  const char* c = static_cast<const char*>(p);
  return base_ && c >= base_ && c < base_ + size_;
}

void LargePageBlock::Unmap() {
  if (!base_) return;
  munmap(base_, size_);
  base_ = nullptr;
  size_ = used_ = 0;
}

}  // namespace tovik
