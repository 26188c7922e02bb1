#pragma once
// Asking for the rows of a block ahead of its use, where the loops of a
// picture meet samples that earlier passes left in far caches.
#include <cstddef>
#include <cstdint>

namespace tovik {

// Prefetches alone count as without effect to the compiler: a helper that
// only prefetches must be inlined into a function that does more, or its
// calls are dropped.
[[gnu::always_inline]] inline void PrefetchRows(const uint8_t* p, size_t stride, int rows) {
  for (int i = 0; i < rows; ++i) __builtin_prefetch(p + i * stride);
}

}  // namespace tovik
