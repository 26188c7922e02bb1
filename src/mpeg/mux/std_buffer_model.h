#pragma once
// A model of a decoder's input buffer: bytes delivered with the time at which
// the decoder removes them. The multiplexer sends a packet only when the
// model has room for it, so the real buffer never overflows.
#include <cstdint>
#include <deque>

namespace tovik {

class StdBufferModel {
 public:
  void reset(int sizeBytes);
  void put(uint32_t bytes, double removalTicks);
  // Drops the entries whose removal time is not later than `now`.
  void removeUntil(double now);
  int64_t freeSpace() const { return size - held; }
  int64_t capacity() const { return size; }

 private:
  struct Entry {
    uint32_t bytes;
    double removalTicks;
  };
  int64_t size = 0;
  int64_t held = 0;
  std::deque<Entry> entries;
};

}  // namespace tovik
