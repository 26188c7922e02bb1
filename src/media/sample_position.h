#pragma once
// Where a resize samples its source: output sample i of count sits, centre on
// centre, at source position (i + 1/2) * size / count - 1/2, clamped to the
// source. An equal size then copies every sample and no resize drifts.
#include <algorithm>
#include <cstdint>

namespace tovik {

// The source position of output sample i, 15 fractional bits.
inline int32_t CentredSamplePosition(int32_t i, int32_t size, int32_t count) {
  const int64_t position = (2 * int64_t{i} + 1) * size * 32768 / (2 * int64_t{count}) - 16384;
  return static_cast<int32_t>(std::clamp<int64_t>(position, 0, int64_t{size - 1} * 32768));
}

}  // namespace tovik
