#include "mpeg/video/reduced_picture.h"

#include <emmintrin.h>

namespace tovik {

void SizeReducedPicture(int width, int height, ReducedPicture& out) {
  out.width = width / 4;
  out.height = height / 4;
  out.pels.resize(size_t(out.width) * out.height + kReducedPadding);
}

// Rows summed as 16-bit lanes, then neighbouring lanes by pairs twice.
void ReduceMacroblockRow(const uint8_t* plane, int width, int row, ReducedPicture& out) {
  const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(1), rounding = _mm_set1_epi32(8);
  for (int ry = 4 * row; ry < 4 * row + 4; ++ry) {
    const uint8_t* rows = plane + size_t(4 * ry) * width;
    uint8_t* dst = out.pels.data() + size_t(ry) * out.width;
    for (int x = 0; x < width; x += 8) {
      __m128i sum = zero;
      for (int r = 0; r < 4; ++r)
        sum = _mm_add_epi16(sum, _mm_unpacklo_epi8(
                                     _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows + size_t(r) * width + x)), zero));
      __m128i pairs = _mm_madd_epi16(sum, ones);  // 4 sums of 2 columns
      pairs = _mm_add_epi32(pairs, _mm_srli_epi64(pairs, 32));
      const __m128i means = _mm_srli_epi32(_mm_add_epi32(pairs, rounding), 4);
      dst[x / 4] = static_cast<uint8_t>(_mm_cvtsi128_si32(means));
      dst[x / 4 + 1] = static_cast<uint8_t>(_mm_cvtsi128_si32(_mm_srli_si128(means, 8)));
    }
  }
}

}  // namespace tovik
