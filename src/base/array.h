#pragma once
// _Array<T>: the growable array of plain values used for the job list, clip
// lists and source lists. It grows by a fixed step (zero-filled), keeps items
// in order on insert/remove and never destroys the items it holds, so owners of
// pointers free them themselves.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

template <typename T>
class _Array {
  static_assert(std::is_trivially_copyable_v<T>, "_Array holds plain values only");

 public:
  explicit _Array(uint32_t growBy = 1) : nGrowBy(growBy ? growBy : 1) {}
  ~_Array() { Clear(); }

  _Array(const _Array& other) : nGrowBy(other.nGrowBy) { CopyFrom(other); }
  _Array& operator=(const _Array& other) {
    if (this != &other) {
      Clear();
      nGrowBy = other.nGrowBy;
      CopyFrom(other);
    }
    return *this;
  }
  _Array(_Array&& other) noexcept
      : nGrowBy(other.nGrowBy), pItems(other.pItems), nCapacity(other.nCapacity), nCount(other.nCount) {
    other.pItems = nullptr;
    other.nCapacity = other.nCount = 0;
  }
  _Array& operator=(_Array&& other) noexcept {
    if (this != &other) {
      Clear();
      nGrowBy = other.nGrowBy;
      pItems = other.pItems;
      nCapacity = other.nCapacity;
      nCount = other.nCount;
      other.pItems = nullptr;
      other.nCapacity = other.nCount = 0;
    }
    return *this;
  }

  // Appends a copy of item; returns its index, or -1 when memory runs out.
  int Add(const T& item) { return Insert(nCount, item) ? static_cast<int>(nCount - 1) : -1; }

  // Inserts before position (position == Count() appends); later items move up.
  bool Insert(uint32_t position, const T& item) {
    if (position > nCount) return false;
    if (nCount == nCapacity && !Grow()) return false;
    std::memmove(static_cast<void*>(pItems + position + 1), pItems + position, (nCount - position) * sizeof(T));
    std::memcpy(static_cast<void*>(pItems + position), &item, sizeof(T));
    ++nCount;
    return true;
  }

  // Removes one item; later items move down. An invalid index is ignored.
  void Remove(uint32_t index) {
    if (index >= nCount) return;
    std::memmove(static_cast<void*>(pItems + index), pItems + index + 1, (nCount - index - 1) * sizeof(T));
    --nCount;
    std::memset(static_cast<void*>(pItems + nCount), 0, sizeof(T));
  }

  // Frees the storage; the items themselves are not destroyed.
  void Clear() {
    std::free(pItems);
    pItems = nullptr;
    nCapacity = nCount = 0;
  }

  uint32_t GrowBy() const { return nGrowBy; }
  uint32_t Capacity() const { return nCapacity; }
  uint32_t Count() const { return nCount; }
  bool Empty() const { return nCount == 0; }

  T& operator[](uint32_t index) { return pItems[index]; }
  const T& operator[](uint32_t index) const { return pItems[index]; }
  T* begin() { return pItems; }
  T* end() { return pItems + nCount; }
  const T* begin() const { return pItems; }
  const T* end() const { return pItems + nCount; }

 private:
  bool Grow() {
    const uint32_t capacity = nCapacity + nGrowBy;
    T* items = static_cast<T*>(std::calloc(capacity, sizeof(T)));
    if (!items) return false;
    if (nCount) std::memcpy(static_cast<void*>(items), pItems, nCount * sizeof(T));
    std::free(pItems);
    pItems = items;
    nCapacity = capacity;
    return true;
  }

  void CopyFrom(const _Array& other) {
    if (!other.nCapacity) return;
    pItems = static_cast<T*>(std::calloc(other.nCapacity, sizeof(T)));
    if (!pItems) throw std::bad_alloc();
    std::memcpy(static_cast<void*>(pItems), other.pItems, other.nCount * sizeof(T));
    nCapacity = other.nCapacity;
    nCount = other.nCount;
  }

  uint32_t nGrowBy;
  T* pItems = nullptr;
  uint32_t nCapacity = 0;
  uint32_t nCount = 0;
};
