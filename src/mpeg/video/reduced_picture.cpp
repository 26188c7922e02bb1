#include "mpeg/video/reduced_picture.h"

#include <emmintrin.h>

#include <cstring>

namespace tovik {

void SizeReducedPicture(int width, int height, ReducedPicture& out) {
  out.width = width / 4;
  out.height = height / 4;
  out.pels.resize(size_t(out.width) * out.height + kReducedPadding);
}

// Sixteen columns a step: the four rows summed as 16-bit lanes, then
// neighbouring lanes by pairs twice, four means stored at once.
void ReduceMacroblockRow(const uint8_t* plane, int width, int row, ReducedPicture& out) {
  const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(1), rounding = _mm_set1_epi32(8);
  for (int ry = 4 * row; ry < 4 * row + 4; ++ry) {
    const uint8_t* rows = plane + size_t(4 * ry) * width;
    uint8_t* dst = out.pels.data() + size_t(ry) * out.width;
    for (int x = 0; x < width; x += 16) {
      __m128i left = zero, right = zero;  // columns 0-7 and 8-15
      for (int r = 0; r < 4; ++r) {
        const __m128i pels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + size_t(r) * width + x));
        left = _mm_add_epi16(left, _mm_unpacklo_epi8(pels, zero));
        right = _mm_add_epi16(right, _mm_unpackhi_epi8(pels, zero));
      }
      // Sums of two columns (at most 2040) back to 16 bits, then of four.
      const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(left, ones), _mm_madd_epi16(right, ones));
      const __m128i means = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, ones), rounding), 4);
      const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(means, zero), zero);
      const int four = _mm_cvtsi128_si32(bytes);
      std::memcpy(dst + x / 4, &four, 4);
    }
  }
}

}  // namespace tovik
