#pragma once
// A clip list as the frame ranges it covers, for comparing with expectations.
#include <cstdint>
#include <utility>
#include <vector>

#include "base/array.h"
#include "core/job.h"

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

inline Ranges Frames(const _Array<_CLIP_INFO>& clips) {
  Ranges ranges;
  for (const _CLIP_INFO& clip : clips) ranges.emplace_back(clip.nStartFrame, clip.nEndFrame);
  return ranges;
}
