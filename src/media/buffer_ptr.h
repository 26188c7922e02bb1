#pragma once
// _bufferPtr<T>: a shared, reference-counted buffer. Copies share the storage;
// the last holder frees it. Producers never shrink a buffer: when the caller's
// buffer is too small they replace it by a new one of exactly the needed size.
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

template <typename T>
class _bufferPtr {
 public:
  _bufferPtr() = default;
  // A zero-filled buffer of count elements (empty when memory runs out).
  explicit _bufferPtr(int32_t count) { Allocate(count); }
  ~_bufferPtr() { Release(); }

  _bufferPtr(const _bufferPtr& other) : pnRefCount(other.pnRefCount), pData(other.pData), nCount(other.nCount) {
    if (pnRefCount) ++*pnRefCount;
  }
  _bufferPtr& operator=(const _bufferPtr& other) {
    _bufferPtr copy(other);
    Swap(copy);
    return *this;
  }
  _bufferPtr(_bufferPtr&& other) noexcept { Swap(other); }
  _bufferPtr& operator=(_bufferPtr&& other) noexcept {
    _bufferPtr taken(std::move(other));
    Swap(taken);
    return *this;
  }

  void Swap(_bufferPtr& other) noexcept {
    std::swap(pnRefCount, other.pnRefCount);
    std::swap(pData, other.pData);
    std::swap(nCount, other.nCount);
  }

  // Replaces the storage by a new zero-filled one of exactly count elements.
  // On failure the buffer is left empty and false is returned.
  bool Allocate(int32_t count) {
    Release();
    if (count <= 0) return count == 0;
    T* data = new (std::nothrow) T[count]();
    int32_t* refCount = new (std::nothrow) int32_t(1);
    if (!data || !refCount) {
      delete[] data;
      delete refCount;
      return false;
    }
    pData = data;
    pnRefCount = refCount;
    nCount = count;
    return true;
  }

  // The producers' rule: a buffer holding fewer than count elements is replaced
  // by a new one of exactly count elements (old contents are not kept).
  bool EnsureSize(int32_t count) {
    if (count <= nCount) return true;
    return Allocate(count);
  }

  // Gives up this holder's share; the last holder frees the storage. Kept out
  // of line: inlined, GCC 12 cannot tell a shared counter from a freed one and
  // warns about use after free in every caller.
  __attribute__((noinline)) void Release() {
    if (pnRefCount && --*pnRefCount == 0) {
      delete[] pData;
      delete pnRefCount;
    }
    pnRefCount = nullptr;
    pData = nullptr;
    nCount = 0;
  }

  T* Data() const { return pData; }
  int32_t Count() const { return nCount; }
  bool Empty() const { return nCount == 0; }
  // Holders sharing this storage (0 for an empty buffer).
  int32_t RefCount() const { return pnRefCount ? *pnRefCount : 0; }
  T& operator[](int32_t index) const { return pData[index]; }

 private:
  int32_t* pnRefCount = nullptr;
  T* pData = nullptr;
  int32_t nCount = 0;
};
