#include "mpeg/mux/std_buffer_model.h"

namespace tovik {

void StdBufferModel::reset(int sizeBytes) {
  size = sizeBytes;
  held = 0;
  entries.clear();
}

void StdBufferModel::put(uint32_t bytes, double removalTicks) {
  if (bytes == 0) return;
  entries.push_back(Entry{bytes, removalTicks});
  held += bytes;
}

void StdBufferModel::removeUntil(double now) {
  while (!entries.empty() && entries.front().removalTicks <= now) {
    held -= entries.front().bytes;
    entries.pop_front();
  }
}

}  // namespace tovik
