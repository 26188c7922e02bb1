/*
 * Sizes each frame's values to its share of pairs and zero-fills them, so missing or short audio
 * leaves silence at the end.
 */
#include "convert/frame_sound.h"

#include <algorithm>
#include <cstring>

#include "media/group_audio.h"

namespace tovik {
namespace {

constexpr int kStereoValues = 2;
constexpr int kBytesPerPair = 4;

}  // namespace

void FrameSound::Take(int64_t i, const char* delivered, int32_t deliveredBytes, int32_t deliveredPairs) {
  const int64_t pairs = GroupSampleAt(i + 1, frameRate_) - GroupSampleAt(i, frameRate_);
  values_.assign(size_t(pairs) * kStereoValues, 0);
  if (!delivered) return;
  // For example, with 1470 pairs due and 1500 pairs delivered in 5880 bytes, 1470 pairs are
  // copied.
  const int64_t usable = std::min<int64_t>({deliveredPairs, deliveredBytes / kBytesPerPair, pairs});
  if (usable > 0) std::memcpy(values_.data(), delivered, size_t(usable) * kBytesPerPair);
}

}  // namespace tovik
