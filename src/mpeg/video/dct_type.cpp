/*
 * Measures the vertical activity of a macroblock's luma error in the frame and field arrangements,
 * portably or with SSE2, and moves luma between frame lines and field blocks. Both activity
 * functions sum the same terms, so they give equal totals.
 */
#include "mpeg/video/dct_type.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace tovik {

void VerticalActivityPortable(const uint8_t* source, const uint8_t* prediction, int stride, uint32_t activity[2]) {
  int error[16][16];
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) error[r][c] = int(source[r * stride + c]) - prediction[r * stride + c];
  uint32_t frame = 0, field = 0;
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) {
      if (r + 1 < 16) frame += uint32_t((error[r + 1][c] - error[r][c]) * (error[r + 1][c] - error[r][c]));
      if (r + 2 < 16) field += uint32_t((error[r + 2][c] - error[r][c]) * (error[r + 2][c] - error[r][c]));
    }
  activity[0] = frame;
  activity[1] = field;
}

void VerticalActivityPacked(const uint8_t* source, const uint8_t* prediction, int stride, uint32_t activity[2]) {
  const __m128i zero = _mm_setzero_si128();
  // Each line's error as two vectors of eight 16-bit values (-255..255).
  __m128i lo[16], hi[16];
  for (int r = 0; r < 16; ++r) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + r * stride));
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prediction + r * stride));
    lo[r] = _mm_sub_epi16(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(p, zero));
    hi[r] = _mm_sub_epi16(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(p, zero));
  }
  // Differences stay within -510..510, so a pair of squares fits a 32-bit lane.
  auto squares = [](__m128i a, __m128i b) {
    const __m128i d = _mm_sub_epi16(a, b);
    return _mm_madd_epi16(d, d);
  };
  __m128i frame = zero, field = zero;
  for (int r = 0; r < 15; ++r)
    frame = _mm_add_epi32(frame, _mm_add_epi32(squares(lo[r + 1], lo[r]), squares(hi[r + 1], hi[r])));
  for (int r = 0; r < 14; ++r)
    field = _mm_add_epi32(field, _mm_add_epi32(squares(lo[r + 2], lo[r]), squares(hi[r + 2], hi[r])));
  auto total = [](__m128i v) {
    // 0x4E swaps the 64-bit halves and 0xB1 swaps neighbouring 32-bit lanes, which leaves the sum
    // of all four lanes in lane 0.
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
    return uint32_t(_mm_cvtsi128_si32(v));
  };
  activity[0] = total(frame);
  activity[1] = total(field);
}

void ArrangeLumaByFields(const uint8_t* luma, int stride, uint8_t out[256]) {
  for (int r = 0; r < 16; ++r) std::memcpy(out + 16 * (r / 2 + 8 * (r & 1)), luma + r * stride, 16);
}

void LumaResidualToFrameOrder(const int16_t* const byFields[4], int16_t out[4 * 64]) {
  // Frame line r of a half h is line r / 2 of field r & 1's block of that half.
  for (int r = 0; r < 16; ++r)
    for (int h = 0; h < 2; ++h)
      std::copy_n(byFields[2 * (r & 1) + h] + 8 * (r / 2), 8, out + 64 * (2 * (r / 8) + h) + 8 * (r % 8));
}

}  // namespace tovik
