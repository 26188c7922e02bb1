#include "platform/ffmpeg/field_chroma.h"

namespace tovik {

void Chroma411To420ByFields(const uint8_t* src, int32_t pitch, int32_t width, int32_t height, uint8_t* dst) {
  const int32_t outWidth = 2 * width;
  for (int32_t row = 0; row < height / 2; ++row) {
    const int32_t field = row & 1, j = row >> 1;
    // Field rows 2j and 2j + 1 are frame rows 4j + field and 4j + 2 + field.
    const uint8_t* a = src + int64_t(4 * j + field) * pitch;
    const uint8_t* b = a + 2 * int64_t(pitch);
    const int wa = field ? 1 : 3, wb = 4 - wa;
    uint8_t* out = dst + int64_t(row) * outWidth;
    auto at = [&](int32_t k) { return (wa * a[k] + wb * b[k] + 2) >> 2; };
    for (int32_t k = 0; k < width; ++k) {
      const int here = at(k), next = k + 1 < width ? at(k + 1) : here;
      out[2 * k] = uint8_t(here);
      out[2 * k + 1] = uint8_t((here + next + 1) >> 1);
    }
  }
}

}  // namespace tovik
