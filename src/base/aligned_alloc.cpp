#include "base/aligned_alloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

struct AlignedRow {
  void* pRaw;
  void* pAligned;
  size_t nSize;
};

// The engines run one conversion at a time, but the clip editor may free a
// block from the interface thread: keep the table consistent with a lock.
std::mutex registryLock;
AlignedRow registry[tovik::kAlignedRegistryRows];
size_t registryRows = 0;

// Row of an aligned address, or registryRows when unknown.
size_t FindRow(void* p) {
  for (size_t i = 0; i < registryRows; ++i)
    if (registry[i].pAligned == p) return i;
  return registryRows;
}

}  // namespace

void* AlignedAlloc(size_t size) {
  std::lock_guard<std::mutex> hold(registryLock);
  if (registryRows >= tovik::kAlignedRegistryRows || size > SIZE_MAX - 16) return nullptr;
  void* raw = std::malloc(size + 16);
  if (!raw) return nullptr;
  // The first 16-byte boundary strictly above the raw address.
  const uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + 16) & ~static_cast<uintptr_t>(15);
  registry[registryRows++] = {raw, reinterpret_cast<void*>(aligned), size};
  return reinterpret_cast<void*>(aligned);
}

void AlignedFree(void* p) {
  if (!p) return;
  std::lock_guard<std::mutex> hold(registryLock);
  const size_t row = FindRow(p);
  if (row == registryRows) return;
  std::free(registry[row].pRaw);
  std::memmove(&registry[row], &registry[row + 1], (registryRows - row - 1) * sizeof(AlignedRow));
  --registryRows;
}

size_t AlignedSize(void* p) {
  if (!p) return 0;
  std::lock_guard<std::mutex> hold(registryLock);
  const size_t row = FindRow(p);
  return row == registryRows ? 0 : registry[row].nSize;
}

namespace tovik {
size_t AlignedBlockCount() {
  std::lock_guard<std::mutex> hold(registryLock);
  return registryRows;
}
}  // namespace tovik
