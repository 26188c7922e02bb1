#include "media/frame_resize.h"

#include <cstring>

#include "base/frame_layout.h"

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

  const auto* src = reinterpret_cast<const uint8_t*>(source);
  auto* dst = reinterpret_cast<uint8_t*>(target.Data());
  const int32_t sourceStride = tovik::FrameStride(sourceWidth);
  const int32_t sx = ((sourceWidth - 1) * 32768) / targetWidth;
  const int32_t sy = ((sourceHeight - 1) * 32768) / targetHeight;
  // Neighbour offsets; a one-pixel-wide or one-row source reuses the pixel itself.
  const int32_t right = sourceWidth > 1 ? 4 : 0;
  const int32_t down = sourceHeight > 1 ? sourceStride : 0;

  int32_t fy = 0;
  for (int32_t i = 0; i < targetHeight; ++i, fy += sy) {
    const uint8_t* row0 = src + static_cast<int64_t>(fy >> 15) * sourceStride;
    const uint8_t* row1 = row0 + down;
    const int32_t y = fy & 32767;
    int32_t fx = 0;
    for (int32_t j = 0; j < targetWidth; ++j, fx += sx) {
      const int32_t x = fx & 32767;
      const int32_t c0 = (fx >> 15) * 4;
      const int32_t wRight = (x * (32768 - y)) >> 15;
      const int32_t wLeft = 32768 - y - wRight;
      const int32_t wLowRight = (y * x) >> 15;
      const int32_t wLowLeft = y - wLowRight;
      const uint8_t* p00 = row0 + c0;
      const uint8_t* p01 = row0 + c0 + right;
      const uint8_t* p10 = row1 + c0;
      const uint8_t* p11 = row1 + c0 + right;
      for (int c = 0; c < 3; ++c)
        dst[c] = static_cast<uint8_t>((wLeft * p00[c] + wRight * p01[c] + wLowLeft * p10[c] + wLowRight * p11[c]) >> 15);
      dst[3] = 0;
      dst += 4;
    }
  }
  return true;
}
