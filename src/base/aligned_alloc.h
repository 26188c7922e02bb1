#pragma once
// 16-byte-aligned blocks for the MPEG and AVI engines, kept in a registry of
// at most 10 000 live blocks so that they can be freed and sized by address.
#include <cstddef>

// Null when the registry is full or memory runs out.
void* AlignedAlloc(size_t size);
// Unknown or null addresses are ignored.
void AlignedFree(void* p);
// The size asked for when p was allocated; 0 for unknown or null addresses.
size_t AlignedSize(void* p);

namespace tovik {
constexpr size_t kAlignedRegistryRows = 10000;
// Live blocks in the registry.
size_t AlignedBlockCount();
}  // namespace tovik
