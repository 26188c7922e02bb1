#include "media/plane_resize.h"

#include <cstring>

namespace tovik {

void ResizePlaneBilinear(const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth, int32_t sourceHeight,
                         uint8_t* target, int32_t targetPitch, int32_t targetWidth, int32_t targetHeight) {
  if (sourceWidth == targetWidth && sourceHeight == targetHeight) {
    for (int32_t row = 0; row < targetHeight; ++row)
      std::memcpy(target + int64_t(row) * targetPitch, source + int64_t(row) * sourcePitch, size_t(targetWidth));
    return;
  }
  const int32_t sx = ((sourceWidth - 1) * 32768) / targetWidth;
  const int32_t sy = ((sourceHeight - 1) * 32768) / targetHeight;
  // A one-sample-wide or one-row source reuses the sample itself.
  const int32_t right = sourceWidth > 1 ? 1 : 0;
  const int32_t down = sourceHeight > 1 ? sourcePitch : 0;
  int32_t fy = 0;
  for (int32_t i = 0; i < targetHeight; ++i, fy += sy) {
    const uint8_t* row0 = source + int64_t(fy >> 15) * sourcePitch;
    const uint8_t* row1 = row0 + down;
    const int32_t y = fy & 32767;
    uint8_t* dst = target + int64_t(i) * targetPitch;
    int32_t fx = 0;
    for (int32_t j = 0; j < targetWidth; ++j, fx += sx) {
      const int32_t x = fx & 32767;
      const int32_t c = fx >> 15;
      const int32_t wRight = (x * (32768 - y)) >> 15;
      const int32_t wLeft = 32768 - y - wRight;
      const int32_t wLowRight = (y * x) >> 15;
      const int32_t wLowLeft = y - wLowRight;
      dst[j] = static_cast<uint8_t>(
          (wLeft * row0[c] + wRight * row0[c + right] + wLowLeft * row1[c] + wLowRight * row1[c + right]) >> 15);
    }
  }
}

}  // namespace tovik
