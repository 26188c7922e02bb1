#include "media/frame_resize.h"

#include <cstring>

#include "base/frame_layout.h"
#include "media/sample_position.h"

namespace tovik {

void ResizeFrameRows(const uint8_t* src, int32_t sourceStride, int32_t sourceWidth, int32_t sourceHeight,
                     uint8_t* dst, int32_t targetStride, int32_t targetWidth, int32_t targetHeight) {
  for (int32_t i = 0; i < targetHeight; ++i) {
    const int32_t fy = CentredSamplePosition(i, sourceHeight, targetHeight);
    const uint8_t* row0 = src + static_cast<int64_t>(fy >> 15) * sourceStride;
    // The last row (and a one-row source) has no row below: its weight is 0 there.
    const uint8_t* row1 = (fy >> 15) + 1 < sourceHeight ? row0 + sourceStride : row0;
    const int32_t y = fy & 32767;
    uint8_t* out = dst + static_cast<int64_t>(i) * targetStride;
    for (int32_t j = 0; j < targetWidth; ++j) {
      const int32_t fx = CentredSamplePosition(j, sourceWidth, targetWidth);
      const int32_t x = fx & 32767;
      const int32_t c0 = (fx >> 15) * 4;
      const int32_t right = (fx >> 15) + 1 < sourceWidth ? 4 : 0;
      const int32_t wRight = (x * (32768 - y)) >> 15;
      const int32_t wLeft = 32768 - y - wRight;
      const int32_t wLowRight = (y * x) >> 15;
      const int32_t wLowLeft = y - wLowRight;
      const uint8_t* p00 = row0 + c0;
      const uint8_t* p01 = row0 + c0 + right;
      const uint8_t* p10 = row1 + c0;
      const uint8_t* p11 = row1 + c0 + right;
      for (int c = 0; c < 3; ++c)
        out[c] = static_cast<uint8_t>((wLeft * p00[c] + wRight * p01[c] + wLowLeft * p10[c] + wLowRight * p11[c]) >> 15);
      out[3] = 0;
      out += 4;
    }
  }
}

}  // namespace tovik

bool ResizeFrameBilinear(const char* source, _bufferPtr<char>& target, int32_t sourceWidth, int32_t sourceHeight,
                         int32_t targetWidth, int32_t targetHeight) {
  if (!tovik::IsValidFrameSize(sourceWidth, sourceHeight) || !tovik::IsValidFrameSize(targetWidth, targetHeight))
    return false;
  const int64_t targetBytes = tovik::FrameBytes(targetWidth, targetHeight);
  if (!target.EnsureSize(static_cast<int32_t>(targetBytes))) return false;
  if (sourceWidth == targetWidth && sourceHeight == targetHeight) {
    if (target.Data() != source) std::memcpy(target.Data(), source, static_cast<size_t>(targetBytes));
    return true;
  }

  tovik::ResizeFrameRows(reinterpret_cast<const uint8_t*>(source), tovik::FrameStride(sourceWidth), sourceWidth,
                         sourceHeight, reinterpret_cast<uint8_t*>(target.Data()), tovik::FrameStride(targetWidth),
                         targetWidth, targetHeight);
  return true;
}
